#!/usr/bin/env bash
# Panels in the real window: the terrain panel's LOD check box and slider
# change the wireframe the view draws, the Grid check box draws the grid, the Lighting mode shows the light
# arrow in the view and a drag there turns the light (the Direction box
# follows and the map saves it), a vertical drag over a slider's edit box
# steps its value, and the statistics text is not hidden under the toolbar.
# With SHOTS_DIR set, a picture of each step is left there.
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"; fi
source "$(dirname "$0")/editor_session.bash"

"$work/glebora" --batch new "$work/Maps/hill.map" --size 129 --quiet
"$work/glebora" --batch brush "$work/Maps/hill.map" raise 64 64 --radius 30 --amount 25 --times 3 --quiet
printf 'map "Maps/hill.map"\nfirstTime 0\nwindowDimensions 0 0 1200 860\n' >"$work/Glebora.ini"

# click X Y [HOLD]: the button held over several frames (full-resolution
# frames are slow in software: a press and release within one frame would
# be no click).
click() {
    xdotool mousemove --window "$wid" "$1" "$2"
    sleep 0.5
    xdotool mousedown 1
    sleep "${3:-0.4}"
    xdotool mouseup 1
    sleep 1.2
}
# drag X Y DX DY STEPS: the left button held from (X, Y) while the mouse
# moves by (DX, DY) in STEPS moves.
drag() {
    xdotool mousemove --window "$wid" "$1" "$2"
    sleep 0.5
    xdotool mousedown 1
    sleep 0.5
    for i in $(seq 1 "$5"); do
        xdotool mousemove --window "$wid" $(($1 + $3 * i / $5)) $(($2 + $4 * i / $5))
        sleep 0.25
    done
    sleep 0.5
    xdotool mouseup 1
    sleep 1.2
}
picture() { import -window "$wid" "$work/$1.png"; }
# The 3D view left of the windows on the right.
view() { convert "$work/$1.png" -crop 700x500+150+250 +repage "$work/$1-view.png"; }
changed() { compare -metric AE "$work/$1-view.png" "$work/$2-view.png" null: 2>&1 || true; }
differs() { [ "$(changed "$1" "$2")" -gt 200 ]; }
# settle NAME REFERENCE: pictures NAME until its view differs from
# REFERENCE's (software drawing of a full-resolution frame takes a while).
settle() {
    for _ in $(seq 1 20); do
        picture "$1"
        view "$1"
        differs "$1" "$2" && return 0
        sleep 0.5
    done
    return 1
}
# Pixels of the light arrow's orange-yellow in the middle of the view.
arrow_pixels() {
    convert "$work/$1.png" -crop 240x240+480+330 +repage -fx 'r>0.5 && g>0.3 && g<0.95 && b<0.35 && r>g' \
        -format '%[fx:round(mean*w*h)]' info:
}

# Windows arranged on the first start: the tool control at x 1018, y 204,
# its title bar 19 high; the terrain panel's rows from there.
start_editor --command 40028
sleep 3
shot panels-terrain
# "Show Stats": the text on its dark plate right of the toolbar (73 wide).
picture stats
dark="$(convert "$work/stats.png" -crop 60x30+80+32 +repage -fx 'r<0.45' -format '%[fx:round(mean*w*h)]' info:)"
[ "$dark" -gt 300 ] || fail "the statistics text is not beside the toolbar ($dark dark pixels)"
click 19 55      # the Terrain mode's panel
click 1040 302   # "Wireframe"
picture lod-on
view lod-on
shot panels-lod-on
click 1040 233   # "LOD" off: every row at full resolution
settle lod-off lod-on || fail "switching the level of detail off changed nothing in the view ($(changed lod-on lod-off))"
shot panels-lod-off
click 1040 233 2 # on again
settle lod-back lod-off || fail "the level of detail did not come back on"
drag 1175 254 0 -120 8   # the LOD edit box dragged up: a finer level of detail
settle lod-fine lod-on || fail "the LOD slider's edit box dragged up changed nothing in the view ($(changed lod-on lod-fine))"
shot panels-lod-fine
click 1040 302   # wireframe off
settle plain lod-fine || fail "the wireframe did not go"
click 1123 302   # "Grid": the grid texture over the terrain
settle grid plain || fail "the Grid check box drew no grid ($(changed plain grid))"
shot panels-grid
click 1123 302

# Lighting: the arrow shows in the middle of the view; a drag turns it.
click 19 125
sleep 1
picture light
shot panels-lighting
[ "$(arrow_pixels light)" -gt 30 ] || fail "no light arrow in the view ($(arrow_pixels light) pixels)"
before="$(grep '^lightDirection ' "$work/Maps/hill.map")"
drag 300 650 200 0 8
picture light-turned
shot panels-lighting-turned
cmp -s "$work/light.png" "$work/light-turned.png" && fail "dragging in the view did not turn the light"
xdotool key --clearmodifiers ctrl+s
wait_for_status "Map Saved"
after="$(grep '^lightDirection ' "$work/Maps/hill.map")"
[ "$before" != "$after" ] || fail "the turned light was not saved: $after"
echo "panels on screen: ok"
