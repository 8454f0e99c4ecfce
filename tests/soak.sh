#!/bin/bash
# A random user at the keyboard: the real kavin, headless and on a virtual clock, given
# random keys and mouse moves from fixed seeds over the sample pages, the manual, menus,
# prompts, scans of a page image, the camera's live picture of a test pattern and saves. The keys of a seed go in runs of RUN_KEYS, each
# run a start of the program in the same directory, so that a run that happens to quit
# early costs only its own keys and every start reads the kavin.cfg that the run before
# wrote back. Every run must end with 0 within its time (the watchdog), with no sanitizer
# report (leaks included: headless, no window library is loaded), and leave no history or
# temporary file; at the end kavin.cfg must load.
#
#   tests/soak.sh KAVIN PROGRAM-DIRECTORY KEYS SEED...
#
# KEYS is the number of keys for each seed. RUN_KEYS (default 2000) sets the size of a
# run, RUN_SECONDS (default 300) the watchdog of one run, SOAK_RECOGNITION=1 lets the
# program read the pages' text as well. make test runs a short form
# (tests/program/soak_test.sh); the long form is, for instance,
#   bash tests/soak.sh build-sanitize/kavin/kavin build-sanitize/kavin 100000 1 2 3
set -u
if [ $# -lt 4 ]; then
    echo "usage: $0 KAVIN PROGRAM-DIRECTORY KEYS SEED..." >&2
    exit 2
fi
kavin_executable=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
program_dir=$2
keys_per_seed=$3
shift 3
run_keys=${RUN_KEYS:-2000}
run_seconds=${RUN_SECONDS:-300}

fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
[ -n "${SOAK_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT

# One key script line, chosen by $RANDOM. Letters never include "a": after Esc it would
# confirm quitting, and the run would end long before its keys.
letters=(b c d e f g h i j k l m n o p r s t u v x y z O C M Z 1 2 3 4 5 6 7 8 9 0 č ř ž)
moves=(Up Down Left Right PgUp PgDn Home End Ctrl+PgUp Ctrl+PgDn Ctrl+Home Ctrl+End Ctrl+Left Ctrl+Right)
keys=(Enter Esc Space Tab Backspace Ins Shift+Ins F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 Grey* Shift+Grey*
      Grey+ Grey- Ctrl+Enter Shift+F9 Shift+F10)
names=(DOPIS NOVINY stranka x1 kniha)
next_line() {
    local pick=$((RANDOM % 100))
    if [ $pick -lt 30 ]; then
        echo "key ${moves[RANDOM % ${#moves[@]}]}"
    elif [ $pick -lt 62 ]; then
        echo "key ${keys[RANDOM % ${#keys[@]}]}"
    elif [ $pick -lt 72 ]; then
        echo "key Down"
        echo "key Enter"
    elif [ $pick -lt 84 ]; then
        echo "type ${letters[RANDOM % ${#letters[@]}]}"
    elif [ $pick -lt 88 ]; then
        # A save under a name, or a name typed into whatever prompt is open.
        echo "type ${names[RANDOM % ${#names[@]}]}"
    elif [ $pick -lt 97 ]; then
        echo "mouse $((RANDOM % 81 - 40)) $((RANDOM % 61 - 30))"
    else
        echo "wait 0.$((RANDOM % 9 + 1))"
    fi
}

# Reading a page's text starts an engine that takes longer than a thousand keys: it is
# left out (no language data) unless SOAK_RECOGNITION=1 asks for it.
mkdir -p "$work/no-languages"
recognition=(env TESSDATA_PREFIX="$work/no-languages")
[ "${SOAK_RECOGNITION:-0}" = 1 ] && recognition=(env)

run_kavin() {
    local directory=$1 script=$2 log=$3
    (cd "$directory" && "${recognition[@]}" \
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
            timeout "$run_seconds" ./kavin --video=headless --speech=none \
            --scanner="image:$directory/dopis-nastojato.pbm" \
            --camera="gst:videotestsrc pattern=ball,width=320,height=240" --keys="$script") 2>"$log"
}

total_runs=0
for seed in "$@"; do
    directory=$work/seed-$seed
    cp -r "$program_dir" "$directory" || fail "cannot copy the program directory"
    cp "$program_dir/../shipped/kavin.cfg" "$directory/kavin.cfg" 2>/dev/null || true
    rm -f "$directory/kavin"
    ln "$kavin_executable" "$directory/kavin" 2>/dev/null || cp "$kavin_executable" "$directory/kavin"
    RANDOM=$seed
    given=0
    run=0
    while [ $given -lt "$keys_per_seed" ]; do
        run=$((run + 1))
        script=$work/seed-$seed-run-$run.keys
        count=$((keys_per_seed - given < run_keys ? keys_per_seed - given : run_keys))
        for ((i = 0; i < count; ++i)); do next_line; done > "$script"
        given=$((given + count))
        log=$work/seed-$seed-run-$run.log
        run_kavin "$directory" "$script" "$log"
        status=$?
        total_runs=$((total_runs + 1))
        if [ $status = 124 ]; then
            cp "$script" "$(dirname "$work")/kavin-soak-hang.keys" 2>/dev/null
            fail "seed $seed, run $run: no end within $run_seconds s (a hang?); its keys are in $(dirname "$work")/kavin-soak-hang.keys"
        fi
        if [ $status != 0 ] || grep -q -E 'Sanitizer|runtime error' "$log"; then
            cp "$script" "$(dirname "$work")/kavin-soak-failed.keys" 2>/dev/null
            head -c 4000 "$log" >&2
            fail "seed $seed, run $run ended with $status; its keys are in $(dirname "$work")/kavin-soak-failed.keys"
        fi
        left=$(cd "$directory" && ls -d '$'* 2>/dev/null)
        [ -z "$left" ] || fail "seed $seed, run $run left $left behind"
    done
    # The settings written back at the end of the last run load, and the program starts.
    printf 'key Esc\ntype a\n' > "$work/quit.keys"
    run_kavin "$directory" "$work/quit.keys" "$work/quit.log"
    status=$?
    [ $status = 0 ] || fail "seed $seed: kavin.cfg after the soak does not load (status $status): $(cat "$work/quit.log")"
    ! grep -q CHYBA "$work/quit.log" || fail "seed $seed: kavin.cfg after the soak: $(cat "$work/quit.log")"
    echo "seed $seed: $keys_per_seed keys in $run runs"
done
echo "soak: $# seeds, $total_runs runs, all ended cleanly"
