// Chronolap's statics as loaded: the lap timer before any initialisation got past its
// frequency read, and the value cell before any value call.
// Its own process: these tests need the statics exactly as at load, in this order.
#include <gtest/gtest.h>

#include "chronolap/lap_timer.h"
#include "tests/fake/fake_clock.h"
#include "tests/fake/fake_host.h"

TEST(UnlinkedLapTimer, QueriesGiveZeroAndAFailedFirstInitialisationKeepsItSo) {
    for (bool afterFailedInit : {false, true}) {
        SCOPED_TRACE(afterFailedInit);
        fakeClockReset();
        if (afterFailedInit) {
            fakeClock().frequencyFails = true;
            fakeClock().frequencyWritesOnFailure = true;
            fakeClock().frequencyLeftOnFailure = 1000000;  // even a plausible leftover links nothing
            ASSERT_EQ(initHRPCounter(), 1);
        }
        fakeClock().counterValues = {123456789};
        EXPECT_EQ(aqueryHRPmicrosec_cfunc(), 0);
        EXPECT_EQ(aqueryHRPmicrosec_n_cfunc(), 0);
        int32_t lap = -1;
        EXPECT_EQ(aqueryHRPmicrosec(&lap), 0);
        EXPECT_EQ(lap, 0);
        EXPECT_EQ(takeLap(), 0);
        EXPECT_EQ(peekLap(), 0);
    }
    // The first good initialisation then works as usual.
    fakeClockReset();
    fakeClock().counterValues = {1000, 1500};
    ASSERT_EQ(initHRPCounter(), 0);
    EXPECT_EQ(takeLap(), 500);
}

TEST(UnregisteredValueCell, AnUnhandledCodeFirstLeavesTheHostReadingZero) {
    fakeClockReset();
    fakeHostReset();
    ASSERT_TRUE(hostRegister());
    int32_t type = 0;
    int32_t* result = nullptr;
    ASSERT_TRUE(hostValue(0x500, &type, &result));
    EXPECT_EQ(type, 4);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(*result, 0);
}
