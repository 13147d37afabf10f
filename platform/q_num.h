// q_num.h: the arithmetic rules every effect shares.
//
// The show is bit-exact, so conversions and integer wrap-around are done in
// exactly one way everywhere:
//   q_trunc(x)   float or double -> int32, toward zero; beyond the int32 range
//                gives the nearest limit, NaN gives 0 (never undefined).
//   q_add/q_sub/q_mul   int32 arithmetic that wraps modulo 2^32.
// Right shifts of negative int32 values are arithmetic (C++20).
#pragma once
#include <cstdint>

static inline int32_t q_trunc(double x) {
    if (x != x) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return (int32_t)x;
}
static inline int32_t q_trunc(float x) {
    return q_trunc((double)x);
}

// Float -> unsigned, toward zero, saturating at the uint32 range (NaN gives 0).
static inline uint32_t q_truncu(double x) {
    if (!(x > 0.0)) return 0;
    if (x >= 4294967295.0) return UINT32_MAX;
    return (uint32_t)x;
}

static inline int32_t q_add(int32_t a, int32_t b) {
    return (int32_t)((uint32_t)a + (uint32_t)b);
}
static inline int32_t q_sub(int32_t a, int32_t b) {
    return (int32_t)((uint32_t)a - (uint32_t)b);
}
static inline int32_t q_mul(int32_t a, int32_t b) {
    return (int32_t)((uint32_t)a * (uint32_t)b);
}
