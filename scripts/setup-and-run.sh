#!/bin/sh
# From a fresh checkout to the open window: installs what is missing, builds
# the optimised preset and starts corral.
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cmake --preset release
cmake --build --preset release --target corral tarnwick3 tarnwick-run
exec ./build/release/app/corral
