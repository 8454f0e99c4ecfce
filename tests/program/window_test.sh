#!/bin/bash
# The window on an X server of its own (Xvfb): the waiting program costs next to no CPU,
# also after a held key, a change of focus and mouse motion; a key typed into it ends the
# program with 0, and so does SIGTERM, as a confirmed quit does. A scale too large for the
# screen is brought down to one that fits, and kavin says so; a screen mode as large as
# the monitor gets a window shrunk to fit it. Only kavin itself speaks
# on the terminal, also on a machine without sound, and without a display it says so in
# one line.
# Arguments: <kavin executable> <program directory> <source directory>
set -u
program_dir=$2

fail() { echo "FAIL: $*" >&2; exit 1; }
command -v Xvfb >/dev/null || fail "Xvfb is missing (Debian package xvfb)"
command -v xdotool >/dev/null || fail "xdotool is missing (Debian package xdotool)"

work=$(mktemp -d)
xvfb_pid=
kavin_pid=
other_pid=
cleanup() {
    [ -n "$kavin_pid" ] && kill -KILL "$kavin_pid" 2>/dev/null
    [ -n "$other_pid" ] && kill -KILL "$other_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cp -r "$program_dir" "$work/kavin" || fail "cannot copy the program directory"
cp "$program_dir/../shipped/kavin.cfg" "$work/kavin/kavin.cfg" 2>/dev/null || true
# Not a first run: no notice about the manual stands between the keys and the end. The
# standard screen, which the scale checks below are about; the shipped kavin.cfg asks
# for the largest the monitor shows, which is checked at the end.
LC_ALL=C sed -i -E -e 's/^(manu.l)=ano/\1=ne/' -e 's/^(rozli.en.)=[^\r]*/\1=640x480/' "$work/kavin/kavin.cfg"

# Xvfb picks a free display and names it on descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"

# Both window searches need --all: without it xdotool gives a window that matches any one
# of the conditions, the first KAVIN window for the second program too.
start_kavin() {
    (cd "$work/kavin" && exec ./kavin --video=window "$@") 2>"$work/stderr" &
    kavin_pid=$!
    window=$(timeout 20 xdotool search --all --sync --onlyvisible --pid "$kavin_pid" --name '^KAVIN$' | head -n1)
    [ -n "$window" ] || fail "no KAVIN window appeared: $(cat "$work/stderr")"
}

# The sound library and the speech engine keep their complaints to themselves; a missing
# sound device is told once, by kavin.
expect_quiet() {
    if grep -q -e '^ALSA lib' -e '^error:' -e 'XDG_RUNTIME_DIR' "$work/stderr"; then
        fail "$1: libraries spoke on the terminal: $(cat "$work/stderr")"
    fi
    [ "$(grep -c 'sound device' "$work/stderr")" -le 1 ] || fail "$1: the missing sound was told more than once"
    if grep -q 'sound device' "$work/stderr" && ! grep -q '^kavin: no sound device' "$work/stderr"; then
        fail "$1: the missing sound was not told as kavin's: $(cat "$work/stderr")"
    fi
}

# The CPU time kavin has used (user and system, every thread), in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$kavin_pid/stat"; }

# A second after what $1 names, the waiting program must use under 1 % of one core,
# measured over three seconds.
expect_idle() {
    sleep 1
    kill -0 "$kavin_pid" 2>/dev/null || fail "kavin ended after $1: $(cat "$work/stderr")"
    local before after ticks_per_second
    ticks_per_second=$(getconf CLK_TCK)
    before=$(cpu_ticks)
    sleep 3
    after=$(cpu_ticks)
    [ $(( (after - before) * 100 )) -lt $(( 3 * ticks_per_second )) ] ||
        fail "after $1 the waiting kavin used $(( after - before )) clock ticks in 3 seconds, 1 % of a core or more"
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
expect_idle "the start"

# A key held down that the PC keyboard does not have: the window system repeats it, the
# program never sees it.
xdotool keydown Menu
sleep 1.5
xdotool keyup Menu
expect_idle "a held key"

# The focus goes to another window and comes back; the mouse is captured again.
(cd "$work/kavin" && exec ./kavin --video=window --speech=none) 2>/dev/null &
other_pid=$!
other=$(timeout 20 xdotool search --all --sync --onlyvisible --pid "$other_pid" --name '^KAVIN$' | head -n1)
[ -n "$other" ] || fail "no second KAVIN window appeared"
xdotool windowfocus --sync "$other"
sleep 0.5
kill -TERM "$other_pid"
wait "$other_pid"
other_pid=
xdotool windowfocus --sync "$window"
expect_idle "a change of focus"

xdotool mousemove --window "$window" 100 100 mousemove_relative 5 3 mousemove_relative -- -7 2
expect_idle "mouse motion"

# Esc, and "a" to answer the question whether to quit.
xdotool key --clearmodifiers Escape
xdotool key --clearmodifiers a 2>/dev/null
wait_for_end "after a key"
[ "$status" = 0 ] || fail "after a key kavin ended with $status: $(cat "$work/stderr")"
expect_quiet "a run ended by a key"

start_kavin
kill -TERM "$kavin_pid"
wait_for_end "after SIGTERM"
[ "$status" = 0 ] || fail "after SIGTERM kavin ended with $status: $(cat "$work/stderr")"
expect_quiet "a run ended by SIGTERM"

# The screen of this X server is 1280 x 1024: scale 2 is the largest that fits.
start_kavin --scale=16
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1280 ] && [ $((Y + HEIGHT)) -le 1024 ] ||
    fail "with --scale=16 the window is ${WIDTH} x ${HEIGHT} at ${X},${Y}, beyond the screen"
[ "$WIDTH" -ge 1280 ] && [ "$HEIGHT" -ge 960 ] ||
    fail "with --scale=16 the window is ${WIDTH} x ${HEIGHT}, not at the largest scale that fits"
kill -TERM "$kavin_pid"
wait_for_end "after SIGTERM"
# Read only once kavin has ended: the note may follow the window's appearance.
[ "$(grep -c '^kavin: --scale=16 does not fit the screen' "$work/stderr")" = 1 ] ||
    fail "the scale that did not fit was not told once: $(cat "$work/stderr")"

# The largest screen of this monitor is 1280 x 1024, which a window with a title bar can
# only show shrunk: once the program has set its mode, the window takes the most of the
# screen that keeps the picture's shape.
LC_ALL=C sed -i -E 's/^(rozli.en.)=[^\r]*/\1=nejvy\xa8\xa8\xa1/' "$work/kavin/kavin.cfg"
start_kavin
for _ in $(seq 50); do
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$WIDTH" -gt 640 ] && break
    sleep 0.1
done
[ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1280 ] && [ $((Y + HEIGHT)) -le 1024 ] ||
    fail "the largest screen's window is ${WIDTH} x ${HEIGHT} at ${X},${Y}, beyond the screen"
[ "$WIDTH" -ge 1100 ] && [ $((WIDTH * 1024)) -le $(((HEIGHT + 2) * 1280)) ] && [ $((WIDTH * 1024)) -ge $(((HEIGHT - 2) * 1280)) ] ||
    fail "the largest screen's window is ${WIDTH} x ${HEIGHT}, not most of the screen in the picture's shape"
kill -TERM "$kavin_pid"
wait_for_end "after SIGTERM"
[ "$status" = 0 ] || fail "the largest screen's run ended with $status: $(cat "$work/stderr")"

(cd "$work/kavin" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR ./kavin) 2>"$work/stderr"
status=$?
[ "$status" = 3 ] || fail "without a display kavin ended with $status, not 3"
[ "$(wc -l < "$work/stderr")" = 1 ] && grep -q '^kavin: cannot open a window: no display' "$work/stderr" ||
    fail "without a display kavin did not say so in one line: $(cat "$work/stderr")"

echo "window: ok"
