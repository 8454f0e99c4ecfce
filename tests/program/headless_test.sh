#!/bin/bash
# Scripted runs without a window, in fresh copies of the program directory: a run must end
# cleanly with 0 and write its shot, and a shot of the text screen must show what the
# program wrote on the console. Mistakes on the command line or in the script must end
# it with 2 and say where.
# Arguments: <kavin executable> <program directory> <source directory> <screen_check>
set -u
program_dir=$2
screen_check=$4

fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$program_dir" "$work/kavin" || fail "cannot copy the program directory"
cp "$program_dir/../shipped/kavin.cfg" "$work/kavin/kavin.cfg" 2>/dev/null || true
kavin="$work/kavin/kavin"

cat > "$work/run.keys" <<KEYS
# the first run's notice about the manual, the manual's menu, then Esc and the answer to
# "really quit?"
shot shots/first.png
key Enter
key Esc
key Esc
type a
KEYS
(cd "$work/kavin" && timeout 60 ./kavin --video=headless --keys="$work/run.keys") 2>"$work/stderr"
status=$?
[ "$status" = 0 ] || fail "the scripted run ended with $status: $(cat "$work/stderr")"
# Relative shot paths are taken from the directory kavin was started in.
[ -f "$work/kavin/shots/first.png" ] || fail "the shot was not written"

# A scan traced: the DMA controller's and the scanner card's accesses and events, each a
# line on standard error named by its device, and nothing else there; untraced, nothing.
printf 'key Ins\nwait 2\nkey Esc\n' > "$work/scan.keys"
for trace in "--trace=dma,scanner" ""; do
    (cd "$work/kavin" && timeout 60 ./kavin --video=headless --scanner=image:dopis-nalezato.pbm \
        --keys="$work/scan.keys" $trace) 2>"$work/stderr"
    status=$?
    [ "$status" = 0 ] || fail "the scan $trace ended with $status: $(head -5 "$work/stderr")"
    if [ -z "$trace" ]; then
        [ -s "$work/stderr" ] && fail "an untraced scan wrote to standard error: $(head -5 "$work/stderr")"
        continue
    fi
    for line in "dma: out 0Bh = 47h" "dma: in 07h = FFh" "scanner: out 27Bh = 00h" \
                "scanner: in 273h = 20h" "dma: channel 3 reached terminal count after 101 bytes at " \
                "scanner: line 400 delivered: 100 of 100 bytes taken"; do
        grep -q "^$line" "$work/stderr" || fail "the trace lacks \"$line\""
    done
    grep -v -q -e "^dma: " -e "^scanner: " "$work/stderr" &&
        fail "the trace holds lines of other devices: $(grep -v -e "^dma: " -e "^scanner: " "$work/stderr" | head -3)"
done

# Before the program has a screen of its own its messages are on the console, which the
# text screen shows too: here the settings that cannot be read, which end the run with 254.
cp -r "$program_dir" "$work/broken" || fail "cannot copy the program directory"
cp "$program_dir/../shipped/kavin.cfg" "$work/broken/kavin.cfg" 2>/dev/null || true
rm "$work/broken/kavin.cfg" && mkdir "$work/broken/kavin.cfg"
printf 'shot %s\nkey Enter\n' "$work/console.png" > "$work/console.keys"
(cd "$work/broken" && timeout 60 ./kavin --video=headless --keys="$work/console.keys") 2>"$work/stderr"
status=$?
[ "$status" = 254 ] || fail "settings that cannot be read gave status $status, not 254"
cat > "$work/console.screen" <<'SCREEN'
row 1 07 CHYBA : Chyba při otevírání souboru kavin.cfg.
row 2 07 Stiskněte cokoliv.
cursor 18 2
SCREEN
"$screen_check" "$work/console.png" "$work/console.screen" 2>"$work/check" ||
    fail "the shot does not show the console's message: $(cat "$work/check")"
# The comparison sees colours: the same text in white is another screen.
sed 's/^row 1 07/row 1 0F/' "$work/console.screen" > "$work/white.screen"
"$screen_check" "$work/console.png" "$work/white.screen" 2>/dev/null && fail "the check took white text for grey"

# No script: the run ends at the first wait for input, the first run's notice, as a
# confirmed quit does: kavin.cfg is written back, the notice is not given again.
cp -r "$program_dir" "$work/unscripted" || fail "cannot copy the program directory"
cp "$program_dir/../shipped/kavin.cfg" "$work/unscripted/kavin.cfg" 2>/dev/null || true
(cd "$work/unscripted" && timeout 60 ./kavin --video=headless) 2>/dev/null
status=$?
[ "$status" = 0 ] || fail "a run without a script ended with $status"
LC_ALL=C grep -q $'^manu.l=ne\r$' "$work/unscripted/kavin.cfg" || fail "the run without a script did not write kavin.cfg back"

printf 'key F1\nkey F13\n' > "$work/bad.keys"
timeout 60 "$kavin" --video=headless --keys="$work/bad.keys" 2>"$work/stderr"
status=$?
[ "$status" = 2 ] || fail "a bad script gave status $status, not 2"
grep -q "bad.keys:2: unknown key name \"F13\"" "$work/stderr" || fail "the bad line was not named: $(cat "$work/stderr")"

timeout 60 "$kavin" --video=headless --colour=red 2>"$work/stderr"
status=$?
[ "$status" = 2 ] || fail "an unknown option gave status $status, not 2"
grep -q "unknown option --colour" "$work/stderr" || fail "the unknown option was not named"
grep -q -- "--video=window|fullscreen|headless" "$work/stderr" || fail "the options were not listed"

timeout 60 "$kavin" --video=headless --scanner=image:"$work/no-page.pbm" 2>"$work/stderr"
status=$?
[ "$status" = 2 ] || fail "a missing page image gave status $status, not 2"
grep -q "no-page.pbm" "$work/stderr" || fail "the missing page image was not named: $(cat "$work/stderr")"

# A speech FIFO without a reader: kavin says that it waits, and SIGTERM ends the wait.
mkfifo "$work/voice" || fail "cannot make a FIFO"
(cd "$work/kavin" && exec ./kavin --video=headless --speech=file:"$work/voice") 2>"$work/stderr" &
pid=$!
for _ in $(seq 100); do grep -q "waiting for a program to read the speech FIFO" "$work/stderr" && break; sleep 0.1; done
grep -q "^kavin: waiting for a program to read the speech FIFO $work/voice" "$work/stderr" ||
    fail "kavin did not say that it waits for the FIFO's reader: $(cat "$work/stderr")"
kill -TERM "$pid"
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    fail "SIGTERM did not end kavin while it waited for the FIFO's reader"
fi
wait "$pid"
status=$?
[ "$status" = 0 ] || fail "SIGTERM during the wait for the FIFO's reader gave status $status, not 0"
[ "$(grep -c "waiting for a program to read" "$work/stderr")" = 1 ] || fail "the wait was told more than once"

echo "headless runs: ok"
