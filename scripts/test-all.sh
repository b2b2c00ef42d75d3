#!/bin/sh
# Installs what is missing, then builds and runs the whole test suite in the
# optimised preset and in the AddressSanitizer/UndefinedBehaviorSanitizer one,
# the core's tests under ThreadSanitizer, checks the Debian package with
# lintian and appstreamcli, then runs each fuzz target for a bounded time.
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
# tsan: the core's tests, the parallel sweep's among them, under ThreadSanitizer.
for preset in release asan tsan; do
    # The test builds treat every compiler warning as an error.
    cmake --preset "$preset" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done
./scripts/check-package.sh
./scripts/fuzz.sh
