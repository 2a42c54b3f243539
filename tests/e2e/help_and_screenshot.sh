#!/usr/bin/env bash
# Help > "Manual" and the web page item hand local pages of the program
# folder to the desktop's opener; Utility > "Screenshot" writes numbered
# pictures of the view into Screenshots/ and never replaces one.
set -euo pipefail
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
build="$(cd "$1" && pwd)"
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1600x1000x24" bash "$0" "$@"; fi
fail() { echo "FAIL: $*" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$build/glebora" "$work/"
cp -r "$build/Data" "$build/Help" "$work/"
mkdir -p "$work/Screenshots" "$work/bin"
echo keep > "$work/Screenshots/screenshot7.png"
cat > "$work/bin/xdg-open" <<SCRIPT
#!/bin/sh
echo "\$1" >> "$work/opened.txt"
SCRIPT
chmod +x "$work/bin/xdg-open"

# 40025 Manual, 40026 the web page, 40016 Screenshot twice.
(cd "$work" && PATH="$work/bin:$PATH" timeout 60 ./glebora --frames 30 --command 40025 --command 40026 \
    --command 40016 --command 40016)

for _ in $(seq 1 50); do [ "$(wc -l < "$work/opened.txt" 2>/dev/null || echo 0)" -ge 2 ] && break; sleep 0.1; done
grep -qx "file://$work/Help/Manual.html" "$work/opened.txt" || fail "Manual did not open $work/Help/Manual.html: $(cat "$work/opened.txt" 2>/dev/null)"
grep -qx "file://$work/Help/Glebora.html" "$work/opened.txt" || fail "the web page item did not open Help/Glebora.html"
[ -s "$work/Help/Manual.html" ] && [ -s "$work/Help/Glebora.html" ] || fail "the help pages are not in the program folder"

[ "$(cat "$work/Screenshots/screenshot7.png")" = keep ] || fail "an earlier screenshot was replaced"
for n in 8 9; do
    shot="$work/Screenshots/screenshot$n.png"
    [ -f "$shot" ] || fail "no screenshot$n.png (found: $(ls "$work/Screenshots"))"
    [ "$(identify -format '%wx%h' "$shot")" = "640x480" ] || fail "screenshot$n.png is not the 640 x 480 view"
done
[ ! -e "$work/Screenshots/screenshot10.png" ] || fail "one screenshot too many"
echo "help and screenshot: ok"
