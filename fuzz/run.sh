#!/bin/bash
# Runs every fuzzer of a fuzz build for a given time, several at once, and fails when any
# of them found a crash, a failed check, a leak, a timeout or a shortage of memory.
#
#   fuzz/run.sh BUILD-DIRECTORY SECONDS [PARALLEL] [TARGET...]
#
# Without targets it runs those the build lists in BUILD/fuzz/targets.txt.
# Each target keeps its corpus in BUILD/fuzz-corpus/TARGET between runs and starts also
# from the seeds of the build and the regression inputs under tests/fuzz/TARGET. What a
# fuzzer finds is written to BUILD/fuzz-artifacts/, its output to BUILD/fuzz-logs/.
set -u
build=$(cd "$1" && pwd)
seconds=$2
parallel=${3:-4}
shift $(($# < 3 ? $# : 3))
source_dir=$(cd "$(dirname "$0")/.." && pwd)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    mapfile -t targets < "$build/fuzz/targets.txt"
fi
mkdir -p "$build/fuzz-logs" "$build/fuzz-artifacts"

run_one() {
    local target=$1
    local corpus=$build/fuzz-corpus/$target
    local dictionary=$source_dir/fuzz/dict/$target.dict
    case $target in config_file|settings) dictionary=$source_dir/fuzz/dict/config.dict ;; esac
    mkdir -p "$corpus"
    local inputs=("$corpus" "$build/fuzz-seeds/$target")
    [ -d "$source_dir/tests/fuzz/$target" ] && inputs+=("$source_dir/tests/fuzz/$target")
    local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192
                   -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$target-")
    [ -f "$dictionary" ] && options+=(-dict="$dictionary")
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "$build/fuzz/fuzz_$target" "${options[@]}" "${inputs[@]}" > "$build/fuzz-logs/$target.log" 2>&1
    echo $? > "$build/fuzz-logs/$target.status"
}

running=0
for target in "${targets[@]}"; do
    run_one "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
        wait -n
        running=$((running - 1))
    fi
done
wait

failed=0
for target in "${targets[@]}"; do
    log=$build/fuzz-logs/$target.log
    status=$(cat "$build/fuzz-logs/$target.status" 2>/dev/null || echo 1)
    runs=$(grep -a 'stat::number_of_executed_units' "$log" | awk '{print $2}')
    coverage=$(grep -a -E '^#[0-9]+' "$log" | tail -1 | grep -o -E 'cov: [0-9]+ ft: [0-9]+')
    if [ "$status" = 0 ]; then
        printf '%-14s ok      %10s executions, %s\n' "$target" "${runs:-?}" "${coverage:-?}"
    else
        printf '%-14s FAILED  see %s\n' "$target" "$log"
        grep -a -E 'ERROR|fuzz check failed|SUMMARY' "$log" | head -5 | sed 's/^/    /'
        failed=1
    fi
done
exit $failed
