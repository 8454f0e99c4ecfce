#!/bin/bash
# The camera's live view in a real window, on a private Xvfb display: how many frames a
# second reach the screen, how long each takes from the moment the camera took it to the
# window's presentation, and the CPU that kavin uses with the camera on and off. The
# camera is GStreamer's moving test pattern, live at 30 frames a second. The frames and
# their times come from the camera card's trace (--trace=camera), which tells when each
# frame reached the screen and how long after it was taken; the CPU is measured in a run
# of its own without the trace, which watches every port access while it is on (and so
# adds to the times of the 16 greys, whose drawing writes the most to the VGA's ports).
# Usage: bench/camera_window.sh [PROGRAM-DIRECTORY] [SECONDS] [KEY...]
# The KEYs (xdotool's names: 4 for magnification 4, g for the greys) are pressed once the
# live view is on.
set -eu
program_dir=${1:-build/kavin}
seconds=${2:-10}
shift $(( $# < 2 ? $# : 2 ))
keys=("$@")
for tool in Xvfb xdotool; do
    command -v $tool >/dev/null || { echo "$tool is missing (apt-get install xvfb xdotool)" >&2; exit 2; }
done

work=$(mktemp -d)
cp -r "$program_dir" "$work/kavin"
LC_ALL=C sed -i -E 's/^(manu.l)=ano/\1=ne/' "$work/kavin/kavin.cfg"
# Each run starts from these settings: a run that switched the greys on keeps them.
cp "$work/kavin/kavin.cfg" "$work/kavin.cfg"
display=:$((600 + RANDOM % 300))
Xvfb $display -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
pid=
cleanup() {
    [ -n "$pid" ] && kill $pid 2>/dev/null
    kill $xvfb 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
sleep 1
camera="gst:videotestsrc is-live=true pattern=ball,width=640,height=480,fps=30"

# Starts kavin in the window with the options given, its standard error in trace.txt.
start() {
    cp "$work/kavin.cfg" "$work/kavin/kavin.cfg"
    (cd "$work/kavin" && DISPLAY=$display exec ./kavin --speech=none --camera="$camera" "$@") 2>"$work/trace.txt" &
    pid=$!
    sleep 3
    kill -0 $pid 2>/dev/null || { echo "kavin did not start" >&2; exit 1; }
}
live() {
    DISPLAY=$display xdotool key F7
    sleep 2
    for key in "${keys[@]}"; do DISPLAY=$display xdotool key "$key"; sleep 1; done
}
stop() {
    kill -TERM $pid
    wait $pid || true
    pid=
}

# Percent of one core that kavin uses over $1 seconds, all its threads together, then that
# of its main thread alone (the program, the emulated PC and the window's side of
# presenting; the others are GStreamer's and the renderer's).
cpu() {
    local before after main_before main_after
    before=$(awk '{print $14+$15}' /proc/$pid/stat)
    main_before=$(awk '{print $14+$15}' /proc/$pid/task/$pid/stat)
    sleep "$1"
    after=$(awk '{print $14+$15}' /proc/$pid/stat)
    main_after=$(awk '{print $14+$15}' /proc/$pid/task/$pid/stat)
    awk -v t="$((after - before))" -v m="$((main_after - main_before))" -v hz="$(getconf CLK_TCK)" -v s="$1" \
        'BEGIN {printf "%.1f (main thread %.1f)", 100 * t / hz / s, 100 * m / hz / s}'
}

start --trace=camera
live
first=$(grep -c 'on the screen' "$work/trace.txt" || true)
sleep "$seconds"
last=$(grep -c 'on the screen' "$work/trace.txt" || true)
stop
latencies=$(grep 'on the screen' "$work/trace.txt" | sed -n "$((first + 1)),${last}p" |
    sed -E 's/.* ([0-9.]+) ms after.*/\1/' | sort -n)
count=$(printf '%s\n' "$latencies" | grep -c . || true)
[ "$count" -gt 0 ] || { echo "no frame reached the screen" >&2; exit 1; }

start
off=$(cpu 5)
live
on=$(cpu "$seconds")
DISPLAY=$display xdotool key F7
sleep 2
after=$(cpu 5)
stop

pick() { printf '%s\n' "$latencies" | sed -n "$1p"; }
printf 'camera live (keys: %s): %.1f frames a second on the screen over %s s\n' "${keys[*]:-none}" \
    "$(awk -v n="$count" -v s="$seconds" 'BEGIN {print n / s}')" "$seconds"
printf 'taken to on the screen: median %s ms, 95th percentile %s ms, longest %s ms\n' \
    "$(pick $(( (count + 1) / 2 )))" "$(pick $(( (count * 95 + 99) / 100 )))" "$(pick "$count")"
printf 'CPU of kavin in %% of a core: %s before F7, %s live, %s after F7 again\n' "$off" "$on" "$after"
