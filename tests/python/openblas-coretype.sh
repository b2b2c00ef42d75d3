#!/bin/sh
# Runs the command given with OPENBLAS_CORETYPE as the machine set it, or,
# where it is unset and the processor has AVX2, with the Haswell kernels that
# machines of this kind set, so that case is tried on every machine.
if [ -z "${OPENBLAS_CORETYPE-}" ] && grep -qw avx2 /proc/cpuinfo; then
    export OPENBLAS_CORETYPE=Haswell
fi
exec "$@"
