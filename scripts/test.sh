#!/usr/bin/env bash
# Checks that the sources are formatted, then runs every test once, headless: the unit and widget
# tests in a build with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/), and the
# start-up test against the optimised program in build/, whose probe is preloaded into the
# program, which the sanitizer runtime forbids. VEXADICT_JOBS sets the number of build and test
# jobs (default: the number of cores).
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_missing_packages
export QT_QPA_PLATFORM=offscreen
check_formatting

configure_and_build "$vexadict_root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DVEXADICT_SANITIZE=ON \
    -DVEXADICT_BUILD_BENCHMARKS=OFF -DVEXADICT_TEST_LABELS="unit;gui"
# The leak check leaves thread-local storage out of its roots (use_tls=0): reading the dynamic
# thread-local blocks of libraries loaded and unloaded during a test crashes it now and then.
# Left out, that storage can only make more memory count as lost, never less.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS="suppressions=$vexadict_root/tests/fuzz/lsan.supp:use_tls=0" \
    ctest --test-dir "$vexadict_root/build-asan" --output-on-failure --parallel "$vexadict_jobs" -L "unit|gui"

configure_and_build "$vexadict_root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXADICT_BUILD_BENCHMARKS=OFF \
    -DVEXADICT_TEST_LABELS=e2e
ctest --test-dir "$vexadict_root/build" --output-on-failure --parallel "$vexadict_jobs"
