#!/bin/bash
# The camera's live view in a real window, on a private Xvfb display: how many frames a
# second reach the screen, how long each takes from the moment the camera took it until the
# window has shown it, and the CPU that kavin uses with the camera on and off. The camera is
# GStreamer's moving test pattern, live at 30 frames a second, 640 x 480. When each frame
# was taken and handed to the window comes from the camera card's trace (--trace=camera),
# when the window showed it from the frame log (--frame-log): a frame is on the screen with
# the first frame that the window's thread took after it was handed over. The CPU is
# measured in a run of its own without the trace, which watches every port access while it
# is on (and so adds to the times of the 16 greys, whose drawing writes the most to the
# VGA's ports).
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
# of its main thread alone (the program and the emulated PC, which also turns the screen
# into the window's pixels; the others are the window's, the renderer's and GStreamer's).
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

start --trace=camera --frame-log="$work/frames.txt"
live
begin=$(awk '{ print $1 }' "$work/frames.txt" | tail -n1)
sleep "$seconds"
end=$(awk '{ print $1 }' "$work/frames.txt" | tail -n1)
stop
# The frames shown in the seconds measured, and for each camera frame handed over then the
# time from its taking to the end of the window's first showing after it, in ms.
awk -v begin="$begin" -v end="$end" '
    FNR == NR { if ($1 > begin && $1 <= end) { took[++n] = $1 - $3; shown[n] = $1 } next }
    /handed to the screen/ {
        taken = $(NF - 1); handed = taken + 1000 * $(NF - 8)
        if (handed <= begin || handed > end) next
        while (i < n && took[i + 1] < handed) i++
        if (i < n) print (shown[i + 1] - taken) / 1000
    }
    END { print n > "/dev/stderr" }' "$work/frames.txt" "$work/trace.txt" 2>"$work/shown.txt" |
    sort -n >"$work/latencies.txt"
latencies=$(cat "$work/latencies.txt")
count=$(grep -c . "$work/latencies.txt" || true)
shown=$(cat "$work/shown.txt")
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
printf 'camera live (keys: %s): %.1f frames a second on the screen, %.1f of them camera frames, over %s s\n' \
    "${keys[*]:-none}" "$(awk -v n="$shown" -v s="$seconds" 'BEGIN {print n / s}')" \
    "$(awk -v n="$count" -v s="$seconds" 'BEGIN {print n / s}')" "$seconds"
printf 'taken to shown in the window: median %s ms, 95th percentile %s ms, longest %s ms\n' \
    "$(pick $(( (count + 1) / 2 )))" "$(pick $(( (count * 95 + 99) / 100 )))" "$(pick "$count")"
printf 'CPU of kavin in %% of a core: %s before F7, %s live, %s after F7 again\n' "$off" "$on" "$after"
