#!/bin/bash
# How long kavin takes from the start of its process to the start-up picture: headless,
# with a key script whose first command is a shot, which the runner takes as soon as the
# program first asks for a key, that is with the picture on the screen. The time counted
# is the whole run (the shot, then the end as after a confirmed quit), so it is an upper
# bound. Runs in a fresh copy of the program directory; prints the median and the
# longest of the runs in milliseconds.
# Usage: bench/startup.sh [PROGRAM-DIRECTORY] [RUNS]
set -eu
program_dir=${1:-build/kavin}
runs=${2:-20}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$program_dir" "$work/kavin"
# Not a first run: the start-up picture comes without the notice about the manual.
LC_ALL=C sed -i -E 's/^(manu.l)=ano/\1=ne/' "$work/kavin/kavin.cfg"
printf 'shot start.png\n' > "$work/start.keys"

times=()
for _ in $(seq "$runs"); do
    rm -f "$work/kavin/start.png"
    start=$(date +%s%N)
    (cd "$work/kavin" && ./kavin --video=headless --keys="$work/start.keys")
    end=$(date +%s%N)
    [ -f "$work/kavin/start.png" ] || { echo "no start-up picture was shot" >&2; exit 1; }
    times+=($(( (end - start) / 1000 )))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
median=${sorted[$(( runs / 2 ))]}
longest=${sorted[$(( runs - 1 ))]}
printf 'start to start-up picture (whole run): median %d.%03d ms, longest %d.%03d ms over %d runs\n' \
    $(( median / 1000 )) $(( median % 1000 )) $(( longest / 1000 )) $(( longest % 1000 )) "$runs"
