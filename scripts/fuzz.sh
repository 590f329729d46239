#!/usr/bin/env bash
# Builds the libFuzzer targets of the open-format adapter with clang and runs each for SECONDS
# (default 30) under a 2 GB memory limit, starting from its seed corpus in tests/fuzz/corpus/.
# Fails on any crash, leak, timeout or out-of-memory; the input that failed is left in
# build-fuzz/artifacts/ and belongs, once fixed, in the corpus and the regression table.
set -euo pipefail
source "$(dirname "$0")/common.sh"

seconds="${1:-30}"
install_missing_packages
build_dir="$vexadict_root/build-fuzz"
families=(json qtimage tiff jp2 seq model3d onnx)

CC=clang-14 CXX=clang++-14 cmake -S "$vexadict_root" -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXADICT_FUZZ=ON \
    -DVEXADICT_BUILD_TESTS=OFF -DVEXADICT_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build_dir" --parallel "$vexadict_jobs" --target "${families[@]/#/fuzz_}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$vexadict_root/tests/fuzz/lsan.supp"
mkdir -p "$build_dir/artifacts"
failed=()
for family in "${families[@]}"; do
    # New inputs go to a working corpus of the build; the seeds in the tree stay as they are.
    corpus="$build_dir/corpus/$family"
    mkdir -p "$corpus"
    echo "== fuzz_$family for $seconds s"
    if ! "$build_dir/fuzz/fuzz_$family" "$corpus" "$vexadict_root/tests/fuzz/corpus/$family" \
        -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -max_len=65536 \
        -print_final_stats=1 -artifact_prefix="$build_dir/artifacts/$family-" \
        > "$build_dir/fuzz_$family.log" 2>&1; then
        failed+=("$family")
        tail -n 60 "$build_dir/fuzz_$family.log"
    else
        grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build_dir/fuzz_$family.log" || true
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzzing failed for: ${failed[*]} (inputs in $build_dir/artifacts/)" >&2
    exit 1
fi
echo "Fuzzing found nothing in $seconds s per target."
