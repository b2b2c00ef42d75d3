#!/bin/sh
# Runs a Python test under ThreadSanitizer: the runtime (named in
# TARNWICK_TSAN_RUNTIME) is preloaded into the interpreter alone, not into
# this shell. OPENBLAS_CORETYPE stays as the machine set it; where it is
# unset and the processor has AVX2, the Haswell kernels that machines of
# this kind set are taken, so that case is tried on every machine.
if [ -z "${OPENBLAS_CORETYPE-}" ] && grep -qw avx2 /proc/cpuinfo; then
    export OPENBLAS_CORETYPE=Haswell
fi
LD_PRELOAD="$TARNWICK_TSAN_RUNTIME" exec "$@"
