#!/usr/bin/env bash
# The four tool windows in the real window: they appear with a map, a click
# on the toolbar brings the Terraform panel, a click on a tool button and a
# radius typed into the panel change that tool's setting (saved in
# Glebora.ini), and a window dragged elsewhere is saved there and comes
# back at the same place on the next start. With GLEBORA_SHOTS set to a
# folder, a picture of every panel is left there.
set -euo pipefail
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
build="$(cd "$1" && pwd)"
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"; fi
fail() { echo "FAIL: $*" >&2; exit 1; }

work="$(mktemp -d)"
pid=""
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
cp "$build/glebora" "$work/"
cp -r "$build/Data" "$work/Data"
mkdir "$work/Maps"
"$work/glebora" --batch new "$work/Maps/island.map" --size 129 > /dev/null
printf 'map "Maps/island.map"\nfirstTime 0\nwindowDimensions 0 0 1200 860\nterraform_lower_radius 20.000000\n' \
    > "$work/Glebora.ini"

# Starts the editor and waits until the toolbar's icons show in region.
start() {
    local region="$1"
    (cd "$work" && exec ./glebora) &
    pid=$!
    wid=""
    for _ in $(seq 1 300); do
        wid="$(xdotool search --onlyvisible --pid "$pid" --name '^[*]?Glebora 1\.05' 2>/dev/null | head -1 || true)"
        [ -n "$wid" ] && break
        kill -0 "$pid" 2>/dev/null || fail "glebora exited before its window appeared"
        sleep 0.2
    done
    [ -n "$wid" ] || fail "no editor window"
    # The splash picture stays two seconds; on a busy machine the windows
    # take longer to come: wait (up to 60 s) for the toolbar's icons.
    sleep 3
    for _ in $(seq 1 60); do
        import -window "$wid" "$work/wait.png" 2>/dev/null || true
        [ -f "$work/wait.png" ] && [ "$(colours_in "$work/wait.png" "$region")" -gt 8 ] && break
        sleep 1
    done
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
}
quit() {
    press Escape
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then fail "the editor did not quit"; fi
    wait "$pid" || fail "the editor exited with $?"
    pid=""
}
# Input is read once per frame: presses and clicks are held for a moment.
press() {
    xdotool keydown --clearmodifiers "$1"
    sleep 0.8
    xdotool keyup --clearmodifiers "$1"
}
# Frames of the software renderer take a while: every step waits for a few.
click() {
    xdotool mousemove --window "$wid" "$1" "$2"
    sleep 0.6
    xdotool mousedown 1
    sleep 0.5
    xdotool mouseup 1
    sleep 1
}
shot() { import -window "$wid" "$work/$1.png"; }
keep() {
    if [ -n "${GLEBORA_SHOTS:-}" ]; then cp "$work/$1.png" "$GLEBORA_SHOTS/toolkit-$1.png"; fi
}
colours_in() { convert "$1" -crop "$2" +repage -unique-colors -format '%w' info:; }
setting() { grep "^$1 " "$work/Glebora.ini" | cut -d' ' -f2-; }

# Window places (client pixels): the menu bar is 20 high, a window's title
# bar 19. First start: the windows are arranged along the edges of the 1200
# pixel view: toolbar at (0, 20), material and tool control at x 1018, wholly
# inside the view (the tool control below the 184-pixel material window,
# y 204), palette left of them at x 836.
start 70x100+2+40
shot terrain
keep terrain
view="$(colours_in "$work/terrain.png" 100x100+300+700)"
[ "$view" -eq 1 ] || fail "the view is not clear where no window is"
[ "$(colours_in "$work/terrain.png" 70x100+2+40)" -gt 8 ] || fail "no toolbar icons"
[ "$(colours_in "$work/terrain.png" 170x100+1024+40)" -gt 8 ] || fail "no material window"
[ "$(colours_in "$work/terrain.png" 170x100+842+40)" -gt 2 ] || fail "no palette window"
[ "$(colours_in "$work/terrain.png" 170x200+1024+225)" -gt 8 ] || fail "no tool control window"

# Toolbar buttons: 32 pixels, two to a row, from (3, 39).
for mode in paint:19:90 detail:54:90 lighting:19:125 water:54:125 terraform:54:55; do
    IFS=: read -r name x y <<< "$mode"
    click "$x" "$y"
    shot "$name"
    keep "$name"
done
# The terraform panel: eight tool buttons in two centred rows, then the
# Radius slider with its edit box at the right.
cmp -s "$work/terrain.png" "$work/terraform.png" && fail "the toolbar click changed nothing"
click 1090 239     # "Lower"
click 1163 303     # the Radius edit box
xdotool type --delay 200 "42"
sleep 0.5
press Return
sleep 1
shot lower
keep lower

# Move the toolbar by its title bar.
xdotool mousemove --window "$wid" 25 29
sleep 0.5
xdotool mousemove --window "$wid" 30 29
sleep 1
xdotool mousedown 1
sleep 0.6
for step in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove --window "$wid" $((30 + step * 30)) $((29 + step * 20))
    sleep 0.25
done
sleep 1
xdotool mouseup 1
sleep 1
quit

[ "$(setting terraform_lower_radius)" = "42.000000" ] \
    || fail "the radius typed into the Lower tool's panel was not kept: $(setting terraform_lower_radius)"
[ "$(setting terraform_raise_radius)" = "20.000000" ] || fail "Raise's radius changed too: $(setting terraform_raise_radius)"
read -r tx ty <<< "$(setting toolbarPosition)"
[ "$tx" -ge 250 ] && [ "$tx" -le 350 ] && [ "$ty" -ge 170 ] && [ "$ty" -le 270 ] \
    || fail "the dragged toolbar was saved at $tx $ty"
[ "$(setting controlPosition)" = "1018 204" ] || fail "tool control saved at $(setting controlPosition)"

# Second start: the windows come back where they were saved.
start "66x100+$((tx + 2))+$((ty + 20))"
shot restored
[ "$(colours_in "$work/restored.png" 70x100+2+40)" -eq 1 ] || fail "the toolbar is still at its old place"
[ "$(colours_in "$work/restored.png" 66x100+$((tx + 2))+$((ty + 20)))" -gt 8 ] || fail "no toolbar at $tx $ty"
quit
[ "$(setting toolbarPosition)" = "$tx $ty" ] || fail "the toolbar moved from $tx $ty to $(setting toolbarPosition)"
echo "tool windows: ok"
