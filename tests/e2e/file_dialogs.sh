#!/usr/bin/env bash
# The file dialogs as a user drives them: a double click accepts a file
# while a single click only selects; the keyboard walks the
# list (arrows, Return, Backspace, Home, End) and typed names and paths
# work; each dialog starts where it was last used, also in the next run;
# an export asks before replacing a file, and Cancel keeps the file as it
# was; status texts name the files imported and exported.
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"; fi
source "$(dirname "$0")/editor_session.bash"

mkdir "$work/Pictures"
g="$work/glebora"
"$g" --batch new "$work/Maps/island.map" --size 65 --quiet
"$g" --batch new "$work/hill.map" --size 65 --quiet
"$g" --batch brush "$work/hill.map" raise 32 32 --radius 20 --quiet
"$g" --batch export-heightmap "$work/hill.map" "$work/Maps/hill.png" --quiet
cp "$work/Maps/hill.png" "$work/Pictures/hill2.png"
rm "$work"/hill*
printf 'not a picture, keep me\n' >"$work/keep.png"
keep_sum="$(md5sum <"$work/keep.png")"
printf 'map "Maps/island.map"\nfirstTime 0\n' >"$work/Glebora.ini"

# Rows of the list: the dialog fills the 640 x 500 window less a margin;
# row i of the list is centred 90 + 17 i pixels from the window's top.
row_y() { echo $((90 + 17 * $1)); }
click_row() { xdotool mousemove --window "$wid" 80 "$(row_y "$1")" click 1; }
double_click_row() {
    xdotool mousemove --window "$wid" 80 "$(row_y "$1")"
    sleep 0.3
    xdotool click --repeat 2 --delay 90 1
}
count() { grep -cF -- "$1" "$work/status.txt" || true; }

# Import, then Import again, Export twice; then quit with the prompt.
start_editor --command 40039 --command 40039 --command 40040 --command 40040
wait_for_status "Map Loaded"
wait_for_box "no Import Heightmap dialog"
xdotool mousemove --window "$wid" 300 300
sleep 0.5
shot ux-import-dialog
# It starts in the map's folder: [..], hill.png, island.png ...
click_row 1  # a single click only selects
sleep 1
[ "$(count "Heightmap imported")" -eq 0 ] || fail "a single click imported the picture"
# A double click imports. On a machine too busy to draw a frame within the
# double-click time a person would click again, and so does the test.
for _ in 1 2 3; do
    double_click_row 1
    for _ in $(seq 1 25); do [ "$(count "Heightmap imported")" -gt 0 ] && break; sleep 0.2; done
    [ "$(count "Heightmap imported")" -gt 0 ] && break
done
wait_for_status "Heightmap imported from hill.png"

# The second import starts in the map's folder again: a typed path opens
# Pictures, Down twice selects hill2.png, Return imports it.
sleep 1
wait_for_box "no second Import Heightmap dialog"
type_text "../Pictures"
xdotool key Return
sleep 0.5
xdotool key Down Down Return
wait_for_status "Heightmap imported from hill2.png"

# Export: the program folder. Down x3 selects Maps, Return opens it,
# Backspace comes back, End and Home move the selection; typing starts a
# new name, which gets ".png".
sleep 1
wait_for_box "no Export Heightmap dialog"
xdotool key Down Down Down Return
sleep 1
xdotool key BackSpace End Home
sleep 1
type_text "exported"
shot ux-export-typed
xdotool key Return
wait_for_status "Exported exported.png (16-bit PNG)"
[ -s "$work/exported.png" ] || fail "exported.png is not in the program folder"

# Export onto keep.png: the dialog asks first; Cancel brings the dialog
# back and the file stays byte for byte.
sleep 1
wait_for_box "no second Export Heightmap dialog"
type_text "keep"
xdotool key Return
# The prompt dims the dialog's list (a white area at 30,250).
wait_until_dark 30 250 "no replace prompt"
shot ux-replace-prompt
xdotool key Escape   # Cancel in "keep.png already exists. Replace it?"
wait_until_light 30 250 "Cancel did not bring the dialog back"
# When the prompt closes, the dimming around the dialog fades in anew.
wait_for_box "Cancel in the replace prompt closed the dialog"
xdotool key Escape   # the dialog itself
wait_for_no_box
[ "$(md5sum <"$work/keep.png")" = "$keep_sum" ] || fail "keep.png changed after Cancel"
[ "$(count "Exported keep.png")" -eq 0 ] || fail "keep.png was exported over"

# Quit; the imported heights make the save prompt come up: Yes.
xdotool key Escape
wait_for_box "no save prompt"
press Return
wait_exit
grep -qx "folder-ImportHeightmap \"$work/Pictures/\"" "$work/Glebora.ini" || fail "import folder not remembered"
grep -qx "folder-ExportHeightmap \"$work/\"" "$work/Glebora.ini" || fail "export folder not remembered"

# The next run starts the import in Pictures, where it was last used.
start_editor --command 40039
wait_for_box "no Import Heightmap dialog in the second run"
type_text "hill2.png"
xdotool key Return
wait_for_status "Heightmap imported from hill2.png"
echo "file dialogs: ok"
