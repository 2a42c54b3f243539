#!/usr/bin/env bash
# --timings: every batch command says on stderr how long each of its phases
# took, one "PHASE 12.3 ms" line as each ends, and nothing else changes.
set -euo pipefail
GLEBORA="$1/glebora"
WORK="$(cd "$(mktemp -d)" && pwd -P)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The phase names of err.txt in order; fails on any line that is not a timing.
phases() {
  if grep -vqE '^[a-z]+ [0-9]+\.[0-9] ms$' err.txt; then fail "not a timing line in: $(cat err.txt)"; fi
  sed -E 's/ [0-9.]+ ms$//' err.txt | tr '\n' ' ' | sed 's/ $//'
}

"$GLEBORA" --batch new m.map --size 65 --timings >out.txt 2>err.txt || fail "new failed: $(cat err.txt)"
grep -qE "^Saved $WORK/m.map \(65 x 65 map" out.txt || fail "new said: $(cat out.txt)"
[ "$(phases)" = "new save" ] || fail "new timed: $(cat err.txt)"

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
