#!/bin/sh
# Installs what is missing, checks the format of every C++ file, then builds
# and runs the whole test suite in the optimised preset and in the
# AddressSanitizer/UndefinedBehaviorSanitizer one, the core's and the window
# calculation's tests under ThreadSanitizer, builds the Debian packages and
# checks them with lintian, hardening-check, licensecheck and appstreamcli,
# then runs each fuzz target for a bounded time.
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh --tests
# Every C++ file as .clang-format lays it out, before anything is built.
./scripts/check-format.sh
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
# tsan: the core's tests and the window's calculation tests under ThreadSanitizer.
# The test builds treat every compiler warning as an error; a build of the
# run command has no tests, this one has.
build() {
    extra=-DTARNWICK_BUILD_TESTS=ON
    [ "$1" != release ] || extra="$extra -DTARNWICK_BUILD_BENCH=ON"
    # shellcheck disable=SC2086
    cmake --preset "$1" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON $extra
    cmake --build --preset "$1"
}
# Each preset's tests run while the next preset builds; their report is
# printed whole when they are done.
build release
for preset in release asan tsan; do
    ctest --preset "$preset" > "build/ctest-$preset.log" 2>&1 &
    tests=$!
    case "$preset" in
        release) build asan ;;
        asan) build tsan ;;
    esac
    tested=0
    wait "$tests" || tested=$?
    cat "build/ctest-$preset.log"
    [ "$tested" -eq 0 ] || exit "$tested"
done
# The package check works in a scratch copy and the fuzzing in build/fuzz:
# side by side, each printed whole when both are done.
./scripts/check-package.sh > build/check-package.log 2>&1 &
package=$!
fuzzed=0
./scripts/fuzz.sh || fuzzed=$?
packaged=0
wait "$package" || packaged=$?
cat build/check-package.log
if [ "$packaged" -ne 0 ] || [ "$fuzzed" -ne 0 ]; then
    echo "test-all: the package check ended with status $packaged, the fuzzing with $fuzzed" >&2
    exit 1
fi
