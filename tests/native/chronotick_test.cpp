// Chronotick's four-argument exports against the fake clock layer.
#include <gtest/gtest.h>

#include "chronotick/chronotick.h"
#include "tests/fake/fake_clock.h"

namespace {
// Calls the exports directly with the fake clock as the platform beneath them, and checks the
// return value, the words stored and the exact list of platform calls. Each case resets the fake,
// scripts it and only then makes the call, since the log and the request count would otherwise
// carry over. Unused arguments get a junk value and the words beside an output a guard pattern, so
// that a stray read or write can show.
const uint32_t junk = 0xDEADBEEFu;
const uint32_t guard = 0xA5A5A5A5u;
}  // namespace

TEST(MmtInit, StopsAtTheFirstFailingStepAndNamesIt) {
    // The result numbers the step that failed: 1 for the capability query, 2 for an unsuitable
    // minimum period, 3 for the request. The last row would fail at all three and still gives 1,
    // because the first failure ends the sequence.
    const struct {
        uint32_t devCapsResult;
        uint32_t periodMin;
        uint32_t beginResult;
        int32_t result;
        const char* calls;
        int outstanding;
    } cases[] = {
        {0, 1, 0, 0, "timeGetDevCaps timeBeginPeriod(1)", 1},
        {5, 1, 0, 1, "timeGetDevCaps", 0},  // no request, the record is not read
        {0, 0, 0, 2, "timeGetDevCaps", 0},
        {0, 2, 0, 2, "timeGetDevCaps", 0},
        {0, 1000, 0, 2, "timeGetDevCaps", 0},
        {0, 1, 97, 3, "timeGetDevCaps timeBeginPeriod(1)", 0},
        {5, 2, 97, 1, "timeGetDevCaps", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calls);
        fakeClockReset();
        fakeClock().devCapsResult = c.devCapsResult;
        fakeClock().periodMin = c.periodMin;
        fakeClock().beginResult = c.beginResult;
        EXPECT_EQ(mmtInit(junk, junk, junk, junk), c.result);
        EXPECT_EQ(fakeClockCalls(), c.calls);
        // Holds for the failing rows too, because the fake notes the size before it decides to
        // fail.
        EXPECT_EQ(fakeClock().devCapsSizeSeen, 8u);
        EXPECT_EQ(fakeClock().outstandingRequests, c.outstanding);
    }
}

TEST(MmtFinal, ReleasesUnconditionallyAndReportsThePlatformsAnswer) {
    // The platform's own code is not passed on: 97 comes back as 1. A failed release leaves the
    // fake's count alone, hence 0 in that row and -1 in the one above it.
    const struct {
        int inits;
        uint32_t endResult;
        int32_t result;
        int outstanding;
    } cases[] = {
        {0, 0, 0, -1},  // no init: still asks; the OS decides what an unmatched release means
        {0, 97, 1, 0},
        {1, 0, 0, 0},
        {2, 0, 0, 1},  // two requests, one release: one stays with the OS
    };
    for (const auto& c : cases) {
        fakeClockReset();
        // Runs before endResult is set, on the fake's defaults, under which an init succeeds and
        // adds one request.
        for (int i = 0; i < c.inits; ++i) ASSERT_EQ(mmtInit(junk, junk, junk, junk), 0);
        // Drops what the inits logged, so that the check below sees the release alone.
        fakeClock().calls.clear();
        fakeClock().endResult = c.endResult;
        EXPECT_EQ(mmtFinal(junk, junk, junk, junk), c.result);
        EXPECT_EQ(fakeClockCalls(), "timeEndPeriod(1)");
        EXPECT_EQ(fakeClock().outstandingRequests, c.outstanding);
    }
}

TEST(MillisecondExports, StoreTheReadingUnchangedInExactlyOneWord) {
    typedef int32_t (*Export)(uint32_t*, uint32_t, uint32_t, uint32_t);
    const struct {
        const char* call;
        Export fn;
        // A pointer to member names the fake's field that feeds this export, so one loop can
        // script either clock.
        uint32_t FakeClock::*source;
    } exports[] = {{"timeGetTime", mmtGetTime, &FakeClock::mmTime},
                   {"GetTickCount", tGetTickCount, &FakeClock::tickCount}};
    for (const auto& e : exports) {
        // The middle values sit on both sides of the sign bit, where a signed conversion or a
        // clamp would change the word.
        for (uint32_t value : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(::testing::Message() << e.call << " " << value);
            fakeClockReset();
            fakeClock().*e.source = value;
            // The export gets the address of the middle word, so a write to either side hits a
            // guard.
            uint32_t words[3] = {guard, guard, guard};
            EXPECT_EQ(e.fn(&words[1], junk, junk, junk), 0);
            EXPECT_EQ(words[0], guard);
            EXPECT_EQ(words[1], value);
            EXPECT_EQ(words[2], guard);
            EXPECT_EQ(fakeClockCalls(), e.call);
        }
    }
}

