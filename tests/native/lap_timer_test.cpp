// The lap ring and the microsecond conversion, against the fake clock layer.
#include <gtest/gtest.h>

#include <fenv.h>

#include <cmath>
#include <cstring>
#include <random>

#include "chronolap/binary64.h"
#include "chronolap/lap_timer.h"
#include "tests/fake/fake_clock.h"

namespace {

// Starts a linked ring whose mark is 'mark', with the given frequency.
void initialiseAt(int64_t frequency, int64_t mark) {
    fakeClockReset();
    fakeClock().frequency = frequency;
    // The initialisation reads the counter once, and that reading becomes the mark.
    fakeClock().counterValues = {mark};
    ASSERT_EQ(initHRPCounter(), 0);
    // Dropping the two reads of the initialisation lets a test compare the log with its own calls
    // alone.
    fakeClock().calls.clear();
}

// The list replaces the one before it. A single value also serves several reads in a row, which
// the tests that peek and then take at one counter value rely on.
void counterReads(std::initializer_list<int64_t> values) { fakeClock().counterValues = values; }

}  // namespace

TEST(CountsToMicroseconds, DividesThenMultipliesThenTruncates) {
    // The order of the steps shows in the results: multiplying 249 by 1000000 before dividing
    // would give 249, not 248. INT64_MIN is the one answer for whatever does not fit, the
    // infinities and NaN included.
    const struct {
        int64_t frequency;
        int64_t difference;
        int64_t micros;
    } cases[] = {
        {1000000, 249, 248},  // 249/1e6*1e6 rounds just below 249
        {1000000, 251, 250},
        {1000000, 250, 250},
        {1000000, 10, 10},
        {1000000, 0, 0},
        {10000000, 9, 0},     // under a microsecond
        {10000000, -17, -1},  // -1.7 us truncates toward zero
        {10000000, -5, 0},    // -0.5 us
        {3579545, 3579545, 1000000},
        {1000000, INT64_C(1) << 31, INT64_C(1) << 31},  // no wrap in 64 bits
        {1000000, INT64_C(1) << 32, INT64_C(1) << 32},
        {1, INT64_C(1) << 43, INT64_C(8796093022208000000)},  // inside int64, exact
        {1, INT64_C(9223372036855), INT64_MIN},                      // just outside
        {1, -INT64_C(9223372036855), INT64_MIN},
        {1, INT64_MAX, INT64_MIN},
        {0, 1, INT64_MIN},  // +infinity
        {0, -1, INT64_MIN}, // -infinity
        {0, 0, INT64_MIN},  // NaN
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "frequency " << c.frequency << ", difference " << c.difference);
        // The conversion uses the frequency cached by the initialisation, so each case needs its
        // own. The mark plays no part in it.
        initialiseAt(c.frequency, 0);
        EXPECT_EQ(countsToMicroseconds(c.difference), c.micros);
    }
}

// On x86-64 the compiler's own conversions are exact SSE instructions, so they are a
// reference for the split-word conversions the 32-bit build needs.
TEST(CountsToMicroseconds, MatchesPlainBinary64ArithmeticOverRandomInputs) {
    // The seed differs on each run and is printed with a failure; putting that number here repeats
    // the failing sequence.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937_64 random(seed);
    const int64_t frequencies[] = {1, 1000, 1000000, 3579545, 10000000, 2400000000, INT64_C(1) << 40, INT64_MAX};
    for (int64_t frequency : frequencies) {
        initialiseAt(frequency, 0);
        for (int i = 0; i < 20000; ++i) {
            // Shifting by 0 to 63 bits spreads the inputs over all magnitudes. Without it nearly
            // all would be close to the int64 limits, while a shift of 63 leaves 0 or -1.
            const int shift = static_cast<int>(random() % 64);
            const int64_t difference = static_cast<int64_t>(random()) >> shift;
            const double product = static_cast<double>(difference) / static_cast<double>(frequency) * 1000000.0;
            // The range is tested before the cast because converting an out-of-range double to an
            // integer is undefined in C++. The lower bound can be exclusive, since exactly -2^63
            // gives INT64_MIN on either branch.
            const int64_t expected = (std::isfinite(product) && product > -9223372036854775808.0 &&
                                      product < 9223372036854775808.0)
                                         ? static_cast<int64_t>(product)
                                         : INT64_MIN;
            ASSERT_EQ(countsToMicroseconds(difference), expected) << "difference " << difference;
        }
    }
}

