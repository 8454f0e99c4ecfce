#!/bin/bash
# The short form of the random-key soak (tests/soak.sh): three seeds of 4000 keys each,
# in runs of 2000, over the real executable of this build.
# Arguments: <kavin executable> <program directory> <source directory> <screen_check>
set -u
RUN_KEYS=2000 RUN_SECONDS=120 exec bash "$3/tests/soak.sh" "$1" "$2" 4000 11 12 13
