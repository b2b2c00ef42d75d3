#!/bin/sh
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer, float division by zero included) and runs each
# for a bounded time from the seeds kept in tests/fuzz/corpus. New inputs go
# to a scratch folder; a crash leaves its input in build/fuzz/findings.
set -eu
cd "$(dirname "$0")/.."

seconds="${TARNWICK_FUZZ_SECONDS:-30}"
if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz: clang++ is not installed; the fuzz targets were not run" >&2
    exit 1
fi

cmake --preset fuzz -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build --preset fuzz
mkdir -p build/fuzz/findings
# The three targets side by side, each on a core of its own.
for target in conversions parameters datafile; do
    # A data file needs room for its header block and a section or two.
    max_len=256
    if [ "$target" = datafile ]; then max_len=4096; fi
    scratch="build/fuzz/corpus-$target"
    mkdir -p "$scratch"
    build/fuzz/tests/fuzz/fuzz_$target -max_total_time="$seconds" -max_len="$max_len" \
        -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix=build/fuzz/findings/ "$scratch" "tests/fuzz/corpus/$target" \
        > "build/fuzz/fuzz_$target.log" 2>&1 &
done
wait
for target in conversions parameters datafile; do
    echo "fuzz_$target: $seconds s"
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|INFO: seed corpus|==|SUMMARY|.*runtime error)' \
        "build/fuzz/fuzz_$target.log" || true
done
if ls build/fuzz/findings/* >/dev/null 2>&1; then
    echo "a fuzz target found a fault; its input is in build/fuzz/findings:" >&2
    ls build/fuzz/findings >&2
    exit 1
fi
