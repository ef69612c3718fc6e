#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds.
#   scripts/fuzz.sh [seconds per target] [target...]     (default 60 s, every target)
# FUZZ_JOBS (default 1) targets run side by side. Each target starts from its corpus in
# tests/fuzz/corpus/<target>/ (every seed and past finding is replayed first); new inputs go to
# build-fuzz/corpus/<target>/, so the repository's corpus stays small. A crash leaves its input
# in build-fuzz/artifacts/<target>/ and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
jobs=${FUZZ_JOBS:-1}
build=${FUZZ_BUILD_DIR:-build-fuzz}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DORVEL_FUZZ=ON -DORVEL_BUILD_TESTS=OFF \
    -DORVEL_BUILD_EXAMPLES=OFF >/dev/null
# Only the fuzz targets (and the libraries they need).
all=()
for f in tests/fuzz/*_fuzz.cpp; do
    all+=("fuzz_$(basename "$f" _fuzz.cpp)")
done
cmake --build "$build" -j "$(nproc)" --target "${all[@]}" >/dev/null
# Absolute paths: some targets work in a folder of their own.
build=$(cd "$build" && pwd)
corpus=$(pwd)/tests/fuzz/corpus

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for f in tests/fuzz/*_fuzz.cpp; do
        name=$(basename "$f" _fuzz.cpp)
        [ -x "$build/fuzz/fuzz_$name" ] && targets+=("$name")
    done
fi

run_target() {
    local name=$1
    local work=$build/corpus/$name artifacts=$build/artifacts/$name/ log=$build/logs/$name.log
    mkdir -p "$work" "$artifacts" "$(dirname "$log")"
    # Standard output is closed: several readers print a line per refused file.
    if ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 \
        -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$artifacts" \
        "$work" "$corpus/$name" >"$log" 2>&1; then
        echo ok >>"$results"
        echo "$name: ok, $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" |
            grep -o '[0-9]*$') executions in ${seconds} s"
    else
        echo failed >>"$results"
        echo "$name: FINDING (log $log, input in $artifacts)"
        grep -m1 -E 'ERROR|runtime error|SUMMARY' "$log" || true
        return 1
    fi
}

results=$build/logs/results
mkdir -p "$build/logs"
: >"$results"
status=0
pids=()
for name in "${targets[@]}"; do
    run_target "$name" &
    pids+=($!)
    if [ ${#pids[@]} -ge "$jobs" ]; then
        wait "${pids[0]}" || status=1
        pids=("${pids[@]:1}")
    fi
done
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done
echo "fuzz: $(grep -c '^ok$' "$results") passed, $(grep -c '^failed$' "$results") failed"
exit $status
