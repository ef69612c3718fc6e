#!/usr/bin/env bash
# Checks the formatting, then builds and runs the whole test suite twice: a normal build and an
# AddressSanitizer + UndefinedBehaviorSanitizer build; then the concurrency stress test under
# ThreadSanitizer and each fuzz target briefly on its corpus. Any failure is an error.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# Every C and C++ file as the project's .clang-format (with the clang-format setup installs)
# lays it out.
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

jobs=$(nproc)
run_suite() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_BUILD_TESTS=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300
}

run_suite build
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_suite build-asan -DORVEL_SANITIZE=ON

# ThreadSanitizer: the concurrency stress tests, the USB unplug soak and two USB printers at
# once, in a build of their own.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_TSAN=ON \
    -DORVEL_BUILD_EXAMPLES=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target stress_concurrency_stress_test \
    stress_several_printers_stress_test stress_usb_soak_test stress_usb_printers_test
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build-tsan --output-on-failure --timeout 300

# The fuzz targets (clang, ASan + UBSan), each briefly on its corpus, which replays every seed
# and past finding first: about a minute in all.
targets=$(ls tests/fuzz/*_fuzz.cpp | wc -l)
fuzz_jobs=$((jobs < 4 ? jobs : 4))
seconds=$(((60 * fuzz_jobs + targets - 1) / targets))
FUZZ_JOBS=$fuzz_jobs bash scripts/fuzz.sh $((seconds < 3 ? 3 : seconds))