// The 32-bit targets convert on the halves and the bits; here they meet the 64-bit
// instructions, which are exact references, bit for bit under every rounding mode.
TEST(Binary64, TheWordConversionsMatchTheSixtyFourBitInstructions) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937_64 random(seed);
    for (int mode : {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) {
        fesetround(mode);
        for (int i = 0; i < 20000; ++i) {
            const int64_t v = static_cast<int64_t>(random()) >> (random() % 64);
            const double viaHalves = halvesToDouble(v), viaInstruction = static_cast<double>(v);
            // Comparing the bytes is stricter than ==, which would take -0.0 and +0.0 as equal.
            ASSERT_EQ(std::memcmp(&viaHalves, &viaInstruction, sizeof(double)), 0) << v << " in mode " << mode;
            // Doubles across every exponent, NaNs and infinities among them. The conversions
            // read the range off the bits: none may raise the invalid operation.
            const uint64_t bits = random();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            int32_t small = 0;
            // The exception flags stay set until cleared, and the comparisons of the previous
            // round may have raised one, so they are cleared right before the conversions under
            // test.
            feclearexcept(FE_ALL_EXCEPT);
            const int64_t truncated = truncateToInt64(d);
            const bool smallFits = truncateToInt32(d, &small);
            // The flags are read before the range tests below, because an ordered comparison with
            // a NaN raises the invalid operation itself.
            ASSERT_FALSE(fetestexcept(FE_INVALID)) << d;
            ASSERT_EQ(truncateOnBits(d), truncated) << d;
            // A NaN fails both comparisons and so falls to INT64_MIN. The upper bound is exclusive
            // because 2^63 is one more than int64 can hold.
            const bool inInt64 = d >= -9223372036854775808.0 && d < 9223372036854775808.0;
            ASSERT_EQ(truncated, inInt64 ? static_cast<int64_t>(d) : INT64_MIN) << d;
            // The bounds lie beyond the int32 limits because truncation drops the fraction:
            // 2147483647.5 still becomes 2147483647.
            const bool fits = d > -2147483649.0 && d < 2147483648.0;
            // A result of INT32_MIN counts as not fitting although int32 can hold it, so for
            // -2147483648.0 the function must answer false.
            ASSERT_EQ(smallFits, fits && static_cast<int32_t>(d) != INT32_MIN) << d;
            if (fits && small != INT32_MIN) {
                ASSERT_EQ(small, static_cast<int32_t>(d)) << d;
            }
        }
    }
    // The rounding mode belongs to the thread, so the tests that run after this one would inherit
    // it.
    fesetround(FE_TONEAREST);
}

// The lap queries answer from the cached frequency where they can; wherever they do,
// the answer is the whole rule's, under every rounding mode.
TEST(LapTimer, EveryLapIsTheWholeRulesLow32Bits) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937_64 random(seed);
    // 2^53 is the last point up to which binary64 holds every integer. 2^53 + 1 has to be rounded,
    // and the result depends on the mode.
    const int64_t frequencies[] = {0, 1, 1000, 1000000, 3579545, 2400000000, INT64_C(1) << 53, (INT64_C(1) << 53) + 1,
                                   INT64_MAX, -1000000};
    for (int64_t frequency : frequencies) {
        // The ring is initialised under nearest rounding and queried under each mode, so a
        // frequency rounded once and kept would give a different lap wherever the mode changes
        // that rounding.
        initialiseAt(frequency, 0);
        for (int mode : {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) {
            for (int i = 0; i < 2000; ++i) {
                const int64_t difference = static_cast<int64_t>(random()) >> (random() % 64);
                counterReads({difference});
                fesetround(mode);
                // A peek leaves the mark at 0, so the counter value is itself the difference and
                // the ring serves every round.
                const int32_t lap = peekLap();
                const int64_t whole = countsToMicroseconds(difference);
                // The mode is restored before the ASSERT, which leaves the test at once when it
                // fails.
                fesetround(FE_TONEAREST);
                ASSERT_EQ(lap, static_cast<int32_t>(static_cast<uint32_t>(whole)))
                    << "difference " << difference << ", frequency " << frequency << ", mode " << mode;
            }
        }
    }
}

