// Chronolap's clock-reading exports and loader entry, against the fake clock layer.
#include <gtest/gtest.h>

#include "chronolap/clock_exports.h"
#include "chronolap/lap_timer.h"
#include "tests/fake/fake_clock.h"

namespace {
// None of the tested readings, nor either half of a tested counter value, equals this pattern, so
// a write one word too far on either side changes a guard word.
const uint32_t guard = 0xA5A5A5A5u;
}

TEST(ClockExports, MillisecondReadingsPassUnchangedInExactlyOneWord) {
    typedef int32_t (*Export)(uint32_t*);
    const struct {
        const char* name;
        Export fn;
        uint32_t FakeClock::*source;
    } exports[] = {{"timeGetTime", mmtGetTime, &FakeClock::mmTime}, {"GetTickCount", getTickCount, &FakeClock::tickCount}};
    for (const auto& e : exports) {
        for (uint32_t value : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(::testing::Message() << e.name << " " << value);
            fakeClockReset();
            // The member pointer puts the value into the one clock this export should read. The
            // log compared below then shows that it read that clock and read it once.
            fakeClock().*e.source = value;
            uint32_t words[3] = {guard, guard, guard};
            EXPECT_EQ(e.fn(&words[1]), 0);
            EXPECT_EQ(words[0], guard);
            EXPECT_EQ(words[1], value);
            EXPECT_EQ(words[2], guard);
            EXPECT_EQ(fakeClockCalls(), e.name);
        }
    }
}

TEST(ClockExports, CounterValuesGoLowWordFirstIntoExactlyTwoWords) {
    // 0x80000000 must leave the high word 0, with no sign carried up, while 0x123456789ABCDEF0
    // must give 0x9ABCDEF0 and then 0x12345678.
    const int64_t values[] = {0, 1, 0xFFFFFFFF, 0x80000000, INT64_C(0x100000000), INT64_C(0x123456789ABCDEF0),
                              INT64_MAX, -1, INT64_MIN};
    for (int64_t value : values) {
        for (bool counter : {false, true}) {
            SCOPED_TRACE(::testing::Message() << (counter ? "counter " : "frequency ") << value);
            fakeClockReset();
            fakeClock().frequency = value;
            // Both sources hold the same value, so the words cannot show which one was read; the
            // call log at the end of the loop does.
            fakeClock().counterValues = {value};
            uint32_t words[4] = {guard, guard, guard, guard};
            EXPECT_EQ((counter ? queryHRPCounter : queryHRPFrequency)(&words[1]), 0);
            EXPECT_EQ(words[0], guard);
            EXPECT_EQ(words[1], static_cast<uint32_t>(value));
            // The shift is done on the unsigned value so that the sign plays no part: INT64_MIN
            // gives 0x80000000 here.
            EXPECT_EQ(words[2], static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
            EXPECT_EQ(words[3], guard);
            EXPECT_EQ(fakeClockCalls(), counter ? "QueryPerformanceCounter" : "QueryPerformanceFrequency");
        }
    }
}

TEST(ClockExports, FailedReadsLeaveBothWordsAsTheCallerFilledThem) {
    for (bool counter : {false, true}) {
        SCOPED_TRACE(counter);
        fakeClockReset();
        fakeClock().frequencyFails = fakeClock().counterFails = true;
        // The failing clock still stores a value, so an export that ignored the result and passed
        // it on would leave 0x05060708 in the first word.
        fakeClock().frequencyWritesOnFailure = fakeClock().counterWritesOnFailure = true;
        fakeClock().frequencyLeftOnFailure = fakeClock().counterLeftOnFailure = 0x0102030405060708;
        uint32_t words[2] = {0x11111111u, 0x22222222u};
        EXPECT_EQ((counter ? queryHRPCounter : queryHRPFrequency)(words), 1);
        EXPECT_EQ(words[0], 0x11111111u);
        EXPECT_EQ(words[1], 0x22222222u);
    }
}

TEST(ClockExports, NullPointersAreRefusedWithoutAClockRead) {
    for (int32_t (*fn)(uint32_t*) : {mmtGetTime, getTickCount, queryHRPFrequency, queryHRPCounter}) {
        fakeClockReset();
        EXPECT_EQ(fn(nullptr), 1);
        EXPECT_EQ(fakeClockCalls(), "");
    }
}

TEST(ClockExports, FrequencyExportReadsAfreshAndLeavesTheLapTimersCopy) {
    fakeClockReset();
    fakeClock().counterValues = {0};
    ASSERT_EQ(initHRPCounter(), 0);
    uint32_t words[2];
    for (int64_t frequency : {2000000, 3000000}) {
        fakeClock().frequency = frequency;
        ASSERT_EQ(queryHRPFrequency(words), 0);
        EXPECT_EQ(words[0], static_cast<uint32_t>(frequency));
    }
    ASSERT_EQ(queryHRPCounter(words), 0);
    // 500 counts from the mark at 0 make 500 microseconds at 1000000 counts a second. Had the
    // export refreshed the timer's copy to 3000000, the lap would be 166.
    fakeClock().counterValues = {500};
    EXPECT_EQ(takeLap(), 500) << "still the frequency cached by the initialisation";
}

TEST(LoaderEntry, AnswersOneToEveryReasonAndDoesNothing) {
    fakeClockReset();
    // Windows defines reasons 0 to 3; the larger ones check that an unknown reason gets the same
    // answer. A 0 at process attach would make the load fail.
    for (uint32_t reason : {0u, 1u, 2u, 3u, 4u, 0x80000000u, 0xFFFFFFFFu}) EXPECT_EQ(DllMain(nullptr, reason, nullptr), 1);
    EXPECT_EQ(fakeClockCalls(), "");
}
