// The lap ring: two nodes, a cursor on the scratch node, and the mark in the other.
// A lap query reads the counter straight into the scratch node and, to take a lap, moves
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

// Initialised is one fact, the ring's links: set by the first initialisation whose
// frequency read succeeds, never cleared. quickPathOn is derived from it and from the
// frequency's range at each initialisation, so that the common lap path tests one flag
// for both. Every lap query reads quickPathOn; only with it off does it read a link, to
// tell "not initialised" from a frequency the quick path cannot take.
// The range: from 1 MHz (every real counter) a difference the quick path takes gives a
// lap its truncation holds, so it checks no range; up to 2^53 the frequency converts
// exactly, so the cached binary64 holds under any rounding mode and is not redone per
// query. Any other frequency, zero among them, leaves every query to the whole rule.
static bool quickPathOn;
static double quickLapFrequency;  // hrpFrequency as binary64 while quickPathOn, else 0

static void cacheFrequency() {
    quickPathOn = lapNodeA.link && hrpFrequency >= 1000000 && hrpFrequency <= (INT64_C(1) << 53);
    quickLapFrequency = quickPathOn ? toBinary64(hrpFrequency) : 0.0;
}

// The whole rule, for every input: converts the frequency afresh. Out of line, so that
// the quick lap inlined into every export stays as short as it is. A zero frequency is
// caught on the integer (its quotient is infinite or NaN, so the product is -2^63) and
// never divides; any other keeps the product finite, |difference / frequency| <= 2^63,
// and truncateToInt64 reads its range before converting.
__attribute__((noinline)) int64_t countsToMicroseconds(int64_t difference) {
    if (hrpFrequency == 0) return INT64_MIN;
    return truncateToInt64(toBinary64(difference) / toBinary64(hrpFrequency) * microsecondsPerSecond);
}

static inline int32_t low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

static inline int64_t wrappingDifference(int64_t later, int64_t earlier) {
    return static_cast<int64_t>(static_cast<uint64_t>(later) - static_cast<uint64_t>(earlier));
}

// The lap by the whole rule, from the scratch node's reading to the node its link names:
// for a difference too wide for the quick path, and for every lap while the quick path
// is off. Kept out of line so that the quick path holds nothing across it, and taking
// the node (not cloned into one that takes the two values) so that the quick path keeps
// no copy of the reading for it.
__attribute__((noinline, noclone)) static int32_t lapByWholeRule(const LapSample* reading) {
    return low32(countsToMicroseconds(wrappingDifference(reading->value, reading->link->value)));
}

// A take makes the reading the new mark (the old mark becomes the scratch node); a peek
// leaves the mark where it is.
enum class Lap { take, peek };

// Every query while the quick path is off: before the first initialisation (0, and no
// mark moves), and at a frequency below 1 MHz or past 2^53.
__attribute__((noinline)) static int32_t lapWithQuickPathOff(LapSample* reading, bool movesMark) {
    LapSample* const mark = reading->link;
    if (!mark) return 0;  // no initHRPCounter got past its frequency read yet
    if (movesMark) lapCursor = mark;
    return lapByWholeRule(reading);
}

// The lap from the cached frequency in a handful of instructions, for a difference of at
// most 2^31 in magnitude on the 32-bit targets (the lap is then under 2^31 + 1 after its
// two roundings, and truncates into 32 bits), of at most 2^62 on the 64-bit ones (under
// 2^63 after three). False for a wider one.
static inline __attribute__((always_inline)) bool quickLap(int64_t difference, int32_t* lap) {
#if defined(__x86_64__) || defined(__aarch64__)
    // It fits 63 bits when doubling it does not overflow: on x86-64 one multiplication
    // into a spare register (an addition would need a copy first), on arm64 an addition
    // that sets the flags.
    int64_t twice;
#if defined(__x86_64__)
    if (__builtin_mul_overflow(difference, 2, &twice)) return false;
#else
    if (__builtin_add_overflow(difference, difference, &twice)) return false;
#endif
    *lap = low32(static_cast<int64_t>(static_cast<double>(difference) / quickLapFrequency * microsecondsPerSecond));
    return true;
#else
    // It fits 32 bits when the high word is the low word's sign. (Tested on the words:
    // as a 64-bit comparison it costs the 32-bit targets a register pair.)
    const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(difference));
    const int32_t high = static_cast<int32_t>(static_cast<uint64_t>(difference) >> 32);
    if (high != (low >> 31)) return false;
#if defined(__i386__)
    // The same four SSE2 operations the compiler would emit, in one block, so that the
    // lap queries hold no binary64 value of their own: given one, the compiler realigns
    // their stack frames against spills that never happen.
    float sseRegister;  // names an XMM register for the block, which uses it whole as a binary64
    __asm__("cvtsi2sd %[d], %[x]\n\t"
            "divsd %[f], %[x]\n\t"
            "mulsd %[s], %[x]\n\t"
            "cvttsd2si %[x], %[r]"
            : [r] "=r"(*lap), [x] "=&x"(sseRegister)
            : [d] "rm"(low), [f] "m"(quickLapFrequency), [s] "m"(microsecondsPerSecond));
#else
    *lap = static_cast<int32_t>(static_cast<double>(low) / quickLapFrequency * microsecondsPerSecond);
#endif
    return true;
#endif
}

// Every lap query: inlined into each lap export and into takeLap and peekLap, which the
// host handlers call, so each is one straight path.
static inline __attribute__((always_inline)) int32_t readLap(Lap lap) {
    LapSample* const scratch = lapCursor;
    // The first action. Its result is not looked at: the counter cannot fail on any Windows
    // since XP (nor CLOCK_MONOTONIC on Linux), and a failed read would leave the scratch
    // node as it was, giving a lap from an old reading rather than anything unsafe.
    QueryPerformanceCounter(&scratch->value);
    if (__builtin_expect(!quickPathOn, 0)) return lapWithQuickPathOff(scratch, lap == Lap::take);
    LapSample* const mark = scratch->link;     // quickPathOn: the ring is linked
    if (lap == Lap::take) lapCursor = mark;
    int32_t micros;
    if (__builtin_expect(quickLap(wrappingDifference(scratch->value, mark->value), &micros), 1)) return micros;
    return lapByWholeRule(scratch);
}

int32_t takeLap() { return readLap(Lap::take); }

int32_t peekLap() { return readLap(Lap::peek); }

CHRONO_EXPORT int32_t initHRPCounter() {
    const bool frequencyRead = QueryPerformanceFrequency(&hrpFrequency);
    if (frequencyRead) {
        lapCursor = &lapNodeA;
        lapNodeA.link = &lapNodeB;
        lapNodeB.link = &lapNodeA;
    }
    cacheFrequency();  // whatever the read left in hrpFrequency, even when it failed
    if (!frequencyRead) return 1;
    return QueryPerformanceCounter(&lapNodeB.value) ? 0 : 1;
}

// A null pointer is refused before anything happens: the call returns 1, takes no
// reading and leaves the mark where it was.
CHRONO_EXPORT int32_t aqueryHRPmicrosec(int32_t* lap) {
    if (__builtin_expect(!lap, 0)) return 1;
    const int32_t value = readLap(Lap::take);
    // The pointer is read again from where the caller passed it rather than held across
    // the counter read in a register that would have to be saved and restored.
    __asm__("" : "+m"(lap));
    *lap = value;
    return 0;
}

CHRONO_EXPORT int32_t aqueryHRPmicrosec_cfunc() { return readLap(Lap::take); }

CHRONO_EXPORT int32_t aqueryHRPmicrosec_n_cfunc() { return readLap(Lap::peek); }
