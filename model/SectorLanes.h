#pragma once

#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace tarnwick {

// The lanes the growth step runs over: one direction (plain doubles) or
// several side by side in vector registers. The step's arithmetic is the
// operators of the lane type, so each lane rounds as a plain double does.
// Every function takes its vectors by reference and is inlined, so that no
// vector crosses a call between code built for different processors.
//
// A choice between two values is the conditional operator: evaluated
// lazily on plain doubles, as the step always was, and lane by lane (both
// sides computed, one kept) on vectors.
// Width consecutive doubles from first into v, or from v to first.
template <class Doubles>
[[gnu::always_inline]] inline void loadLanes(Doubles &v, const double &first) {
    __builtin_memcpy(&v, &first, sizeof v);
}
template <class Doubles>
[[gnu::always_inline]] inline void storeLanes(double &first, const Doubles &v) {
    __builtin_memcpy(&first, &v, sizeof v);
}
// Every lane of v set to value.
inline void fillLanes(double &v, double value) {
    v = value;
}
template <class Doubles> [[gnu::always_inline]] inline void fillLanes(Doubles &v, double value) {
    for (int k = 0; k < static_cast<int>(sizeof v / sizeof value); ++k)
        v[k] = value;
}

struct ScalarLanes {
    static constexpr int width = 1;
    using Doubles = double;
    using Floats = float;

    [[gnu::always_inline]] static void widen(Doubles &out, const Floats &in) { out = in; }
    [[gnu::always_inline]] static void root(Doubles &v) { v = std::sqrt(v); }
    // Keeps wall where the radius, rounded to single precision, lies beyond
    // the single-precision wall distance.
    [[gnu::always_inline]] static void clampToWall(Doubles &radius, const Floats &wallFloat,
                                                   const Doubles &wall) {
        if (wallFloat < static_cast<float>(radius))
            radius = wall;
    }
};

#if defined(__x86_64__) && defined(__GNUC__)
typedef double FourDoubles __attribute__((vector_size(32)));
typedef float FourFloats __attribute__((vector_size(16)));
typedef long long FourMasks __attribute__((vector_size(32)));

// Width directions at once. The vector operators are lowered for the
// function the step is inlined into: ymm registers in one built for AVX2.
template <int Width, class DoublesOf, class FloatsOf, class Masks> struct VectorLanes {
    static constexpr int width = Width;
    using Doubles = DoublesOf;
    using Floats = FloatsOf;

    [[gnu::always_inline]] static void widen(Doubles &out, const Floats &in) {
        out = __builtin_convertvector(in, Doubles);
    }
    // Four lanes per instruction, correctly rounded like std::sqrt; inlined
    // into the code built for AVX2 that grows the vector lanes.
    [[gnu::target("avx2")]] static void root(Doubles &v) {
        for (int k = 0; k < Width; k += 4) {
            __m256d four;
            __builtin_memcpy(&four, reinterpret_cast<char *>(&v) + 8 * k, sizeof four);
            four = _mm256_sqrt_pd(four);
            __builtin_memcpy(reinterpret_cast<char *>(&v) + 8 * k, &four, sizeof four);
        }
    }
    [[gnu::always_inline]] static void clampToWall(Doubles &radius, const Floats &wallFloat,
                                                   const Doubles &wall) {
        const Floats radiusFloat = __builtin_convertvector(radius, Floats);
        const Masks beyond = __builtin_convertvector(wallFloat < radiusFloat, Masks);
        radius = beyond ? wall : radius;
    }
};

using FourLanes = VectorLanes<4, FourDoubles, FourFloats, FourMasks>;
#endif

} // namespace tarnwick
