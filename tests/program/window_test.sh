#!/bin/bash
# The window on an X server of its own (Xvfb): a key typed into it ends the program with
# 0, and so does SIGTERM, as a confirmed quit does.
# Arguments: <kavin executable> <program directory> <source directory>
set -u
program_dir=$2

fail() { echo "FAIL: $*" >&2; exit 1; }
command -v Xvfb >/dev/null || fail "Xvfb is missing (Debian package xvfb)"
command -v xdotool >/dev/null || fail "xdotool is missing (Debian package xdotool)"

work=$(mktemp -d)
xvfb_pid=
kavin_pid=
cleanup() {
    [ -n "$kavin_pid" ] && kill -KILL "$kavin_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cp -r "$program_dir" "$work/kavin" || fail "cannot copy the program directory"

# Xvfb picks a free display and names it on descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
export SDL_AUDIODRIVER=dummy

start_kavin() {
    (cd "$work/kavin" && exec ./kavin --video=window --speech=none) 2>"$work/stderr" &
    kavin_pid=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^KAVIN$' | head -n1)
    [ -n "$window" ] || fail "no KAVIN window appeared: $(cat "$work/stderr")"
}

# Waits at most 20 seconds for kavin to end; gives its status.
wait_for_end() {
    for _ in $(seq 200); do
        kill -0 "$kavin_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$kavin_pid" 2>/dev/null && fail "kavin did not end: $1"
    wait "$kavin_pid"
    status=$?
    kavin_pid=
}

start_kavin
xdotool windowfocus --sync "$window"
# Esc, and "a" to answer the question whether to quit.
xdotool key --clearmodifiers Escape
xdotool key --clearmodifiers a 2>/dev/null
wait_for_end "after a key"
[ "$status" = 0 ] || fail "after a key kavin ended with $status: $(cat "$work/stderr")"

start_kavin
kill -TERM "$kavin_pid"
wait_for_end "after SIGTERM"
[ "$status" = 0 ] || fail "after SIGTERM kavin ended with $status: $(cat "$work/stderr")"

echo "window: ok"
