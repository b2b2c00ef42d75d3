#!/bin/sh
# From a fresh checkout to the open window: installs what building and
# running needs (no test tools), builds the optimised preset's programs and
# Python module, and starts corral.
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cmake --preset release -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_BUILD_BENCH=OFF
cmake --build --preset release
exec ./build/release/app/corral "$@"
