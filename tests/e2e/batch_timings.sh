#!/usr/bin/env bash
# --timings: every batch command says on stderr how long each of its phases
# took, one "PHASE 12.3 ms" line as each ends, and nothing else changes. A
# map load or save follows its line with its own steps, "  save: STEP 1.2 ms".
set -euo pipefail
GLEBORA="$1/glebora"
WORK="$(cd "$(mktemp -d)" && pwd -P)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The phase names of err.txt in order; fails on any line that is not a timing,
# and on a step that does not follow the line of its own phase.
phases() {
  if grep -vqE '^([a-z]+|  (load|save): [a-z :]+) [0-9]+\.[0-9] ms$|^  save: pictures kept [0-9]+ of [0-9]+$' err.txt; then
    fail "not a timing line in: $(cat err.txt)"
  fi
  awk '/^  / { step = substr($1, 1, length($1) - 1); if (step != last) exit 1; next } { last = $1 }' err.txt ||
    fail "a step away from its phase in: $(cat err.txt)"
  grep -vE '^  ' err.txt | sed -E 's/ [0-9.]+ ms$//' | tr '\n' ' ' | sed 's/ $//'
}

"$GLEBORA" --batch new m.map --size 65 --timings >out.txt 2>err.txt || fail "new failed: $(cat err.txt)"
grep -qE "^Saved $WORK/m.map \(65 x 65 map" out.txt || fail "new said: $(cat out.txt)"
[ "$(phases)" = "new save" ] || fail "new timed: $(cat err.txt)"
# The save's steps: the pictures compressed, then the commit and its flush.
for step in pictures commit "commit: flushing" "longest picture"; do
  grep -qE "^  save: $step [0-9.]+ ms$" err.txt || fail "the save did not time \"$step\": $(cat err.txt)"
done
# And says how many pictures it left as they were: none, for a new map
# (heightmap, colour map, detail mask, lightmap).
grep -qx "  save: pictures kept 0 of 4" err.txt || fail "the save did not count its pictures: $(cat err.txt)"

"$GLEBORA" --batch info m.map --timings >out.txt 2>err.txt || fail "info failed: $(cat err.txt)"
for step in heightmap layers "longest picture"; do
  grep -qE "^  load: $step [0-9.]+ ms$" err.txt || fail "the load did not time \"$step\": $(cat err.txt)"
done

# Expected phases, then the command line; --quiet leaves only the timings.
while IFS='|' read -r expected command; do
  # shellcheck disable=SC2086
  "$GLEBORA" --batch $command --timings --quiet >out.txt 2>err.txt || fail "$command failed: $(cat err.txt)"
  [ "$(phases)" = "$expected" ] || fail "$command timed \"$(phases)\", expected \"$expected\""
done <<'TABLE'
load brush save|brush m.map raise 30 30 --radius 8
load paint save|paint-detail m.map 2 30 30
load paint save|paint-color m.map ff806040 30 30
load lightmap save|lightmap m.map --no-shadows
load export|export-heightmap m.map h.png
load import save|import-heightmap m.map h.png
TABLE
"$GLEBORA" --batch lod-mesh m.map v.obj --eye 32 40 32 --look 40 20 40 --timings >out.txt 2>err.txt ||
  fail "lod-mesh failed: $(cat err.txt)"
[ "$(phases)" = "load lod write" ] || fail "lod-mesh timed: $(cat err.txt)"
grep -q '^strips ' out.txt || fail "lod-mesh lost its line: $(cat out.txt)"

# Without the option nothing is timed.
"$GLEBORA" --batch info m.map >out.txt 2>err.txt || fail "info failed"
[ -s err.txt ] && fail "info without --timings wrote to stderr: $(cat err.txt)"
grep -q '^MapName: m.map' out.txt || fail "info said: $(cat out.txt)"

# A phase that fails prints no timing.
set +e
"$GLEBORA" --batch brush missing.map raise 1 1 --timings >out.txt 2>err.txt
code=$?
"$GLEBORA" --batch info m.map --timings=yes >/dev/null 2>flag.txt
flag=$?
set -e
[ "$code" -eq 1 ] || fail "a missing map exited with $code"
grep -qE ' ms$' err.txt && fail "a failed load was timed: $(cat err.txt)"
[ "$flag" -eq 2 ] || fail "--timings=yes exited with $flag"
grep -q -- "--timings takes no value" flag.txt || fail "--timings=yes said: $(cat flag.txt)"
echo "batch timings: ok"
