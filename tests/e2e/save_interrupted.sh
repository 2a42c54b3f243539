#!/usr/bin/env bash
# A save killed at any point leaves the map entirely old or entirely new:
# strace kills the program at each rename of the commit in turn, and plain
# kills land at spread-out moments of a larger save. After each, the next
# command finds the map whole and no temporary file survives it.
set -euo pipefail
BUILD="$1"
GLEBORA="$BUILD/glebora"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

fail() { echo "FAIL: $*" >&2; exit 1; }
command -v strace >/dev/null || { echo "strace is not installed; skipped"; exit 77; }
# The map's files and their contents, the lock file aside.
state() { (cd "$1" && find . -type f ! -name '*.lock' | sort | xargs sha1sum); }
# LeakSanitizer cannot run under ptrace; the traced runs leave leaks to the others.
traced() { ASAN_OPTIONS=detect_leaks=0 strace "$@"; }
leftovers() { (cd "$1" && ls | grep -E 'saving|\.commit' || true); }

mkdir old
(cd old && "$GLEBORA" --batch new m.map --size 65 --divisions 1 --colormap 128 --lightmap 128 --details 8)
EDIT=(--batch brush m.map raise 30 30 --radius 40 --amount 5)
cp -r old new
(cd new && "$GLEBORA" "${EDIT[@]}")
OLD="$(state old)"
NEW="$(state new)"
[ "$OLD" != "$NEW" ] || fail "the edit changed nothing"

# How many renames one save makes.
cp -r old count
(cd count && traced -f -qq -e trace=rename -o ../renames.txt "$GLEBORA" "${EDIT[@]}")
renames=$(grep -c 'rename(' renames.txt)
[ "$renames" -ge 10 ] || fail "only $renames renames traced"

for n in $(seq 1 "$renames"); do
  rm -rf run && cp -r old run
  (cd run && traced -f -qq -o /dev/null -e inject=rename:signal=SIGKILL:when=$n "$GLEBORA" "${EDIT[@]}") \
    2>/dev/null && fail "the save killed at rename $n exited normally"
  (cd run && "$GLEBORA" --batch info m.map >/dev/null) || fail "the map killed at rename $n does not load"
  now="$(state run)"
  [ "$now" = "$OLD" ] || [ "$now" = "$NEW" ] || fail "killed at rename $n: the map is a mix of old and new"
  [ -z "$(leftovers run)" ] || fail "killed at rename $n: left behind $(leftovers run)"
  # Killed before the commit record was in place the map is old, after it new.
  if [ "$n" = 1 ]; then [ "$now" = "$OLD" ] || fail "killed before the commit record, yet new"; fi
  if [ "$n" -gt 1 ]; then [ "$now" = "$NEW" ] || fail "killed after the commit record (rename $n), yet old"; fi
done

# Kills at spread-out moments of a save of a larger map.
mkdir bigold
(cd bigold && "$GLEBORA" --batch new m.map --size 1025 --colormap 1024 --detailmap 1024 --lightmap 1024 --details 8)
BIG_EDIT=(--batch paint-color m.map ff336699 500 500 --radius 300)
cp -r bigold bignew
start=$(date +%s%N)
(cd bignew && "$GLEBORA" "${BIG_EDIT[@]}")
took_ms=$(( ($(date +%s%N) - start) / 1000000 ))
BIGOLD="$(state bigold)"
BIGNEW="$(state bignew)"
for k in 3 5 6 7 8 9; do
  rm -rf run && cp -r bigold run
  delay_ms=$(( took_ms * k / 10 ))
  (cd run && exec "$GLEBORA" "${BIG_EDIT[@]}") & pid=$!
  sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  (cd run && "$GLEBORA" --batch info m.map >/dev/null) || fail "the map killed after ${delay_ms} ms does not load"
  now="$(state run)"
  [ "$now" = "$BIGOLD" ] || [ "$now" = "$BIGNEW" ] || fail "killed after ${delay_ms} ms: a mix of old and new"
  [ -z "$(leftovers run)" ] || fail "killed after ${delay_ms} ms: left behind $(leftovers run)"
done
echo "interrupted saves: all checks passed"
