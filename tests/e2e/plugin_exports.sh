#!/usr/bin/env bash
# The program itself (not only the test binary) exports what plug-ins bind:
# the probe plug-in, preloaded with every symbol bound at once, must not
# stop the program from starting.
set -euo pipefail
BUILD="$1"
PROBE="$BUILD/tests/libplugin_probe.so"
[ -f "$PROBE" ] || { echo "FAIL: $PROBE was not built" >&2; exit 1; }
# A sanitizer runtime wants to be first in the library list; the probe is
# not ours to reorder.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0:detect_leaks=0"
out="$(LD_BIND_NOW=1 LD_PRELOAD="$PROBE" "$BUILD/glebora" --batch info /nonexistent/none.map 2>&1 || true)"
if grep -q "symbol lookup error" <<<"$out"; then
  echo "FAIL: the program does not export a plug-in symbol: $out" >&2
  exit 1
fi
grep -q "Could not open the map file" <<<"$out" || { echo "FAIL: the program did not run: $out" >&2; exit 1; }
echo "plug-in exports: the program binds the probe"