// A host thread may unmask the invalid, zero-divide and overflow exceptions, so no lap
// may raise them: not a zero frequency, not one past 2^53, not a lap outside int64, not
// the edges of the quick path's ranges, under any rounding mode.
TEST(LapTimer, NoLapRaisesInvalidZeroDivideOrOverflow) {
    const int64_t frequencies[] = {0, 1, 999999, 1000000, 2400000000, INT64_C(1) << 53, (INT64_C(1) << 53) + 1,
                                   INT64_MAX, -1000000, INT64_MIN};
    const int64_t differences[] = {0, 1, -1, INT32_MAX, INT32_MIN, INT64_C(1) << 31, (INT64_C(1) << 62) - 1,
                                   INT64_C(1) << 62, -(INT64_C(1) << 62) - 1, INT64_MAX, INT64_MIN};
    for (int mode : {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) {
        for (int64_t frequency : frequencies) {
            for (int64_t difference : differences) {
                SCOPED_TRACE(::testing::Message() << "frequency " << frequency << ", difference " << difference
                                                  << ", mode " << mode);
                fakeClockReset();
                fakeClock().frequency = frequency;
                // The first value is the mark; the peek and the take then each read the same
                // difference.
                fakeClock().counterValues = {0, difference, difference};
                // Clearing before the initialisation puts any arithmetic done there under the
                // check as well.
                feclearexcept(FE_ALL_EXCEPT);
                initHRPCounter();
                fesetround(mode);
                peekLap();
                takeLap();
                countsToMicroseconds(difference);
                // The inexact flag is left out because ordinary laps raise it: 1/1000000 has no
                // exact binary64 value.
                const int raised = fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
                fesetround(FE_TONEAREST);
                EXPECT_EQ(raised, 0) << "invalid " << FE_INVALID << ", zero-divide " << FE_DIVBYZERO << ", overflow "
                                     << FE_OVERFLOW;
            }
        }
    }
}

TEST(LapTimer, TakeMovesTheMarkAndPeekLeavesIt) {
    enum Op { Take, Peek, TakeExport, TakeIntoVariable };
    // The steps share one ring, so their order matters. The last peek, at 750, gives 0 only if the
    // take into a variable moved the mark as the other takes do.
    const struct {
        Op op;
        int64_t counter;
        int32_t micros;
    } steps[] = {
        {Take, 350, 250},  // since the initialisation at 100
        {Take, 400, 50},   // since the first take
        {Peek, 450, 50},
        {Peek, 500, 100},  // same mark, not smaller
        {Take, 600, 200},  // from the mark, not from the last peek
        {Peek, 610, 10},   // from that take
        {TakeExport, 700, 100},
        {TakeIntoVariable, 750, 50},
        {Peek, 750, 0},
    };
    initialiseAt(1000000, 100);
    for (const auto& s : steps) {
        SCOPED_TRACE(::testing::Message() << "counter " << s.counter);
        counterReads({s.counter});
        int32_t got = 0;
        switch (s.op) {
        case Take: got = takeLap(); break;
        case Peek: got = peekLap(); break;
        case TakeExport: got = aqueryHRPmicrosec_cfunc(); break;
        case TakeIntoVariable: ASSERT_EQ(aqueryHRPmicrosec(&got), 0); break;
        }
        EXPECT_EQ(got, s.micros);
        EXPECT_EQ(fakeClockCalls(), "QueryPerformanceCounter") << "one counter read, no frequency read";
        // Without this the log would grow from step to step and the check for a single read would
        // fail at the second.
        fakeClock().calls.clear();
    }
}

TEST(LapTimer, PeekExportMeasuresFromTheSameMark) {
    initialiseAt(1000000, 0);
    counterReads({30});
    EXPECT_EQ(aqueryHRPmicrosec_n_cfunc(), 30);
    counterReads({70});
    // A peek that moved the mark would give 40 here, the time since 30.
    EXPECT_EQ(aqueryHRPmicrosec_n_cfunc(), 70);
    EXPECT_EQ(takeLap(), 70);
}

TEST(LapTimer, LapValuesAreTheLow32BitsOfTheMicroseconds) {
    const struct {
        int64_t counts;
        int32_t lap;
    } cases[] = {
        {(INT64_C(1) << 31) - 1, INT32_MAX},
        {INT64_C(1) << 31, INT32_MIN},      // about 35.8 minutes reads negative
        {(INT64_C(1) << 32) + 7, 7},        // about 71.6 minutes wraps to near 0
        {-(INT64_C(1) << 32) - 7, -7},
        {INT64_C(5) << 60, 0},              // beyond int64 microseconds: -2^63, low word 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counts);
        initialiseAt(1000000, 0);
        counterReads({c.counts});
        // The peek has to come first: the take moves the mark to this counter value, and a peek
        // after it would read 0.
        EXPECT_EQ(peekLap(), c.lap);
        EXPECT_EQ(takeLap(), c.lap);
    }
}

TEST(LapTimer, TheCounterDifferenceWrapsModulo2To64) {
    // The counter passes from INT64_MAX to INT64_MIN between the two readings: 10 steps from
    // INT64_MAX - 9 to INT64_MIN and 10 more to INT64_MIN + 10 make 20.
    initialiseAt(1000000, INT64_MAX - 9);
    counterReads({INT64_MIN + 10});
    EXPECT_EQ(takeLap(), 20);
}

TEST(LapTimer, ReinitialisingRestartsTheMarkFromEitherNode) {
    // Each take moves the cursor to the other node, so zero to three takes start the new
    // initialisation from both nodes, before and after each has been used.
    for (int takesBefore : {0, 1, 2, 3}) {
        SCOPED_TRACE(takesBefore);
        initialiseAt(1000000, 0);
        for (int i = 0; i < takesBefore; ++i) {
            counterReads({10 * (i + 1)});
            takeLap();
        }
        counterReads({1000});
        ASSERT_EQ(initHRPCounter(), 0);
        counterReads({1100});
        // The lap counts from 1000. After three takes the old mark would be 30, and a lap from it
        // would read 1070.
        EXPECT_EQ(takeLap(), 100);
        counterReads({1150});
        EXPECT_EQ(peekLap(), 50);
    }
}

TEST(LapTimer, InitialisationReadsFrequencyThenCounterAndReportsFailures) {
    const struct {
        bool frequencyFails;
        bool counterFails;
        int32_t result;
        const char* calls;
    } cases[] = {
        {false, false, 0, "QueryPerformanceFrequency QueryPerformanceCounter"},
        {true, false, 1, "QueryPerformanceFrequency"},
        {false, true, 1, "QueryPerformanceFrequency QueryPerformanceCounter"},
    };
    for (const auto& c : cases) {
        // Initialising again for each row starts it from a linked ring and drops the failure
        // settings of the row before.
        initialiseAt(1000000, 0);
        fakeClock().frequencyFails = c.frequencyFails;
        fakeClock().counterFails = c.counterFails;
        // A failed frequency read ends the initialisation with 1 before the counter is touched; a
        // failed counter read also gives 1, but after both calls.
        EXPECT_EQ(initHRPCounter(), c.result);
        EXPECT_EQ(fakeClockCalls(), c.calls);
    }
}

TEST(LapTimer, FailedFrequencyReadOnALinkedRingKeepsTheOldMark) {
    initialiseAt(1000000, 100);
    fakeClock().frequencyFails = true;  // leaves the cached frequency as it was
    // 900 is there for the failed initialisation to pick up if it went on to read the counter. The
    // mark would then be 900 and the lap at 400 would be -500 instead of 300.
    counterReads({900});
    EXPECT_EQ(initHRPCounter(), 1);
    counterReads({400});
    EXPECT_EQ(takeLap(), 300);
}

TEST(LapTimer, ZeroFrequencyLeftByAFailedReadGivesZeroLaps) {
    initialiseAt(1000000, 100);
    fakeClock().frequencyFails = true;
    fakeClock().frequencyWritesOnFailure = true;
    fakeClock().frequencyLeftOnFailure = 0;
    EXPECT_EQ(initHRPCounter(), 1);
    // Counter 100 gives 0/0, the larger values a positive number over 0 and -7 a negative one.
    // Each of them converts to INT64_MIN, whose low 32 bits are 0.
    for (int64_t counter : {100, 101, 5000000, -7}) {
        counterReads({counter});
        EXPECT_EQ(peekLap(), 0);
        EXPECT_EQ(takeLap(), 0);
    }
}

TEST(LapTimer, FailedCounterReadAtInitialisationLeavesARingReset) {
    initialiseAt(1000000, 0);
    counterReads({50});
    takeLap();  // cursor now on the other node
    fakeClock().counterFails = true;
    fakeClock().counterWritesOnFailure = true;
    fakeClock().counterLeftOnFailure = 1000;
    EXPECT_EQ(initHRPCounter(), 1);
    // The next read has to succeed so that it delivers 1250. Measured from the mark of the earlier
    // take, 50, the lap would be 1200.
    fakeClock().counterFails = false;
    counterReads({1250});
    EXPECT_EQ(takeLap(), 250) << "the mark is what the failed read left";
}

TEST(LapTimer, LapQueriesIgnoreAFailedCounterRead) {
    initialiseAt(1000000, 100);
    fakeClock().counterFails = true;
    fakeClock().counterWritesOnFailure = true;
    fakeClock().counterLeftOnFailure = 160;
    // Whatever the failed read stored is used as the reading: 160 less the mark at 100 gives 60.
    // The peek and the take agree, and neither reports the failure.
    EXPECT_EQ(peekLap(), 60);
    EXPECT_EQ(takeLap(), 60);
}

TEST(LapTimer, NullVariableIsRefusedAndTheMarkStays) {
    initialiseAt(1000000, 100);
    // The pointer is tested before the counter is read, so a refused call costs no lap: the take
    // at 130 still counts from 100.
    EXPECT_EQ(aqueryHRPmicrosec(nullptr), 1);
    EXPECT_EQ(fakeClockCalls(), "");
    counterReads({130});
    EXPECT_EQ(takeLap(), 30);
}
