#!/usr/bin/env bash
# A Raise stroke dragged with the mouse in the real window: Ctrl+Z and a
# save give back the map byte for byte; Ctrl+Shift+Z and a save give
# heights changed under the stroke only, equal to the batch brush command
# run along the same picks with the same amounts (the editor's stroke log).
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"; fi
source "$(dirname "$0")/editor_session.bash"

mkdir "$work/original" "$work/batch"
"$work/glebora" --batch new "$work/Maps/island.map" --size 129 >/dev/null
printf 'map "Maps/island.map"\nfirstTime 0\n' > "$work/Glebora.ini"
start_editor --stroke-log "$work/strokes.log"

# The baseline is the map as the editor saves it.
save_map "$work/Maps/island.map"
cp "$work"/Maps/* "$work/original/"

# Loading a map selects Terraform with Raise. Drag across the middle of the
# view, where the home position shows the map.
shot strokes-before
drag 250 280 6 370
wait_for_strokes "$work/strokes.log" 1
shot strokes-after
[ "$(grep -c '^# raise' "$work/strokes.log")" = 1 ] || fail "one drag made more than one stroke"
# The title marks unsaved changes, as desktop editors do, until a save.
title_marked() { xdotool getwindowname "$wid" | grep -q '^[*]Glebora'; }
for _ in $(seq 1 50); do title_marked && break; sleep 0.2; done
title_marked || fail "the title does not mark the change: $(xdotool getwindowname "$wid")"

chord ctrl z
save_map "$work/Maps/island.map"
for f in "$work"/original/*; do
    cmp -s "$f" "$work/Maps/$(basename "$f")" || fail "after Ctrl+Z the saved $(basename "$f") differs from the original"
done

chord ctrl shift z
save_map "$work/Maps/island.map"
for _ in $(seq 1 50); do title_marked || break; sleep 0.2; done
title_marked && fail "the title still marks a change after the save: $(xdotool getwindowname "$wid")"
shot strokes-saved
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
wait_exit
echo "mouse stroke: ok"