TEST(CounterExports, StoreLowWordFirstInExactlyTwoWordsOrLeaveThemOnFailure) {
    typedef int32_t (*Export)(uint32_t*, uint32_t, uint32_t, uint32_t);
    const struct {
        const char* call;
        Export fn;
    } exports[] = {{"QueryPerformanceFrequency", tQueryPerformanceFrequency},
                   {"QueryPerformanceCounter", tQueryPerformanceCounter}};
    // These cover each half on its own and both together: 0x100000000 must store 0 then 1, and
    // 0x7FFFFFFF80000001 must store 0x80000001 then 0x7FFFFFFF. The negative values check that the
    // high word keeps its sign bit.
    const int64_t values[] = {0, 1, 0x80000000, 0xFFFFFFFF, INT64_C(0x100000000), INT64_C(0x7FFFFFFF80000001), -1,
                              INT64_MIN};
    for (const auto& e : exports) {
        for (int64_t value : values) {
            for (bool fails : {false, true}) {
                SCOPED_TRACE(::testing::Message() << e.call << " " << value << (fails ? " failing" : ""));
                fakeClockReset();
                fakeClock().frequency = value;
                fakeClock().counterValues = {value};
                // Both clocks get the same script, so the body need not know which export is under
                // test.
                fakeClock().frequencyFails = fakeClock().counterFails = fails;
                // A failing read still writes the value through its pointer. An export that gave
                // the platform the caller's own words would therefore change them and fail the
                // checks below.
                fakeClock().frequencyWritesOnFailure = fakeClock().counterWritesOnFailure = true;
                fakeClock().frequencyLeftOnFailure = fakeClock().counterLeftOnFailure = value;
                uint32_t words[4] = {guard, 0x11111111u, 0x22222222u, guard};
                // The sense is turned round: the platform answers 0 for failure, the export 1.
                EXPECT_EQ(e.fn(&words[1], junk, junk, junk), fails ? 1 : 0);
                EXPECT_EQ(words[0], guard);
                EXPECT_EQ(words[1], fails ? 0x11111111u : static_cast<uint32_t>(value));
                EXPECT_EQ(words[2], fails ? 0x22222222u : static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
                EXPECT_EQ(words[3], guard);
                EXPECT_EQ(fakeClockCalls(), e.call);
            }
        }
    }
}

TEST(StoringExports, RefuseANullArgumentWithoutAClockRead) {
    // The four exports share one signature, so a single pointer type covers them. The empty log
    // shows that the null check comes before the platform call.
    for (int32_t (*fn)(uint32_t*, uint32_t, uint32_t, uint32_t) :
         {mmtGetTime, tGetTickCount, tQueryPerformanceFrequency, tQueryPerformanceCounter}) {
        fakeClockReset();
        EXPECT_EQ(fn(nullptr, junk, junk, junk), 1);
        EXPECT_EQ(fakeClockCalls(), "");
    }
}

TEST(V3cQueryPerformanceCounter, ReturnsTheLowWordOrZeroOnFailure) {
    // Only the low 32 bits survive, read as signed: 0x123456789 gives 0x23456789, and a low word
    // with all its bits set gives -1.
    const struct {
        int64_t counter;
        bool fails;
        int32_t result;
    } cases[] = {
        {5, false, 5},
        {INT64_C(0x123456789), false, 0x23456789},
        {0x80000000, false, INT32_MIN},  // bit 31: negative to a script
        {INT64_C(0x700000000), false, 0},  // low word 0 reads like a failure
        {INT64_C(0x7FFFFFFFFFFFFFFF), false, -1},
        {12345, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counter);
        fakeClockReset();
        fakeClock().counterValues = {c.counter};
        fakeClock().counterFails = c.fails;
        fakeClock().counterWritesOnFailure = true;
        // The failing read leaves 12345 behind, so an export that ignored the failure would return
        // that instead of 0.
        fakeClock().counterLeftOnFailure = c.counter;
        EXPECT_EQ(v3cQueryPerformanceCounter(junk, junk, junk, junk), c.result);
        EXPECT_EQ(fakeClockCalls(), "QueryPerformanceCounter");
    }
}

TEST(ChronotickLoaderEntry, AnswersOneToEveryReasonAndDoesNothing) {
    fakeClockReset();
    // The platform defines reasons 0 to 3; the last two values stand for reasons it does not
    // define.
    for (uint32_t reason : {0u, 1u, 2u, 3u, 7u, 0xFFFFFFFFu}) EXPECT_EQ(DllMain(nullptr, reason, nullptr), 1);
    EXPECT_EQ(fakeClockCalls(), "");
}
