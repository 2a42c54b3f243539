#!/usr/bin/env bash
# What a batch command says when it works: one line naming what was
# written and its size (nothing with --quiet), and a map that exists is
# replaced only with --force.
set -euo pipefail
GLEBORA="$1/glebora"
WORK="$(cd "$(mktemp -d)" && pwd -P)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$GLEBORA" --batch new m.map --size 65 >out.txt 2>err.txt || fail "new failed: $(cat err.txt)"
grep -qE "^Saved $WORK/m.map \(65 x 65 map, 5 files, [0-9.]+ KB\)$" out.txt || fail "new said: $(cat out.txt)"
[ -s err.txt ] && fail "new wrote to stderr: $(cat err.txt)"

"$GLEBORA" --batch brush m.map raise 30 30 --quiet >out.txt 2>&1 || fail "brush --quiet failed"
[ -s out.txt ] && fail "--quiet still printed: $(cat out.txt)"

md5sum m* >before.txt
set +e
"$GLEBORA" --batch new m.map --size 129 >out.txt 2>err.txt
code=$?
set -e
[ "$code" -eq 1 ] || fail "new over an existing map exited with $code"
md5sum m* | cmp -s - before.txt || fail "a refused new changed the map files"
"$GLEBORA" --batch new m.map --size 129 --force | grep -q "(129 x 129 map" || fail "--force did not replace the map"

"$GLEBORA" --batch export-heightmap m.map h.png >out.txt || fail "export failed"
size="$(stat -c %s h.png)"
grep -qE "^Exported $WORK/h.png \(16-bit PNG, [0-9.]+ (bytes|KB)\)$" out.txt || fail "export said: $(cat out.txt)"
[ "$size" -gt 0 ] || fail "empty export"
"$GLEBORA" --batch export-heightmap m.map h.obj | grep -q "(OBJ mesh, " || fail "OBJ export line"
echo "batch feedback: ok"
