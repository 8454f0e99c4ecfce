#!/bin/bash
# How a session in a window ends when nobody quits it: SIGHUP (the terminal closed) and the
# X server going away under the window end it as a confirmed quit does, with status 0, the
# settings written back and the history files deleted. A kavin.cfg that cannot be written
# at the end is told on the screen, which then waits for a key, and a signal in that wait
# still ends the program with 0. Speech alone without a synthesizer shows its reasons in
# the window as headless, and ends with 255 after a key and after SIGTERM alike.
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
    chattr -i "$work"/*/kavin.cfg 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A program directory of its own for each run, not at its first run.
fresh_copy() {
    rm -rf "$work/kavin"
    cp -r "$program_dir" "$work/kavin" || fail "cannot copy the program directory"
    cp "$program_dir/../shipped/kavin.cfg" "$work/kavin/kavin.cfg" 2>/dev/null || true
    # The standard screen in the window too, which a headless run shows: the shipped
    # kavin.cfg asks for the largest screen of the monitor, and headless there is none.
    LC_ALL=C sed -i -E -e 's/^(manu.l)=ano/\1=ne/' -e 's/^(rozli.en.)=[^\r]*/\1=640x480/' "$work/kavin/kavin.cfg"
}

# Xvfb picks a free display and names it on descriptor 3.
start_x() {
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=":$(head -n1 "$work/display")"
}

start_kavin() {
    (cd "$work/kavin" && exec ./kavin --video=window --speech=none "$@") 2>"$work/stderr" &
    kavin_pid=$!
}

# Waits at most 20 seconds for the condition $1 (a shell command) to hold.
wait_until() {
    for _ in $(seq 200); do
        eval "$1" && return 0
        kill -0 "$kavin_pid" 2>/dev/null || fail "kavin ended before $2: $(cat "$work/stderr")"
        sleep 0.1
    done
    fail "no $2 within 20 seconds: $(cat "$work/stderr")"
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

# The first entry of the section [barva], the default colours, as kavin.cfg holds it.
first_colour() { LC_ALL=C awk '/^\[barva\]/ { getline; print; exit }' "$work/kavin/kavin.cfg" | tr -d '\r'; }

# The colours swapped on the start-up picture, a scan, and F5 to the document before it,
# which writes the scan into the history and says that there is none before it.
cat > "$work/session.keys" <<'KEYS'
key i
key Ins
wait 1
key Esc
key F5
shot shots/history.png
key Enter
shot shots/settled.png
KEYS

# Ends a session in the way "$1" names and checks that nothing was lost.
end_session() {
    fresh_copy
    mkdir "$work/kavin/shots"
    local before
    before=$(first_colour)
    start_kavin --scanner=image:dopis-nastojato.pbm --keys="$work/session.keys"
    wait_until '[ -f "$work/kavin/shots/settled.png" ]' "end of the session's keys ($1)"
    [ -f "$work/kavin/\$TMP1.KVD" ] || fail "$1: the scan is not in the history: $(ls "$work/kavin")"
    case $1 in
        SIGHUP) kill -HUP "$kavin_pid" ;;
        "a lost X server") kill -KILL "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null; xvfb_pid= ;;
    esac
    wait_for_end "after $1"
    [ "$status" = 0 ] || fail "after $1 kavin ended with $status: $(cat "$work/stderr")"
    [ -e "$work/kavin/\$TMP1.KVD" ] && fail "after $1 the history file is still there"
    [ "$(first_colour)" != "$before" ] || fail "after $1 the swapped colours were not written back: $(first_colour)"
}

start_x
end_session SIGHUP
end_session "a lost X server"
[ "$(grep -c '^kavin: the connection to the window system broke' "$work/stderr")" = 1 ] ||
    fail "the lost X server was not told once: $(cat "$work/stderr")"
grep -q -e '^XIO' -e 'X connection to' "$work/stderr" && fail "Xlib spoke on the terminal: $(cat "$work/stderr")"

# kavin.cfg may not be replaced: the quit tells so and waits for a key; SIGTERM ends the wait.
start_x
fresh_copy
chattr +i "$work/kavin/kavin.cfg" 2>/dev/null || fail "chattr +i is not possible here (needs root)"
printf 'key i\nkey Esc\ntype a\n' > "$work/quit.keys"
start_kavin --keys="$work/quit.keys"
wait_until 'grep -q "Stiskněte cokoliv." "$work/stderr"' "message that kavin.cfg cannot be written"
sleep 1
kill -0 "$kavin_pid" 2>/dev/null || fail "the message at the end did not wait for a key"
kill -TERM "$kavin_pid"
wait_for_end "after SIGTERM in the message at the end"
chattr -i "$work/kavin/kavin.cfg"
[ "$status" = 0 ] || fail "SIGTERM in the message at the end gave status $status: $(cat "$work/stderr")"
grep -q "INFORMACE : .*kavin.cfg" "$work/stderr" || fail "the message did not name kavin.cfg: $(cat "$work/stderr")"

# Speech alone without a synthesizer: the window shows what a headless run shows, and waits.
fresh_copy
LC_ALL=C sed -i -E 's/^(v.stup)=text/\1=mluv/' "$work/kavin/kavin.cfg"
printf 'shot %s\n' "$work/headless.png" > "$work/headless.keys"
(cd "$work/kavin" && ./kavin --video=headless --speech=none --keys="$work/headless.keys") 2>/dev/null
[ $? = 255 ] || fail "headless, speech without a synthesizer did not end with 255"
for ending in key SIGTERM; do
    rm -f "$work/window.png"
    printf 'shot %s\n' "$work/window.png" > "$work/window.keys"
    start_kavin --keys="$work/window.keys"
    wait_until '[ -s "$work/window.png" ]' "shot of the speech that is missing"
    cmp -s "$work/headless.png" "$work/window.png" || fail "the window does not show what a headless run shows"
    if [ "$ending" = key ]; then
        window=$(timeout 20 xdotool search --all --sync --onlyvisible --pid "$kavin_pid" --name '^KAVIN$' | head -n1)
        xdotool windowfocus --sync "$window" key --clearmodifiers Return
    else
        kill -TERM "$kavin_pid"
    fi
    wait_for_end "after a $ending in the message that speech is missing"
    [ "$status" = 255 ] || fail "after a $ending speech without a synthesizer ended with $status"
done

echo "window ends: ok"
