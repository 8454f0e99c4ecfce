#!/bin/bash
# A scripted run without a window, in a fresh copy of the program directory: the key
# script's shot must show the screen the program draws, and the run must end cleanly
# with 0. Mistakes on the command line or in the script must end it with 2 and say where.
# Arguments: <kavin executable> <program directory> <source directory> <screen_check>
set -u
program_dir=$2
screen_check=$4

fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$program_dir" "$work/kavin" || fail "cannot copy the program directory"
kavin="$work/kavin/kavin"

cat > "$work/run.keys" <<KEYS
# the first screen, then Esc and the answer to "really quit?"
shot shots/first.png
key Esc
type a
KEYS
(cd "$work/kavin" && timeout 60 ./kavin --video=headless --keys="$work/run.keys") 2>"$work/stderr"
status=$?
[ "$status" = 0 ] || fail "the scripted run ended with $status: $(cat "$work/stderr")"
# Relative shot paths are taken from the directory kavin was started in.
shot="$work/kavin/shots/first.png"
[ -f "$shot" ] || fail "the shot was not written"
# What the entry shows today: its greeting on the text screen, the cursor below it.
cat > "$work/greeting.screen" <<'SCREEN'
row 0 07 KAVIN - stiskněte klávesu
cursor 0 1
SCREEN
"$screen_check" "$shot" "$work/greeting.screen" 2>"$work/check" ||
    fail "the shot does not show the greeting: $(cat "$work/check")"
# The comparison sees colours: the same text in white is another screen.
sed 's/^row 0 07/row 0 0F/' "$work/greeting.screen" > "$work/white.screen"
"$screen_check" "$shot" "$work/white.screen" 2>/dev/null && fail "the check took white text for grey"

# No script: the run ends at the first wait for input.
(cd "$work/kavin" && timeout 60 ./kavin --video=headless) 2>/dev/null
status=$?
[ "$status" = 0 ] || fail "a run without a script ended with $status"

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
