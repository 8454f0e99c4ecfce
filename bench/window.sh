#!/bin/bash
# kavin in a real window on an X server of its own (Xvfb, software rendering, as in many
# virtual machines), with the figures a reader feels:
#  - the start: from the command to the first frame, beside the least an SDL program does
#    (a window and one frame: bench/window/first_frame.cpp), with OpenGL as SDL chooses
#    and with SDL's software renderer;
#  - the glide: the time between the frames while the reading mode glides over the letter
#    (DOPIS.BMP opened through "Načíst soubor Windows", Shift+grey *), from --frame-log,
#    and whether any refresh showed nothing new, also pinned to one core;
#  - key to screen: BM_WindowArrowKeyToFrame (bench/window_bench.cpp).
# Runs in a fresh copy of the program directory, not at its first run.
# Usage: bench/window.sh [BUILD-DIRECTORY] [RUNS]
set -eu
build=${1:-build}
runs=${2:-15}
command -v Xvfb >/dev/null || { echo "Xvfb is missing (Debian package xvfb)" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=
kavin_pid=
cleanup() {
    [ -n "$kavin_pid" ] && kill -KILL "$kavin_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cp -r "$build/kavin" "$work/kavin"
LC_ALL=C sed -i -E 's/^(manu.l)=ano/\1=ne/' "$work/kavin/kavin.cfg"

# Xvfb picks a free display and names it on descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

echo "The start, from the command to the first frame:"
timer=$(realpath "$build/window_start_timer")
minimal=$(realpath "$build/sdl_first_frame")
(cd "$work/kavin" && "$timer" "$runs" "kavin" ./kavin)
"$timer" "$runs" "SDL, a window and one frame" "$minimal"
SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 \
    "$timer" "$runs" "the same, SDL's software renderer" "$minimal"

# The frames of the longest stretch less than 40 ms apart (the glide), without its first
# and last three: the time between them, how many of them did not follow in the very next
# refresh, and the frames a second.
glide_figures() {
    # The glide's stretch: a line "FRAMES GAPS SECONDS", then the intervals in ms.
    awk '
        { t[NR] = $1; r[NR] = $2 }
        END {
            best = 0; from = 1
            for (i = 2; i <= NR + 1; i++) {
                if (i <= NR && t[i] - t[i - 1] < 40000) continue
                if (i - from > best) { best = i - from; first = from }
                from = i
            }
            lo = first + 3; hi = first + best - 4
            gaps = 0
            for (i = lo + 1; i <= hi; i++) if (r[i] - r[i - 1] != 1) gaps++
            print hi - lo, gaps, (t[hi] - t[lo]) / 1e6
            for (i = lo + 1; i <= hi; i++) print (t[i] - t[i - 1]) / 1000
        }' "$1" > "$work/glide.txt"
    read -r frames gaps seconds < "$work/glide.txt"
    [ "$frames" -ge 10 ] || { echo "  no glide was seen"; return 1; }
    tail -n +2 "$work/glide.txt" | sort -n > "$work/sorted.txt"
    median=$(sed -n "$((frames / 2 + 1))p" "$work/sorted.txt")
    p99=$(sed -n "$((frames * 99 / 100 + 1))p" "$work/sorted.txt")
    longest=$(tail -n1 "$work/sorted.txt")
    awk -v n="$frames" -v m="$median" -v p="$p99" -v l="$longest" -v s="$seconds" -v g="$gaps" 'BEGIN {
        printf "  %d frames, median %.2f ms, 99 %% under %.2f ms, longest %.2f ms, %.2f a second, %d not in the next refresh\n",
            n, m, p, l, n / s, g }'
}

cat > "$work/glide.keys" <<'KEYS'
wait 1
key Space
key Down
key Down
key Down
key Down
key Down
key Down
key Enter
key Down
key Enter
wait 3
key Shift+Grey*
wait 12
key Esc
KEYS
glide() {
    (cd "$work/kavin" && exec "$@" ./kavin --speech=none --keys="$work/glide.keys" --frame-log="$work/frames.txt") \
        >/dev/null 2>&1 &
    kavin_pid=$!
    sleep 18
    kill -TERM "$kavin_pid"
    wait "$kavin_pid" || true
    kavin_pid=
    glide_figures "$work/frames.txt"
}
echo "The glide over the letter:"
glide env
if command -v taskset >/dev/null; then
    echo "The glide over the letter, pinned to one core:"
    glide taskset -c 0
fi

echo "Key to screen:"
"$build/kavin_bench" --benchmark_filter=BM_WindowArrowKeyToFrame
