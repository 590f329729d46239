#!/usr/bin/env bash
# Builds vexadict and runs every test headless; then builds with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the unit and widget tests again. The start-up test stays
# out of that run: its probe is preloaded into the program, which the sanitizer runtime forbids.
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_missing_packages
export QT_QPA_PLATFORM=offscreen
jobs="$vexadict_jobs"

configure_and_build "$vexadict_root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXADICT_BUILD_BENCHMARKS=OFF
ctest --test-dir "$vexadict_root/build" --output-on-failure --parallel "$jobs"

configure_and_build "$vexadict_root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DVEXADICT_SANITIZE=ON \
    -DVEXADICT_BUILD_BENCHMARKS=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$vexadict_root/build-asan" --output-on-failure --parallel "$jobs" -L "unit|gui"
