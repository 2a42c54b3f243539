#!/usr/bin/env bash
# `glebora --batch lod-mesh`: the level of detail for a camera written as an
# OBJ mesh, read back by assimp; the printed counts match the file, and a
# bad camera or target is refused without a file.
set -euo pipefail
BUILD="$1"
GLEBORA="$BUILD/glebora"
DATA="$(cd "$(dirname "$0")/../../.." && pwd)/shared/data"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

fail() { echo "FAIL: $*" >&2; exit 1; }

"$GLEBORA" --batch new fuji.map --size 513 --divisions 1
"$GLEBORA" --batch import-heightmap fuji.map "$DATA/fuji_513_h16.png"

"$GLEBORA" --batch lod-mesh fuji.map ground.obj --eye 256 40 256 --look 400 20 300 > counts.txt
read -r _ strips _ spans _ fans _ vertices _ triangles < counts.txt
[ "$strips" -gt 0 ] && [ "$fans" -gt 0 ] || fail "a ground view without strips or fans: $(cat counts.txt)"
[ "$(grep -c '^v ' ground.obj)" = "$vertices" ] || fail "vertex lines differ from the printed count"
[ "$(grep -c '^f ' ground.obj)" = "$triangles" ] || fail "face lines differ from the printed count"
assimp info ground.obj > obj.txt 2>&1 || fail "assimp cannot read the mesh: $(cat obj.txt)"
grep -Eq "Faces: +$triangles\$" obj.txt || fail "assimp face count: $(grep -i faces obj.txt)"

# From high above, straight down with a wide window: coarse strips only.
"$GLEBORA" --batch lod-mesh fuji.map high.obj --eye 256 4000 256 --look 256 0 256 --size 1920 1080 --lod 40 > high.txt
read -r _ strips _ spans _ fans _ _ _ high < high.txt
[ "$fans" = 0 ] || fail "fans in a view from high above: $(cat high.txt)"
[ "$high" -lt "$triangles" ] || fail "the high view has more triangles than the ground view"

"$GLEBORA" --batch lod-mesh fuji.map bad.obj --eye 1 2 3 --look 1 2 3 2>/dev/null && fail "--look at the eye accepted"
"$GLEBORA" --batch lod-mesh fuji.map bad.obj --look 1 2 3 2>/dev/null && fail "a missing --eye accepted"
"$GLEBORA" --batch lod-mesh fuji.map bad.obj --eye 1 2 3 --look 9 2 3 --lod 41 2>/dev/null && fail "--lod 41 accepted"
"$GLEBORA" --batch lod-mesh fuji.map bad.obj --eye 1 2 3 --look 9 2 3 --size 0 5 2>/dev/null && fail "--size 0 accepted"
# Eyes far out of any sensible range build an empty or small view, never a crash.
"$GLEBORA" --batch lod-mesh fuji.map far.obj --eye 1e30 5 5 --look 256 0 256 > /dev/null || fail "a far eye failed"
"$GLEBORA" --batch lod-mesh fuji.map far.obj --eye 256 -3e38 256 --look 256 0 256 > /dev/null || fail "a deep eye failed"
set +e
"$GLEBORA" --batch lod-mesh fuji.map missing/bad.obj --eye 1 2 3 --look 9 2 3 2>err.txt
code=$?
set -e
[ "$code" = 1 ] || fail "an unwritable target exited with $code"
grep -q "missing/bad.obj" err.txt || fail "no message names the target: $(cat err.txt)"
[ -e bad.obj ] && fail "a refused command wrote a file"
exit 0
