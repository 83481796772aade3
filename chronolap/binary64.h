// Conversions between 64-bit integers and binary64 for the lap arithmetic, defined for
// every input, kept off the x87 unit and free of the invalid operation: a range is read
// off the bits before anything converts, so a host thread with that exception unmasked
// sees no trap. Each target's path:
//
//   target  int64 to binary64         truncation to int64                quick lap (lap_timer.cpp)
//   i686    on the halves, SSE2       on the bits; SSE2 below 2^31       one asm block of SSE2
//   x86-64  one SSE2 conversion       range on the bits, then SSE2       the compiler's SSE2
//   arm64   one FP conversion         range on the bits, then FP         the compiler's FP
//   armhf   on the halves, VFP        on the bits; VFP below 2^31        the compiler's VFP
//
// The quick lap's arithmetic is in lap_timer.cpp, beside the cached frequency it divides
// by; this header serves its wide differences and every other lap. The shape of this
// code keeps the lap paths at their instruction budget: `make bench` counts them on the
// shipped DLLs into docs/benchmarks.md, with the targets beside the counts.
#pragma once
#include <stdint.h>

// Exact below 2^53 and rounded once (in the thread's rounding mode) above, on every
// target: high * 2^32 is exact, and the sum is the one rounding.
static inline double halvesToDouble(int64_t v) {
    if (v == static_cast<int32_t>(v)) return static_cast<double>(static_cast<int32_t>(v));
    const uint64_t u = static_cast<uint64_t>(v);
    const int32_t high = static_cast<int32_t>(u >> 32);
    const uint32_t low = static_cast<uint32_t>(u);
    const double lowPart = static_cast<double>(static_cast<int32_t>(low ^ 0x80000000u)) + 2147483648.0;
    return static_cast<double>(high) * 4294967296.0 + lowPart;
}

// The biased exponent, read as an integer: a floating comparison would raise the invalid
// operation for a NaN (and, on ARM, read the status register).
static inline int biasedExponent(double d) {
    uint64_t bits;
    __builtin_memcpy(&bits, &d, sizeof bits);
    return static_cast<int>((bits >> 52) & 0x7FF);
}

// Truncation toward zero read off the bits; -2^63 for NaN, infinities and |d| >= 2^63.
static inline int64_t truncateOnBits(double d) {
    uint64_t bits;
    __builtin_memcpy(&bits, &d, sizeof bits);
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
    if (exponent < 0) return 0;            // |d| < 1, zero and subnormals included
    if (exponent >= 63) return INT64_MIN;  // NaN, infinity, |d| >= 2^63 (and -2^63 itself)
    const uint64_t mantissa = (bits & 0x000FFFFFFFFFFFFFull) | 0x0010000000000000ull;
    const uint64_t magnitude = exponent >= 52 ? mantissa << (exponent - 52) : mantissa >> (52 - exponent);
    return (bits >> 63) ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

#if defined(__x86_64__) || defined(__aarch64__)
// One instruction, rounding as the halves do.
static inline double toBinary64(int64_t v) { return static_cast<double>(v); }
#else
static inline double toBinary64(int64_t v) { return halvesToDouble(v); }
#endif

// Truncation toward zero when |d| < 2^31; false otherwise (and for NaN), so the caller
// takes the full conversion. Below 2^31 in magnitude the instruction truncates whatever
// the rounding mode and cannot overflow.
static inline bool truncateToInt32(double d, int32_t* out) {
    if (biasedExponent(d) >= 1023 + 31) return false;
    *out = static_cast<int32_t>(d);
    return true;
}

// Truncation toward zero to 64 bits; -2^63 for NaN, infinities and |d| >= 2^63.
static inline int64_t truncateToInt64(double d) {
#if defined(__x86_64__) || defined(__aarch64__)
    if (biasedExponent(d) >= 1023 + 63) return INT64_MIN;
    return static_cast<int64_t>(d);
#else
    int32_t small;
    if (truncateToInt32(d, &small)) return small;
    return truncateOnBits(d);
#endif
}
