#!/usr/bin/env bash
# "--batch new" writes the map the New dialog makes with the same choices:
# New (its defaults) and Save As in the editor, then the batch command, and
# the two maps are alike file for file (but for the map's name).
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"; fi
source "$(dirname "$0")/editor_session.bash"

printf 'firstTime 0\n' >"$work/Glebora.ini"
start_editor --command 40005 --command 40014
wait_for_box "no New dialog"
press Return
wait_for_status "Map Created"
sleep 1
wait_for_box "no Save Map As dialog"
type_text "fromdialog"
xdotool key Return
wait_for_status "Map Saved"
xdotool key Escape
wait_exit
[ "$exit_code" -eq 0 ] || fail "the editor exited with $exit_code"

"$work/glebora" --batch new "$work/Maps/frombatch.map" --quiet
diff <(grep -v '^mapname ' "$work/Maps/fromdialog.map") <(grep -v '^mapname ' "$work/Maps/frombatch.map") >&2 ||
    fail "the map files differ"
for suffix in .png _c.png _d.png _l.png; do
    cmp -s "$work/Maps/fromdialog$suffix" "$work/Maps/frombatch$suffix" || fail "fromdialog$suffix differs"
done
echo "batch new matches the New dialog: ok"
