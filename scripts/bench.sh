#!/usr/bin/env bash
# Builds Release and runs every benchmark, printing one table of figures. VEXADICT_JOBS sets the
# number of build jobs (default: the number of cores); the benchmarks run one after another.
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_missing_packages
build_dir="$vexadict_root/build-release"
# The tests bring the fixture adapter that some benchmarks drive.
configure_and_build "$build_dir" -DCMAKE_BUILD_TYPE=Release -DVEXADICT_BUILD_TESTS=ON
export QT_QPA_PLATFORM=offscreen

printf '%-60s | %14s | %s\n' "benchmark" "figure" "unit"
printf '%s\n' "-------------------------------------------------------------+----------------+------"
shopt -s nullglob
for bench in "$build_dir"/bench/bench_*; do
    [ -f "$bench" ] && [ -x "$bench" ] || continue
    # Qt's warnings go to a log so that they do not break up the table.
    "$bench" 2>>"$build_dir/bench-warnings.log" | while IFS='|' read -r name figure unit; do
        printf '%-60s | %14s | %s\n' "$(echo $name)" "$(echo $figure)" "$(echo $unit)"
    done
done
