#!/usr/bin/env bash
# Batch work that takes longer than a second shows a progress line on
# stderr, and Ctrl+C stops it with exit code 130 leaving every map file
# byte-identical and no temporary file behind.
set -euo pipefail
BUILD="$1"
GLEBORA="$BUILD/glebora"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$GLEBORA" --batch new m.map --size 257
sha1sum m* > before.txt

for command in "brush m.map raise 128 128 --radius 200 --times 100000" \
               "paint-color m.map ff00ff00 128 128 --radius 200 --times 100000"; do
  read -r -a words <<<"$command"
  "$GLEBORA" --batch "${words[@]}" 2>err.txt & pid=$!
  for _ in $(seq 1 100); do grep -q "of 100000 strokes" err.txt && break; sleep 0.1; done
  grep -q "${words[0]}: [0-9]* of 100000 strokes ([0-9]*%)" err.txt || fail "$command: no progress line: $(cat err.txt)"
  kill -INT "$pid"
  rc=0; wait "$pid" || rc=$?
  [ "$rc" = 130 ] || fail "$command: exit code $rc after Ctrl+C, not 130: $(cat err.txt)"
  grep -q "Stopped by Ctrl+C; the map files were not changed." err.txt || fail "$command: $(cat err.txt)"
  sha1sum -c --quiet before.txt || fail "$command: Ctrl+C changed the map"
  ls | grep -Eq 'saving|\.commit' && fail "$command: temporary files left behind"
done

# Short work says nothing about progress.
"$GLEBORA" --batch brush m.map raise 10 10 2>err.txt
[ ! -s err.txt ] || fail "a short command printed: $(cat err.txt)"
echo "batch progress and Ctrl+C: all checks passed"
