// The lap ring: two nodes, a cursor on the scratch node, and the mark in the other.
// A lap query reads the counter straight into the scratch node and, to advance, moves
// the cursor one node on, so the mark changes by one pointer store and is never copied.
#include "chronolap/lap_timer.h"

struct LapSample {
    int64_t value;
    LapSample* link;
};

static LapSample lapNodeA;
static LapSample lapNodeB;
static LapSample* lapCursor = &lapNodeA;
static int64_t hrpFrequency;
static const double microsecondsPerSecond = 1000000.0;

// The 32-bit target has no SSE2 instruction for 64-bit integers, and GCC's own
// conversions go through the x87 unit and its control word. These two work on the
// halves and on the bits instead, so only SSE2 arithmetic touches a double.
static inline double exactToDouble(int64_t v) {
    if (v == static_cast<int32_t>(v)) return static_cast<double>(static_cast<int32_t>(v));  // one cvtsi2sd
    const uint64_t u = static_cast<uint64_t>(v);
    const int32_t high = static_cast<int32_t>(u >> 32);
    const uint32_t low = static_cast<uint32_t>(u);
    const double lowPart = static_cast<double>(static_cast<int32_t>(low ^ 0x80000000u)) + 2147483648.0;
    // high * 2^32 is exact; the sum rounds at most once, and not at all below 2^53.
    return static_cast<double>(high) * 4294967296.0 + lowPart;
}

static inline int64_t truncateToInt64(double d) {
    // Laps under 35 minutes take this path: SSE2's 32-bit conversion truncates toward
    // zero whatever the rounding mode, and NaN fails both comparisons.
    if (d > -2147483649.0 && d < 2147483648.0) return static_cast<int32_t>(d);
    uint64_t bits;
    __builtin_memcpy(&bits, &d, sizeof bits);
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
    if (exponent < 0) return 0;                 // |d| < 1, zero and subnormals included
    if (exponent >= 63) return INT64_MIN;       // NaN, infinity, |d| >= 2^63 (and -2^63 itself)
    const uint64_t mantissa = (bits & 0x000FFFFFFFFFFFFFull) | 0x0010000000000000ull;
    const uint64_t magnitude = exponent >= 52 ? mantissa << (exponent - 52) : mantissa >> (52 - exponent);
    return (bits >> 63) ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

// Inlined into each lap query, which runs it right after its counter read.
static inline __attribute__((always_inline)) int64_t microseconds(int64_t difference) {
    const double quotient = exactToDouble(difference) / exactToDouble(hrpFrequency);
    return truncateToInt64(quotient * microsecondsPerSecond);
}

int64_t countsToMicroseconds(int64_t difference) { return microseconds(difference); }

static inline int32_t low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

static inline int64_t wrappingDifference(int64_t later, int64_t earlier) {
    return static_cast<int64_t>(static_cast<uint64_t>(later) - static_cast<uint64_t>(earlier));
}

int32_t takeLap() {
    LapSample* const scratch = lapCursor;
    QueryPerformanceCounter(&scratch->value);   // first action; its result is not looked at
    LapSample* const mark = scratch->link;
    if (!mark) return 0;                        // no initHRPCounter got past its frequency read yet
    lapCursor = mark;                           // the reading becomes the mark, the old mark the scratch
    return low32(microseconds(wrappingDifference(scratch->value, mark->value)));
}

int32_t peekLap() {
    LapSample* const scratch = lapCursor;
    QueryPerformanceCounter(&scratch->value);
    const LapSample* const mark = scratch->link;
    if (!mark) return 0;
    return low32(microseconds(wrappingDifference(scratch->value, mark->value)));
}

CHRONO_EXPORT int32_t initHRPCounter() {
    if (!QueryPerformanceFrequency(&hrpFrequency)) return 1;
    lapCursor = &lapNodeA;
    lapNodeA.link = &lapNodeB;
    lapNodeB.link = &lapNodeA;
    return QueryPerformanceCounter(&lapNodeB.value) ? 0 : 1;
}

// A null pointer is refused before anything happens: the call returns 1, takes no
// reading and leaves the mark where it was.
CHRONO_EXPORT int32_t aqueryHRPmicrosec(int32_t* lap) {
    if (!lap) return 1;
    *lap = takeLap();
    return 0;
}

CHRONO_EXPORT int32_t aqueryHRPmicrosec_cfunc() { return takeLap(); }

CHRONO_EXPORT int32_t aqueryHRPmicrosec_n_cfunc() { return peekLap(); }
