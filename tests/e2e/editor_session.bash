# Shared by the end-to-end scripts that drive the real editor with xdotool:
# a copy of the program folder, the editor started in it with its status
# texts on stdout, and helpers that wait for what the editor shows.
# Sourced, not run: "$1" of the script is the build folder.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
build="$(cd "$1" && pwd)"
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/status.txt" ] && sed 's/^/  status: /' "$work/status.txt" >&2
    [ -f "$work/stderr.txt" ] && sed 's/^/  stderr: /' "$work/stderr.txt" >&2
    exit 1
}

work="$(cd "$(mktemp -d)" && pwd -P)"
pid=""
wid=""
cleanup() {
    # A plain kill would ask to save a changed map and leave the editor
    # on the display for the next test.
    if [ -n "$pid" ]; then kill -9 "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
cp "$build/glebora" "$work/"
cp -r "$build/Data" "$work/Data"
mkdir -p "$work/Maps"

# start_editor ARGS...: runs the editor in $work; status texts go to
# $work/status.txt. Sets pid and wid. A script may set launcher to a
# command that runs the editor (it gets the program and its arguments).
launcher=()
start_editor() {
    local tries=2
    : >"$work/status.txt"
    (cd "$work" && exec ${launcher[@]+"${launcher[@]}"} ./glebora --print-status "$@" >>"$work/status.txt" \
        2>>"$work/stderr.txt") &
    pid=$!
    wid=""
    for _ in $(seq 1 300); do
        wid="$(xdotool search --onlyvisible --pid "$pid" --name '^[*]?Glebora 1\.05' 2>/dev/null | head -1 || true)"
        [ -n "$wid" ] && break
        if ! kill -0 "$pid" 2>/dev/null; then
            # The shared virtual display once refused a connection under
            # load; that is the test machine's fault, not the editor's.
            tries=$((tries - 1))
            grep -q "cannot open a window" "$work/stderr.txt" && [ "$tries" -gt 0 ] ||
                fail "glebora exited before its window appeared"
            sleep 1
            : >"$work/stderr.txt"
            (cd "$work" && exec ${launcher[@]+"${launcher[@]}"} ./glebora --print-status "$@" >>"$work/status.txt" \
                2>>"$work/stderr.txt") &
            pid=$!
        fi
        sleep 0.2
    done
    [ -n "$wid" ] || fail "no editor window"
    sleep 1
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
}

# wait_for_status TEXT: until a status line contains TEXT (30 s at most).
wait_for_status() {
    for _ in $(seq 1 150); do
        grep -qF -- "$1" "$work/status.txt" && return 0
        kill -0 "$pid" 2>/dev/null || fail "the editor quit while waiting for \"$1\""
        sleep 0.2
    done
    fail "no status text \"$1\""
}

# A modal box or dialog dims what lies behind it: pixel_dark X Y.
pixel_dark() {
    local level
    level="$(import -window "$wid" -crop "1x1+$1+$2" -format '%[fx:round(255*r)]' info: 2>/dev/null || echo 255)"
    [ "$level" -lt 128 ]
}
# The view's corner, outside any dialog.
corner_dark() { pixel_dark 4 60; }
# wait_until_dark X Y / wait_until_light X Y (30 s at most).
wait_until_dark() {
    for _ in $(seq 1 150); do pixel_dark "$1" "$2" && return 0; sleep 0.2; done
    fail "${3:-nothing came up over $1,$2}"
}
wait_until_light() {
    for _ in $(seq 1 150); do pixel_dark "$1" "$2" || return 0; sleep 0.2; done
    fail "${3:-$1,$2 stayed covered}"
}
wait_for_box() {
    for _ in $(seq 1 150); do corner_dark && return 0; sleep 0.2; done
    fail "${1:-no dialog appeared}"
}
wait_for_no_box() {
    for _ in $(seq 1 150); do corner_dark || return 0; sleep 0.2; done
    fail "${1:-the dialog did not close}"
}

# A key held across several frames, as a person presses it.
press() {
    xdotool keydown --clearmodifiers "$1"
    sleep 0.3
    xdotool keyup --clearmodifiers "$1"
}

type_text() { xdotool type --delay 60 -- "$1"; }

# wait_exit: waits (30 s at most) until the editor has quit; its exit code
# is then in exit_code.
exit_code=""
wait_exit() {
    for _ in $(seq 1 300); do
        if ! kill -0 "$pid" 2>/dev/null; then
            exit_code=0
            wait "$pid" || exit_code=$?
            pid=""
            return 0
        fi
        sleep 0.1
    done
    fail "the editor did not quit"
}

# shot NAME: a picture of the window under $SHOTS_DIR when that is set.
shot() {
    [ -n "${SHOTS_DIR:-}" ] && import -window "$wid" "$SHOTS_DIR/$1.png" 2>/dev/null || true
}

# chord KEY...: the keys pressed in order and let go in reverse, each held
# across frames, as the controller reads Ctrl still held when the Z
# release arrives.
chord() {
    xdotool keydown "$@"
    sleep 1
    for key in $(printf '%s\n' "$@" | tac); do
        xdotool keyup "$key"
        sleep 0.5
    done
}

# red_at X Y: the red level (0..255) of one pixel of the window, -1 when
# the window cannot be read.
red_at() { import -window "$wid" -crop "1x1+$1+$2" -format '%[fx:round(255*r)]' info: 2>/dev/null || echo -1; }
# rgb_at X Y: "R G B" of one pixel of the window.
rgb_at() {
    import -window "$wid" -crop "1x1+$1+$2" -format '%[fx:round(255*r)] %[fx:round(255*g)] %[fx:round(255*b)]' info: \
        2>/dev/null || echo "-1 -1 -1"
}

# save_map MAP: File > "Save" until MAP (a file under $work) is newer than
# before, waiting for the frame that shows the menu (its popup is light
# where the view is darker); a click the loaded machine loses is tried
# again.
save_map() {
    local map="$1" mark="$work/.before-save"
    touch "$mark"
    sleep 1
    for _ in 1 2 3; do
        xdotool mousemove --window "$wid" 25 10 click 1
        for _ in $(seq 1 50); do [ "$(red_at 90 40)" -gt 235 ] && break; sleep 0.3; done
        xdotool mousemove --window "$wid" 25 69
        sleep 1
        xdotool mousedown 1
        sleep 0.3
        xdotool mouseup 1
        # Moved away only after a frame has seen the release over the item.
        sleep 0.8
        xdotool mousemove --window "$wid" 300 300
        for _ in $(seq 1 100); do
            if [ -n "$(find "$map" -newer "$mark" 2>/dev/null)" ]; then
                sleep 1 # every file of the save renamed into place
                return 0
            fi
            sleep 0.2
        done
        # A menu still open closes with a click on its title.
        if [ "$(red_at 90 40)" -gt 235 ]; then xdotool mousemove --window "$wid" 25 10 click 1; fi
        sleep 1
    done
    fail "the map was not saved"
}

# drag Y X0 STEP X1: the left button held from X0 to X1 along row Y of the
# window, a few frames per step, as a hand drags a brush.
drag() {
    xdotool mousemove --window "$wid" "$2" "$1"
    sleep 0.5
    xdotool mousedown 1
    for x in $(seq "$2" "$3" "$4"); do
        xdotool mousemove --window "$wid" "$x" "$1"
        sleep 0.06
    done
    xdotool mouseup 1
}

# wait_for_strokes LOG N: until the stroke log holds N finished strokes.
# The release of a terraform stroke relights its ground with shadows
# (slow in sanitizer builds); the log's end line follows it.
wait_for_strokes() {
    for _ in $(seq 1 300); do
        [ "$(grep -c '^# end' "$1" 2>/dev/null || true)" -ge "$2" ] && return 0
        sleep 0.2
    done
    fail "no stroke was made (log: $(head -c 300 "$1" 2>/dev/null))"
}
