#!/usr/bin/env bash
# Two writers on one map, round after round: every command that exits 0 has
# its edit in the final map, and one that does not get the lock in time
# fails with the lock message and changes nothing. Two `new` commands of
# one map at once leave one of the two maps whole, never a mix.
set -euo pipefail
BUILD="$1"
GLEBORA="$BUILD/glebora"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

fail() { echo "FAIL: $*" >&2; exit 1; }
blue() { /usr/bin/python3 -c "from PIL import Image; print(Image.open('m_c.png').getpixel(($1, $1))[2])"; }
# Whether every file of the map in folder $1 is in folder $2 with the same bytes
# (files of the other map's tile layout may stay beside them; they are not read).
whole() { (cd "$1" && find . -type f ! -name '*.lock' | sort | xargs sha1sum) | (cd "$2" && sha1sum -c --quiet >/dev/null 2>&1); }

"$GLEBORA" --batch new m.map --size 65 --colormap 128
expectA=255; expectB=255; wins=0; losses=0
for round in $(seq 10 40); do
  # Each writer paints its own spot with a colour that names the round.
  "$GLEBORA" --batch paint-color m.map "ff0000$(printf %02x "$round")" 10 10 --radius 1 --softness 0 2>a.err & a=$!
  "$GLEBORA" --batch paint-color m.map "ff0000$(printf %02x $((round + 100)))" 50 50 --radius 1 --softness 0 \
    2>b.err & b=$!
  rcA=0; wait $a || rcA=$?
  rcB=0; wait $b || rcB=$?
  for w in A:$rcA:a.err B:$rcB:b.err; do
    IFS=: read -r who rc err <<<"$w"
    if [ "$rc" = 0 ]; then
      wins=$((wins + 1))
      if [ "$who" = A ]; then expectA=$round; else expectB=$((round + 100)); fi
    else
      losses=$((losses + 1))
      grep -q "in use by another Glebora" "$err" || fail "round $round: writer $who failed without the lock message: $(cat "$err")"
    fi
  done
  [ "$(blue 20)" = "$expectA" ] || fail "round $round: writer A's edit is lost ($(blue 20), not $expectA)"
  [ "$(blue 100)" = "$expectB" ] || fail "round $round: writer B's edit is lost ($(blue 100), not $expectB)"
done
[ "$wins" -gt 0 ] || fail "no writer ever succeeded"

# A writer that cannot get the lock in time gives up with the message and
# leaves the map alone (flock holds the lock file as a long save would).
before="$(find . -maxdepth 1 -name 'm*' ! -name '*.lock' | sort | xargs sha1sum)"
flock m.map.lock sleep 6 & holder=$!
sleep 0.5
"$GLEBORA" --batch paint-color m.map ff000000 10 10 2>err.txt && fail "a writer went ahead without the lock"
grep -q "in use by another Glebora" err.txt || fail "no lock message: $(cat err.txt)"
[ "$(find . -maxdepth 1 -name 'm*' ! -name '*.lock' | sort | xargs sha1sum)" = "$before" ] ||
  fail "the refused writer changed the map"
wait $holder

mkdir race
for round in 1 2 3 4 5 6; do
  rm -rf race/* one two
  mkdir one two
  (cd one && "$GLEBORA" --batch new m.map --size 129 --colormap 256 --details 8 2>/dev/null)
  (cd two && "$GLEBORA" --batch new m.map --size 65 --colormap 128 --divisions 1 2>/dev/null)
  (cd race && "$GLEBORA" --batch new m.map --size 129 --colormap 256 --details 8 2>/dev/null) &
  (cd race && "$GLEBORA" --batch new m.map --size 65 --colormap 128 --divisions 1 2>/dev/null) &
  wait || true
  wait || true
  whole one race || whole two race || fail "two new commands left a mixed map"
  (cd race && "$GLEBORA" --batch info m.map >/dev/null) || fail "the map two new commands wrote does not load"
done
echo "two writers: $wins edits kept, $losses refused with the lock message; all checks passed"
