#!/usr/bin/env bash
# The editor draws the map it opens: a 129 map with a red disc painted at
# its centre, seen from the home position, shows the red ground in the
# middle of the view, with the background around the map.
set -euo pipefail
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
build="$(cd "$1" && pwd)"
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"; fi
fail() { echo "FAIL: $*" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$build/glebora" "$work/"
cp -r "$build/Data" "$work/Data"
mkdir "$work/Maps"
map="$work/Maps/disc.map"
"$work/glebora" --batch new "$map" --size 129 --divisions 1 >/dev/null
"$work/glebora" --batch paint-color "$map" FFFF0000 64 64 --radius 40 --softness 0 --times 4 >/dev/null
printf 'map "%s"\nfirstTime 0\n' "$map" > "$work/Glebora.ini"

# The splash picture covers the view for the first two seconds.
(cd "$work" && timeout 120 ./glebora --frames 150 --screenshot view.png) > out.txt 2>&1 \
  || { cat out.txt; fail "the editor did not exit cleanly"; }
shot="$work/view.png"
[ -f "$shot" ] || fail "no screenshot"
# The view is 640 x 480 under the 20-pixel menu bar; its centre is the map's.
centre="$(convert "$shot" -crop 40x40+300+240 +repage -scale 1x1\! -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:)"
read -r r g b <<<"$centre"
[ "$r" -gt 120 ] && [ "$r" -gt $((g + 60)) ] && [ "$r" -gt $((b + 60)) ] || fail "view centre is ($r, $g, $b), not the red ground"
corner="$(convert "$shot" -format '%[pixel:p{5,470}]' info:)"
[ "$corner" = "srgb(204,204,204)" ] || fail "the view's corner is $corner, not the background"
echo "terrain view: ok"
