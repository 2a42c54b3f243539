#!/usr/bin/env bash
# Map names whose files would collide with another map's or with each
# other, sizes no map file may have, and paths that are not regular files
# (FIFOs, devices, folders) are refused with a message, quickly, and the
# files already there stay byte-identical.
set -euo pipefail
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
build="$(cd "$1" && pwd)"
GLEBORA="$build/glebora"
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"; fi
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$GLEBORA" --batch new m.map --size 65
"$GLEBORA" --batch new q_c.map --size 65
mkfifo fifo.map fifo.png
mknod device.map c 1 3
mkdir folder.map
sha1sum m* q* > before.txt

# exit code | message | arguments
rows=(
  "1|its heightmap m_c.png is a layer picture of the map m.map|new m_c.map --size 65"
  "1|its heightmap m_dd3.png is a layer picture of the map m.map|new m_dd3.map --size 65"
  "1|its layer picture q_c.png is the heightmap of the map q_c.map|new q.map --size 65"
  "1|A map file name must end in \".map\"; \"x.png\" does not.|new x.png --size 65"
  "1|A map file name must end in \".map\"; \"x.map.png\" does not.|new x.map.png --size 65"
  "1|cannot be stored in a map file|new a\"b.map --size 65"
  "1|from 65 to 4097; 33 is too small|new small.map --size 33"
  "1|from 65 to 4097; 3 is too small|new small.map --size 3"
  "1|not a regular file|new device.map --size 65"
  "1|fifo.map: it is not a regular file|info fifo.map"
  "1|it is not a regular file|info /dev/zero"
  "1|folder.map: it is a folder, not a file|info folder.map"
  "1|Could not read the paint texture|paint-color m.map ff00ff00 9 9 --texture fifo.png"
)
for row in "${rows[@]}"; do
  IFS='|' read -r code message args <<<"$row"
  read -r -a words <<<"$args"
  set +e
  timeout 20 "$GLEBORA" --batch "${words[@]}" >out.txt 2>err.txt
  got=$?
  set -e
  [ "$got" -eq "$code" ] || fail "$args: exit code $got, not $code: $(cat err.txt)"
  grep -qF -- "$message" err.txt || fail "$args: no \"$message\" in: $(cat err.txt)"
done
sha1sum -c --quiet before.txt || fail "a refused command changed a map"
[ -c device.map ] || fail "the device was replaced"
ls | grep -Eq 'saving|small|x\.png|m_c\.map' && fail "a refused command left files: $(ls)"

# A name with a line break cannot be given through the table above.
"$GLEBORA" --batch new "$(printf 'line\nbreak.map')" --size 65 2>err.txt && fail "a name with a line break was saved"
grep -q "cannot be stored in a map file" err.txt || fail "line break: $(cat err.txt)"

# A layer picture that is a FIFO is skipped with a warning; the map loads.
rm m_l.png && mkfifo m_l.png
timeout 20 "$GLEBORA" --batch info m.map >/dev/null 2>err.txt || fail "a FIFO layer stopped the load: $(cat err.txt)"

# An editor that cannot write its settings file says so when it quits.
mkdir program && cp "$GLEBORA" program/ && cp -r "$build/Data" program/Data
mkdir program/Glebora.ini
(cd program && timeout 60 ./glebora --frames 2) >out.txt 2>&1 || { cat out.txt; fail "the editor did not exit cleanly"; }
grep -q "Could not write the settings file .*Glebora.ini: Is a directory" out.txt ||
  fail "no message for the unwritable settings file: $(cat out.txt)"
echo "names and special files: all checks passed"
