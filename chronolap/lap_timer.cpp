// The lap ring: two nodes, a cursor on the scratch node, and the mark in the other.
// A lap query reads the counter straight into the scratch node and, to advance, moves
// the cursor one node on, so the mark changes by one pointer store and is never copied.
#include "chronolap/lap_timer.h"

#include "chronolap/binary64.h"

struct LapSample {
    int64_t value;
    LapSample* link;
};

static LapSample lapNodeA;
static LapSample lapNodeB;
static LapSample* lapCursor = &lapNodeA;
static int64_t hrpFrequency;
static const double microsecondsPerSecond = 1000000.0;

// hrpFrequency as binary64, set wherever hrpFrequency is. Up to 2^53 (every real
// counter) the conversion is exact, so it holds under any rounding mode and need not
// be redone per query; above, it is NaN and every query converts afresh.
static double hrpFrequencyExact;

static void cacheFrequency() {
    const int64_t limit = INT64_C(1) << 53;
    hrpFrequencyExact = hrpFrequency >= -limit && hrpFrequency <= limit ? toBinary64(hrpFrequency) : __builtin_nan("");
}

// The whole rule, for every input: converts the frequency afresh.
__attribute__((noinline)) int64_t countsToMicroseconds(int64_t difference) {
    return truncateToInt64(toBinary64(difference) / toBinary64(hrpFrequency) * microsecondsPerSecond);
}

static inline int32_t low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

static inline int64_t wrappingDifference(int64_t later, int64_t earlier) {
    return static_cast<int64_t>(static_cast<uint64_t>(later) - static_cast<uint64_t>(earlier));
}

// The whole rule for the lap that ends at 'reading', from the node its link names.
// Kept out of line so that the common case below holds nothing across it.
__attribute__((noinline)) static int32_t fullLap(const LapSample* reading) {
    return low32(countsToMicroseconds(wrappingDifference(reading->value, reading->link->value)));
}

// The common case in a handful of instructions, with the cached frequency: on the
// 32-bit targets a difference and a lap that fit 32 bits, on the 64-bit ones any lap
// within int64. Everything else (and a frequency past 2^53) takes the whole rule,
// which gives the same result wherever both answer.
static inline __attribute__((always_inline)) int32_t lapMicroseconds(const LapSample* reading) {
    const int64_t difference = wrappingDifference(reading->value, reading->link->value);
#if defined(__x86_64__) || defined(__aarch64__)
    const int64_t micros = truncateToInt64(toBinary64(difference) / hrpFrequencyExact * microsecondsPerSecond);
    if (__builtin_expect(micros != INT64_MIN, 1)) return low32(micros);
#else
    // It fits 32 bits when the high word is the low word's sign. (Tested on the words:
    // as a 64-bit comparison it costs the 32-bit targets a register pair.)
    const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(difference));
    const int32_t high = static_cast<int32_t>(static_cast<uint64_t>(difference) >> 32);
    int32_t micros;
#if defined(__i386__)
    if (__builtin_expect(high == (low >> 31), 1) &&
        quickMicroseconds32(low, &hrpFrequencyExact, &microsecondsPerSecond, &micros))
        return micros;
#else
    if (__builtin_expect(high == (low >> 31), 1) &&
        truncateToInt32(static_cast<double>(low) / hrpFrequencyExact * microsecondsPerSecond, &micros))
        return micros;
#endif
#endif
    return fullLap(reading);
}

// Inlined into each export and handler that takes a lap, so each is one straight path.
static inline __attribute__((always_inline)) int32_t advancingLap() {
    LapSample* const scratch = lapCursor;
    QueryPerformanceCounter(&scratch->value);   // first action; its result is not looked at
    LapSample* const mark = scratch->link;
    if (!mark) return 0;                        // no initHRPCounter got past its frequency read yet
    lapCursor = mark;                           // the reading becomes the mark, the old mark the scratch
    return lapMicroseconds(scratch);
}

static inline __attribute__((always_inline)) int32_t nonAdvancingLap() {
    LapSample* const scratch = lapCursor;
    QueryPerformanceCounter(&scratch->value);
    if (!scratch->link) return 0;
    return lapMicroseconds(scratch);
}

int32_t takeLap() { return advancingLap(); }

int32_t peekLap() { return nonAdvancingLap(); }

CHRONO_EXPORT int32_t initHRPCounter() {
    const bool frequencyRead = QueryPerformanceFrequency(&hrpFrequency);
    cacheFrequency();  // whatever the read left in hrpFrequency, even when it failed
    if (!frequencyRead) return 1;
    lapCursor = &lapNodeA;
    lapNodeA.link = &lapNodeB;
    lapNodeB.link = &lapNodeA;
    return QueryPerformanceCounter(&lapNodeB.value) ? 0 : 1;
}

// A null pointer is refused before anything happens: the call returns 1, takes no
// reading and leaves the mark where it was.
CHRONO_EXPORT int32_t aqueryHRPmicrosec(int32_t* lap) {
    if (__builtin_expect(!lap, 0)) return 1;
    const int32_t value = advancingLap();
    // The pointer is read again from where the caller passed it rather than held across
    // the counter read in a register that would have to be saved and restored.
    __asm__("" : "+m"(lap));
    *lap = value;
    return 0;
}

CHRONO_EXPORT int32_t aqueryHRPmicrosec_cfunc() { return advancingLap(); }

CHRONO_EXPORT int32_t aqueryHRPmicrosec_n_cfunc() { return nonAdvancingLap(); }
