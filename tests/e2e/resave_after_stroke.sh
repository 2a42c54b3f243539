#!/usr/bin/env bash
# Saving again after a stroke writes only what the stroke changed: a Raise
# stroke changes the heights and relights the ground under it, so the
# heightmap and some lightmap tiles are written again, while the colour and
# detail tiles stay the very files they were (same inode). The status bar
# says how many pictures were left as they were.
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"; fi
source "$(dirname "$0")/editor_session.bash"

"$work/glebora" --batch new "$work/Maps/island.map" --size 129 --divisions 1 --colormap 256 --lightmap 256 >/dev/null
printf 'map "Maps/island.map"\nfirstTime 0\n' >"$work/Glebora.ini"
start_editor --stroke-log "$work/strokes.log"
inodes() { (cd "$work/Maps" && for f in island*.png; do echo "$f $(stat -c %i "$f")"; done); }

# The first save after loading writes every picture.
save_map "$work/Maps/island.map"
wait_for_status "Map Saved"
grep -q "pictures unchanged" "$work/status.txt" && fail "the first save after loading kept pictures"
before="$(inodes)"

drag 250 280 6 370
wait_for_strokes "$work/strokes.log" 1
save_map "$work/Maps/island.map"
wait_for_status "pictures unchanged"
shot resave-status
kept="$(grep -oE 'Map Saved \([0-9]+ of 13 pictures unchanged\)' "$work/status.txt" | grep -oE '[0-9]+' | head -1)"
[ -n "$kept" ] || fail "the status bar did not count the pictures"
[ "$kept" -ge 8 ] && [ "$kept" -le 12 ] || fail "$kept of 13 pictures kept after one Raise stroke"
after="$(inodes)"
for f in island_c0.png island_c1.png island_c2.png island_c3.png island_d0.png island_d3.png; do
    [ "$(grep "^$f " <<<"$before")" = "$(grep "^$f " <<<"$after")" ] || fail "$f was written again"
done
[ "$(grep '^island.png ' <<<"$before")" != "$(grep '^island.png ' <<<"$after")" ] ||
    fail "the heightmap was not written after the stroke"
[ "$(diff <(echo "$before") <(echo "$after") | grep -c '^>')" = "$((13 - kept))" ] ||
    fail "the status bar's count does not match the files written"
xdotool key Escape
wait_exit
[ "$exit_code" -eq 0 ] || fail "the editor exited with $exit_code"
echo "resave after a stroke: ok"
