#!/usr/bin/env bash
# Colour and detail strokes dragged with the mouse in the real window, their
# colour and slot picked by clicks in the Toolbar, the Color and Detail
# panels and the Palette: the saved colour map and detail masks change
# under the strokes only and equal the batch paint commands run along the
# same picks with the same amounts (the editor's stroke log); Ctrl+Z back
# to the start and a save give back every file byte for byte.
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"; fi
source "$(dirname "$0")/editor_session.bash"

mkdir "$work/original" "$work/batch"
"$work/glebora" --batch new "$work/Maps/island.map" --size 129 >/dev/null
# Palette entry 3 holds the paint colour 0xFFC03020; colour slot 2 paints
# at full strength with a narrow brush.
printf '%s\n' 'map "Maps/island.map"' 'firstTime 0' 'palleteItem3 4290785312' \
    'color_Color2_strength 1.000000' 'color_Color2_radius 10.000000' >"$work/Glebora.ini"
start_editor --stroke-log "$work/strokes.log"
log="$work/strokes.log"

# click_until X Y TEST...: clicks X Y until TEST holds (a click the loaded
# machine loses is tried again).
click_until() {
    local x="$1" y="$2"
    shift 2
    for _ in 1 2 3; do
        xdotool mousemove --window "$wid" "$x" "$y" click 1
        for _ in $(seq 1 25); do
            "$@" && return 0
            sleep 0.2
        done
    done
    fail "clicking $x,$y did not bring $*"
}
near() { # near X Y R G B: the pixel is within 12 of that colour
    local r g b d
    read -r r g b < <(rgb_at "$1" "$2")
    for d in $((r - $3)) $((g - $4)) $((b - $5)); do [ "${d#-}" -le 12 ] || return 1; done
}
not_white() { ! near "$1" "$2" 255 255 255; }

# Toolbar "Paint": the Color panel's six white slot buttons replace the
# Terraform buttons. "Paint 2" becomes the slot and the Material window's
# target; palette entry 3 then colours it and the Material preview.
click_until 17 89 near 499 235 255 255 255
xdotool mousemove --window "$wid" 499 235 click 1
sleep 1
click_until 364 49 near 499 235 192 48 32
near 483 62 192 48 32 || fail "the Material preview does not show the palette colour"
near 475 235 255 255 255 || fail "palette entry 3 coloured slot 1 as well"

# The baseline is the map as the editor saves it after the picks (the slot
# keeps its new colour in the map file).
save_map "$work/Maps/island.map"
cp "$work"/Maps/* "$work/original/"

drag 240 120 6 300
wait_for_strokes "$log" 1
shot paint-colour-stroke

# Toolbar "Detail": the four slot buttons show their textures; slot 3.
click_until 53 89 not_white 527 242
xdotool mousemove --window "$wid" 569 242 click 1
sleep 1
drag 300 230 6 400
wait_for_strokes "$log" 2
shot paint-detail-stroke

save_map "$work/Maps/island.map"
colour_header="$(grep '^# paint' "$log" | sed -n 1p)"
detail_header="$(grep '^# paint' "$log" | sed -n 2p)"
[ "$(grep -c '^# ' "$log")" = 4 ] || fail "two drags made more than two strokes: $(grep '^#' "$log")"
case "$colour_header" in "# paint-color FFC03020 --radius 10 "*) ;; *) fail "colour stroke: $colour_header" ;; esac
case "$detail_header" in "# paint-detail 3 --radius 20 "*) ;; *) fail "detail stroke: $detail_header" ;; esac
for f in island.png island_l.png; do
    cmp -s "$work/original/$f" "$work/Maps/$f" || fail "painting changed $f"
done

# The batch paint commands along the logged picks, on the original map.
cp "$work"/original/* "$work/batch/"
replay() { # replay N: the Nth stroke of the log
    local n="$1" header x z amount
    awk -v n="$n" '/^# paint/ { k++ } k == n && !/^#/' "$log" >"$work/picks$n.txt"
    header="$(grep '^# paint' "$log" | sed -n "${n}p")"
    read -r x z amount <"$work/picks$n.txt"
    tail -n +2 "$work/picks$n.txt" >"$work/path$n.txt"
    # shellcheck disable=SC2086
    set -- ${header#\# }
    local command="$1" what="$2"
    shift 2
    "$work/glebora" --batch "$command" "$work/batch/island.map" "$what" "$x" "$z" --amount "$amount" "$@" \
        --path "$work/path$n.txt" --quiet || fail "the batch $command run failed"
}
replay 1
replay 2
for f in "$work"/batch/island*.png; do
    cmp -s "$f" "$work/Maps/$(basename "$f")" || fail "the mouse strokes' $(basename "$f") differs from the batch runs"
done

# Changed under the strokes only: colour pixels within the radius-10
# squares of the colour picks, detail weights within the radius-20 squares
# of the detail picks (a pixel spans several cells; one cell of slack).
/usr/bin/python3 - "$work" <<'EOF'
import math, sys
from PIL import Image
work = sys.argv[1]
n = 129
strokes, k = {}, 0
for line in open(f"{work}/strokes.log"):
    if line.startswith("# paint"):
        k += 1
    elif line.strip() and not line.startswith("#"):
        strokes.setdefault(k, []).append(tuple(map(float, line.split()[:2])))
for name, stroke, radius in (("island_c.png", 1, 10.5), ("island_d.png", 2, 20)):
    before = Image.open(f"{work}/original/{name}")
    after = Image.open(f"{work}/Maps/{name}")
    side = before.size[0]
    a, b = before.tobytes(), after.tobytes()
    step = len(a) // (side * side)
    c = math.ceil(radius) + 1
    changed = 0
    for i in range(0, len(a), step):
        if a[i:i + step] == b[i:i + step]:
            continue
        changed += 1
        u, v = (i // step) % side, (i // step) // side
        x, z = u * (n - 1) / (side - 1), v * (n - 1) / (side - 1)
        if not any(math.floor(px) - c <= x <= math.ceil(px) + c and math.floor(pz) - c <= z <= math.ceil(pz) + c
                   for px, pz in strokes[stroke]):
            sys.exit(f"FAIL: {name} changed at pixel {u},{v} outside its stroke")
    if changed < 100:
        sys.exit(f"FAIL: only {changed} pixels of {name} changed")
    print(f"{changed} pixels of {name} changed under the stroke")
EOF

# Back to the start: every file as it was, the map file too (picking the
# detail tool leaves the slots' tiling as the map has it).
chord ctrl z
chord ctrl z
save_map "$work/Maps/island.map"
shot paint-undone
for f in "$work"/original/*; do
    cmp -s "$f" "$work/Maps/$(basename "$f")" || fail "after Ctrl+Z the saved $(basename "$f") differs from the original"
done

xdotool key --clearmodifiers Escape
wait_exit
echo "paint strokes: ok"
