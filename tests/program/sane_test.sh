#!/bin/bash
# A real scanner on the command line: SANE's test device, switched on by a configuration
# of the test's own, is opened at start and the run ends cleanly; a scanner that is not
# there, or a program directory without its scanner helper, leaves the card out with a
# line that says why, and the program still runs.
# Arguments: <kavin executable> <program directory> <source directory> <screen_check>
set -u
program_dir=$2

fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo test > "$work/dll.conf"
export SANE_CONFIG_DIR="$work"
# A copy of the program directory, so that the run's kavin.cfg is written there and not
# into the build's.
cp -r "$program_dir" "$work/kavin" || fail "cannot copy the program directory"
cp "$program_dir/../shipped/kavin.cfg" "$work/kavin/kavin.cfg" 2>/dev/null || true
kavin=$work/kavin/kavin

timeout 60 "$kavin" --video=headless --scanner=sane:test:0 2>"$work/stderr"
status=$?
[ "$status" = 0 ] || fail "the run with the test scanner ended with $status: $(cat "$work/stderr")"
grep -q "without a scanner card" "$work/stderr" && fail "the test scanner was not opened: $(cat "$work/stderr")"

timeout 60 "$kavin" --video=headless --scanner=sane:test:7 2>"$work/stderr"
status=$?
[ "$status" = 0 ] || fail "the run without the scanner ended with $status: $(cat "$work/stderr")"
grep -q "^kavin: the scanner test:7 cannot be opened (.*); the program runs without a scanner card" \
    "$work/stderr" || fail "the missing scanner was not named: $(cat "$work/stderr")"

rm "$work/kavin/kavin-sane"
timeout 60 "$kavin" --video=headless --scanner=sane:test:0 2>"$work/stderr"
status=$?
[ "$status" = 0 ] || fail "the run without the helper ended with $status: $(cat "$work/stderr")"
grep -q "^kavin: the scanner test:0 cannot be opened (the scanner helper .*/kavin-sane cannot be started (No such file or directory)); the program runs without a scanner card" \
    "$work/stderr" || fail "the missing helper was not named: $(cat "$work/stderr")"
exit 0
