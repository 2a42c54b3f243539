#!/usr/bin/env bash
# Mistakes on the command line: each row is the exit code, a part of the
# message (a fixed string) and the arguments. Every mistake also shows a
# usage line, and no mistake touches the map.
set -euo pipefail
BUILD="$1"
GLEBORA="$BUILD/glebora"
WORK="$(cd "$(mktemp -d)" && pwd -P)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
fail() { echo "FAIL: $*" >&2; exit 1; }

"$GLEBORA" --batch new m.map --size 65
md5sum m* > before.txt

rows=(
  "2|Glebora does not know the option --bogus.|--bogus"
  "2|The option --frames is given twice.|--frames 2 --frames 3"
  "2|The option --frames needs a value: --frames N.|--frames"
  "2|The option --frames must be a whole number from 1 to 100000000, not \"0\".|--frames 0"
  "2|The option --command takes a menu command id from 1 to 65535, not 70000.|--command 70000"
  "2|Glebora takes at most one map ([MAP]); \"b.map\" is one word too many.|m.map b.map"
  "2|The option --batch must come first and alone: glebora --batch COMMAND ...|--frames 2 --batch info m.map"
  "2|The option --version must come first and alone: glebora --version|--version --frames 2"
  "2|Which batch command? None was given.|--batch"
  "2|Unknown batch command \"frobnicate\".|--batch frobnicate m.map"
  "2|The info command needs one map: MAP.|--batch info"
  "2|The info command takes one map (MAP); \"extra\" is one word too many.|--batch info m.map extra"
  "2|The lightmap command does not know the option --shadows.|--batch lightmap m.map --shadows 2"
  "2|The option --no-shadows takes no value.|--batch lightmap m.map --no-shadows=1"
  "2|The option --no-shadows is given twice.|--batch lightmap m.map --no-shadows --no-shadows"
  "2|The option --radius needs a value: --radius R.|--batch brush m.map raise 3 3 --radius"
  "2|The option --radius needs a value: --radius R.|--batch brush m.map raise 3 3 --radius --amount 2"
  "2|The option --radius is given twice.|--batch brush m.map raise 3 3 --radius 2 --radius 3"
  "2|The option --radius must be a number, not \"abc\".|--batch brush m.map raise 3 3 --radius abc"
  "2|The option --radius must be a number, not \"abc\".|--batch brush m.map raise 3 3 --radius=abc"
  "2|The option --to needs 2 values: --to X2 Z2.|--batch brush m.map push 3 3 --to 4"
  "2|The option --to takes 2 values: --to X2 Z2.|--batch brush m.map push 3 3 --to=4"
  "2|Unknown tool \"sculpt\"|--batch brush m.map sculpt 3 3"
  "2|Ramp needs exactly one --to X2 Z2.|--batch brush m.map ramp 3 3"
  "2|The option --to is for push and ramp only.|--batch brush m.map raise 3 3 --to 4 4"
  "2|The brush command needs a map, a tool and a point: MAP TOOL X Z.|--batch brush m.map raise 3"
  "2|X must be a number, not \"three\".|--batch brush m.map raise three 3"
  "2|The option --times must be between 1 and 100000.|--batch brush m.map raise 3 3 --times 0"
  "2|The option --slopes takes four 0 or 1 digits|--batch paint-detail m.map 1 3 3 --slopes 2"
  "2|The paint-detail command does not know the option --texture.|--batch paint-detail m.map 1 3 3 --texture t.png"
  "2|The colour must be eight hexadecimal digits AARRGGBB, not \"12345\".|--batch paint-color m.map 12345 3 3"
  "2|The option --details must be 4 or 8.|--batch new n.map --details 5"
  "1|The point 300 3 is outside the map (0 to 64).|--batch brush m.map raise 300 3"
  "1|SLOT must be 1 to 4 on this map, not 9.|--batch paint-detail m.map 9 3 3"
  "1|Could not open the map file|--batch info missing.map"
  "1|The map $WORK/m.map already exists; give --force to replace it.|--batch new m.map --size 65"
  "1|Will not export into $WORK/m_l.png: it is a picture of the map $WORK/m.map.|--batch export-heightmap m.map m_l.png"
  "2|The option --force is given twice.|--batch new m.map --force --force"
)
for row in "${rows[@]}"; do
  IFS='|' read -r code message args <<<"$row"
  read -r -a words <<<"$args"
  set +e
  "$GLEBORA" "${words[@]}" >out.txt 2>err.txt
  got=$?
  set -e
  [ "$got" -eq "$code" ] || fail "glebora $args: exit code $got, not $code: $(cat err.txt)"
  grep -qF -- "$message" err.txt || fail "glebora $args: no \"$message\" in: $(cat err.txt)"
  [ -s out.txt ] && fail "glebora $args: wrote to stdout: $(cat out.txt)"
  if [ "$code" -eq 2 ]; then grep -q "^usage: glebora" err.txt || fail "glebora $args: no usage: $(cat err.txt)"; fi
done
md5sum m* | cmp -s - before.txt || fail "a refused command changed the map files"

# Asking for help or the version is no mistake.
"$GLEBORA" --help >help.txt || fail "--help failed"
for command in new info import-heightmap export-heightmap brush paint-detail paint-color lightmap; do
  grep -q "^  $command " help.txt || fail "--help does not show $command"
done
"$GLEBORA" --batch --help | cmp -s - <(sed -n '/^usage: glebora --batch/,$p' help.txt) ||
  fail "--batch --help differs from the batch part of --help"
"$GLEBORA" --batch brush --help | grep -q "^usage: glebora --batch brush MAP TOOL X Z" || fail "brush --help"
[ "$("$GLEBORA" --version)" = "Glebora 1.05" ] || fail "--version: $("$GLEBORA" --version)"
echo "command line errors: all checks passed"
