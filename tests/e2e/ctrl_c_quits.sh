#!/usr/bin/env bash
# Ctrl+C in the terminal (SIGINT) closes the editor the way its close box
# does: with nothing unsaved it quits at once with 0 and writes its
# settings; with a changed map it asks first, Cancel keeps it running, and
# Yes saves the map and quits with 0.
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"; fi
source "$(dirname "$0")/editor_session.bash"
command -v python3 >/dev/null || { echo "python3 is missing"; exit 77; }

# A program a script starts in the background ignores SIGINT; one a
# terminal runs in the foreground does not. Start the editor as a terminal
# would, with the signal's default disposition.
launcher=(python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execv(sys.argv[1], sys.argv[1:])')

# Nothing unsaved: a clean quit.
printf 'firstTime 0\n' >"$work/Glebora.ini"
start_editor
wait_for_status "No map open"
kill -INT "$pid"
wait_exit
[ "$exit_code" -eq 0 ] || fail "Ctrl+C with nothing unsaved exited with $exit_code"
grep -qx 'firstTime 0' "$work/Glebora.ini" || fail "the settings were not written on the way out"

# A changed map (Reload Heightmap changes it without a dialog).
"$work/glebora" --batch new "$work/Maps/island.map" --size 65 --quiet
printf 'map "Maps/island.map"\nfirstTime 0\n' >"$work/Glebora.ini"
touch -d '2000-01-01' "$work"/Maps/*
start_editor --command 40029
wait_for_status "Map Loaded"
sleep 1
kill -INT "$pid"
wait_until_dark 200 400 "no save-changes prompt after Ctrl+C"
kill -0 "$pid" 2>/dev/null || fail "Ctrl+C quit without asking to save the changed map"
press Escape # Cancel
wait_until_light 200 400 "Escape did not cancel the prompt"
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "Cancel in the prompt quit the editor"
[ -z "$(find "$work/Maps" -name island.map -newermt '2001-01-01')" ] || fail "Cancel saved the map"

kill -INT "$pid"
wait_until_dark 200 400 "no prompt after the second Ctrl+C"
press Return # Yes
wait_exit
[ "$exit_code" -eq 0 ] || fail "Yes in the prompt exited with $exit_code"
[ -n "$(find "$work/Maps" -name island.map -newermt '2001-01-01')" ] || fail "Yes did not save the map"
echo "Ctrl+C quits like the close box: ok"
