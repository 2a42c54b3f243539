#!/usr/bin/env bash
# Files the program cannot use or cannot write are never lost:
# - a layer picture that does not load (damaged, wrong size, wrong pixel
#   format, size key missing) is left byte-identical by the next save unless
#   that layer was painted, and then is kept as NAME.unreadable.png;
# - a save or export that fails (here a file-size limit stands in for a
#   full disk) leaves the old files byte-identical and says why;
# - a replaced file keeps its permission bits.
set -euo pipefail
BUILD="$1"
GLEBORA="$BUILD/glebora"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

fail() { echo "FAIL: $*" >&2; exit 1; }
fresh() { rm -rf map && mkdir map && cp base/* map/; }

mkdir base
(cd base && "$GLEBORA" --batch new m.map --size 65 --colormap 128 --detailmap 128 --lightmap 128 --details 8)

# name | how the file is spoiled | the command that follows | file kept as is | copy expected | message
rows=(
  "damaged colour map|truncate -s -1 m_c.png|paint-detail m.map 2 10 10|m_c.png||m_c.png cannot be read"
  "wrong size|convert -size 64x64 xc:red m_c.png|brush m.map raise 10 10|m_c.png||64 x 64 pixels"
  "wrong pixel format|convert m_d.png -alpha off -type TrueColor PNG24:m_d.png|paint-color m.map ff00ff00 9 9|m_d.png||bytes per pixel"
  "size key missing|sed -i /^colorMapSize/d m.map|paint-detail m.map 2 10 10|m_c.png||has no colorMapSize"
  "second mask damaged|truncate -s -1 m_dd.png|paint-color m.map ff00ff00 9 9|m_dd.png||m_dd.png cannot be read"
  "painted colour map|truncate -s -1 m_c.png|paint-color m.map ff00ff00 9 9||m_c|kept as"
  "relit lightmap|truncate -s -1 m_l.png|brush m.map raise 30 30 --radius 10 --amount 20||m_l|kept as"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name spoil command kept copied message <<<"$row"
  fresh
  (cd map && eval "$spoil")
  [ -n "$kept" ] && cp "map/$kept" spoiled.png
  [ -n "$copied" ] && cp "map/$copied.png" spoiled.png
  read -r -a words <<<"$command"
  (cd map && "$GLEBORA" --batch "${words[@]}") 2>err.txt || fail "$name: the command failed: $(cat err.txt)"
  grep -qF -- "$message" err.txt || fail "$name: no \"$message\" in: $(cat err.txt)"
  if [ -n "$kept" ]; then cmp -s spoiled.png "map/$kept" || fail "$name: $kept was overwritten"; fi
  if [ -n "$copied" ]; then
    cmp -s spoiled.png "map/$copied.unreadable.png" || fail "$name: no byte-identical $copied.unreadable.png"
    pngcheck -q "map/$copied.png" >/dev/null || fail "$name: the painted layer was not written"
    # The next save has nothing left to keep.
    (cd map && "$GLEBORA" --batch paint-detail m.map 2 10 10) 2>err.txt
    grep -q "kept\|cannot be read" err.txt && fail "$name: still warns after the layer was saved: $(cat err.txt)"
  fi
  ls map | grep -Eq 'saving|\.commit' && fail "$name: temporary files left behind"
done

# Failed writes: a file-size limit makes every large write fail with EFBIG.
fresh
(cd map && "$GLEBORA" --batch export-heightmap m.map ../out.obj && "$GLEBORA" --batch export-heightmap m.map ../out.png)
chmod 640 out.png
cp out.obj old.obj
sha1sum map/* > before.txt
limited() { (trap '' XFSZ; ulimit -f 1; "$@"); }
limited "$GLEBORA" --batch brush map/m.map raise 10 10 2>err.txt && fail "a save over the size limit succeeded"
grep -q "File too large; the map was not saved" err.txt || fail "the save failure has no reason: $(cat err.txt)"
sha1sum -c --quiet before.txt || fail "a failed save changed the map"
limited "$GLEBORA" --batch export-heightmap map/m.map out.obj 2>err.txt && fail "an export over the size limit succeeded"
grep -q "out.obj: File too large" err.txt || fail "the export failure has no reason: $(cat err.txt)"
cmp -s old.obj out.obj || fail "a failed export changed the old OBJ"
"$GLEBORA" --batch export-heightmap map/m.map nowhere/out.png 2>err.txt && fail "an export into a missing folder succeeded"
grep -q "No such file or directory" err.txt || fail "no reason for the missing folder: $(cat err.txt)"
"$GLEBORA" --batch brush map/m.map raise 10 10
"$GLEBORA" --batch export-heightmap map/m.map out.png
[ "$(stat -c %a out.png)" = 640 ] || fail "the export changed the permissions to $(stat -c %a out.png)"
chmod 600 map/m_c.png
"$GLEBORA" --batch paint-color map/m.map ff00ff00 9 9
[ "$(stat -c %a map/m_c.png)" = 600 ] || fail "the save changed the permissions to $(stat -c %a map/m_c.png)"
ls . map | grep -Eq 'saving|\.commit' && fail "temporary files left behind"
echo "layer fallbacks and failed writes: all checks passed"
