#!/usr/bin/env bash
# A Raise stroke dragged with the mouse in the real window: Ctrl+Z and a
# save give back the map byte for byte; Ctrl+Shift+Z and a save give
# heights changed under the stroke only, equal to the batch brush command
# run along the same picks with the same amounts (the editor's stroke log).
set -euo pipefail
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
build="$(cd "$1" && pwd)"
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"; fi
fail() { echo "FAIL: $*" >&2; exit 1; }
shots="${GLEBORA_SHOTS:-}"
shot() { if [ -n "$shots" ]; then import -window "$wid" "$shots/strokes-$1.png" 2>/dev/null || true; fi; }

work="$(mktemp -d)"
pid=""
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
cp "$build/glebora" "$work/"
cp -r "$build/Data" "$work/Data"
mkdir "$work/Maps" "$work/original" "$work/batch"
"$work/glebora" --batch new "$work/Maps/island.map" --size 129
printf 'map "Maps/island.map"\nfirstTime 0\n' > "$work/Glebora.ini"

(cd "$work" && exec ./glebora --stroke-log "$work/strokes.log") &
pid=$!
wid=""
for _ in $(seq 1 300); do
    wid="$(xdotool search --pid "$pid" --name '^Glebora' 2>/dev/null | head -1 || true)"
    [ -n "$wid" ] && break
    kill -0 "$pid" 2>/dev/null || fail "glebora exited before its window appeared"
    sleep 0.2
done
[ -n "$wid" ] || fail "no editor window"
sleep 1.5
xdotool windowfocus --sync "$wid" 2>/dev/null || true

# Modifier keys are held across frames: the controller reads Ctrl as held
# when the Z release arrives.
chord() {
    xdotool keydown "$@"
    sleep 1
    for key in $(printf '%s\n' "$@" | tac); do
        xdotool keyup "$key"
        sleep 0.5
    done
}
# File > "Save", waiting for the frame that shows the menu (its popup is
# light where the view is darker); a click the loaded machine loses is
# tried again.
red_at() { import -window "$wid" -crop "1x1+$1+$2" -format '%[fx:round(255*r)]' info: 2>/dev/null || echo -1; }
saved_since() { [ "$(find "$work/Maps" -name island.map -newer "$1" | wc -l)" = 1 ]; }
save() {
    for _ in 1 2 3; do
        xdotool mousemove --window "$wid" 25 10 click 1
        for _ in $(seq 1 50); do [ "$(red_at 90 40)" -gt 235 ] && break; sleep 0.3; done
        xdotool mousemove --window "$wid" 25 69
        sleep 1
        xdotool mousedown 1
        sleep 0.3
        xdotool mouseup 1
        # Moved away only after a frame has seen the release over the item.
        sleep 0.8
        xdotool mousemove --window "$wid" 300 300
        for _ in $(seq 1 100); do
            if saved_since "$1"; then
                sleep 1 # every file of the save renamed into place
                return 0
            fi
            sleep 0.2
        done
        # A menu still open closes with a click on its title.
        if [ "$(red_at 90 40)" -gt 235 ]; then xdotool mousemove --window "$wid" 25 10 click 1; fi
        sleep 1
    done
    fail "the map was not saved"
}

# The baseline is the map as the editor saves it.
touch "$work/mark0"
sleep 1
save "$work/mark0"
cp "$work"/Maps/* "$work/original/"

# Loading a map selects Terraform with Raise. Drag across the middle of the
# view, where the home position shows the map.
xdotool mousemove --window "$wid" 280 250
sleep 0.5
shot before
xdotool mousedown 1
for x in $(seq 280 6 370); do
    xdotool mousemove --window "$wid" "$x" 250
    sleep 0.06
done
xdotool mouseup 1
# The release relights the stroke's ground with shadows (slow in sanitizer
# builds); the log's end line follows it.
for _ in $(seq 1 300); do grep -q '^# end' "$work/strokes.log" && break; sleep 0.2; done
shot after
grep -q '^# end' "$work/strokes.log" || fail "no stroke was made (log: $(head -c 300 "$work/strokes.log"))"
[ "$(grep -c '^# raise' "$work/strokes.log")" = 1 ] || fail "one drag made more than one stroke"

chord ctrl z
touch "$work/mark1"
sleep 1
save "$work/mark1"
for f in "$work"/original/*; do
    cmp -s "$f" "$work/Maps/$(basename "$f")" || fail "after Ctrl+Z the saved $(basename "$f") differs from the original"
done

chord ctrl shift z
touch "$work/mark2"
sleep 1
save "$work/mark2"
shot saved
cmp -s "$work/original/island.png" "$work/Maps/island.png" && fail "Ctrl+Shift+Z did not bring the stroke back"

# The batch brush along the logged picks, on the original map.
cp "$work"/original/* "$work/batch/"
header="$(grep -m1 '^# raise' "$work/strokes.log")"
read -r x z amount < <(grep -v '^#' "$work/strokes.log" | head -1)
grep -v '^#' "$work/strokes.log" | tail -n +2 > "$work/path.txt"
# shellcheck disable=SC2086
"$work/glebora" --batch brush "$work/batch/island.map" raise "$x" "$z" --amount "$amount" \
    ${header#\# raise} --path "$work/path.txt"
cmp -s "$work/batch/island.png" "$work/Maps/island.png" || fail "the mouse stroke's heights differ from the batch brush run"

# Heights changed under the stroke only: within the radius-20 squares of
# the picks.
convert "$work/original/island.png" -depth 16 gray:"$work/before.raw"
convert "$work/Maps/island.png" -depth 16 gray:"$work/after.raw"
python3 - "$work" <<'EOF'
import math, sys
work = sys.argv[1]
before = open(f"{work}/before.raw", "rb").read()
after = open(f"{work}/after.raw", "rb").read()
n = 129
picks = [tuple(map(float, l.split()[:2])) for l in open(f"{work}/strokes.log") if l.strip() and not l.startswith("#")]
changed = 0
for i in range(0, len(before), 2):
    if before[i:i + 2] == after[i:i + 2]:
        continue
    changed += 1
    x, z = (i // 2) % n, (i // 2) // n
    if not any(math.floor(px) - 20 <= x <= math.ceil(px) + 20 and math.floor(pz) - 20 <= z <= math.ceil(pz) + 20
               for px, pz in picks):
        sys.exit(f"FAIL: height at {x},{z} changed outside the stroke")
if changed == 0:
    sys.exit("FAIL: no height changed")
print(f"{changed} heights changed under the stroke")
EOF

xdotool key --clearmodifiers Escape
for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$pid" 2>/dev/null; then fail "the editor did not quit after the saved map"; fi
pid=""
echo "mouse stroke: ok"
