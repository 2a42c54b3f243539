#!/usr/bin/env bash
# The status bar tells what the last command did: a start-up map that does
# not load says so (not "Loading Map" for good), New says "Map Created".
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"; fi
source "$(dirname "$0")/editor_session.bash"

printf 'mapHeight 65\n' >"$work/Maps/broken.map"
printf 'map "Maps/broken.map"\nfirstTime 0\n' >"$work/Glebora.ini"
(cd "$work" && ./glebora --print-status --frames 10 >status.txt 2>/dev/null) || fail "the editor failed"
grep -qx "Map failed to load" "$work/status.txt" || fail "no \"Map failed to load\""

# 40005 New: the dialog comes up; Return accepts its choices.
printf 'firstTime 0\n' >"$work/Glebora.ini"
start_editor --command 40005
wait_for_box "no New dialog"
shot ux-new-dialog
press Return
wait_for_status "Map Created"
wait_for_no_box
shot ux-map-created
xdotool key --clearmodifiers Escape
wait_exit
[ "$exit_code" -eq 0 ] || fail "the editor exited with $exit_code"
echo "status texts: ok"
