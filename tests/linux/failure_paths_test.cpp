// The shipped libchronolap.so's clock layer on its own bytes: which clock each export
// reads, exact laps at 1 GHz, failed reads, and the millisecond clocks' wrap, all
// through the scripted clock_gettime this program exports to the library.
#include <dlfcn.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <vector>

#include "harness/record_layout.h"
#include "harness/linux/clock_script.h"

namespace {

// Loads the library once, from the path in CHRONOLAP_LIBRARY or else by its default name, and
// calls its exports by name while a shared script answers their clock reads. Each test installs a
// fresh script, changes readings or failures between calls, and checks the answers along with the
// list of clocks read. The library stays loaded from test to test and keeps its marks, so the lap
// tests start with initHRPCounter.
void* library() {
    static void* handle = [] {
        const char* path = getenv("CHRONOLAP_LIBRARY");
        // RTLD_NOW resolves the symbols at load, so a missing one fails here and not in the middle
        // of a test.
        void* h = dlopen(path ? path : "libchronolap.so", RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(h, nullptr) << dlerror();
        return h;
    }();
    return handle;
}

// Nothing checks F against the real export; the caller must name the matching function type.
template <typename F>
F bound(const char* name) {
    F f = reinterpret_cast<F>(dlsym(library(), name));
    EXPECT_NE(f, nullptr) << name;
    return f;
}

typedef int32_t (*NoArg)();
typedef int32_t (*OnePointer)(void*);

const int64_t second = 1000000000;

// Both times are in nanoseconds. Replacing the whole script also drops the failures and the call
// list of the test before.
void script(int64_t monotonic = 0, int64_t boottime = 0) {
    clockScript = ClockGettimeScript{};
    clockScript.active = true;
    clockScript.monotonic = monotonic;
    clockScript.boottime = boottime;
}

class RealClocksAtTheEnd : public ::testing::Environment {
public:
    void TearDown() override { clockScript.active = false; }
};
// Initialising this global registers the environment before main runs; googletest owns the object
// and deletes it.
const ::testing::Environment* const realClocks = ::testing::AddGlobalTestEnvironment(new RealClocksAtTheEnd);

}  // namespace

TEST(LinuxClockLayer, LapsAtOneGigahertzAndOneCounterReadEach) {
    // Laps keep the low 32 bits of the microsecond count: 2^31 comes back as INT32_MIN and 2^32 +
    // 7 as 7. The negative case is -1700 ns, or -1.7 us, cut to -1.
    const struct {
        int64_t mark, counter;
        int32_t lap;
    } cases[] = {
        {0, 250000, 250},
        {0, 999, 0},                        // under a microsecond
        {5 * second, 5 * second - 1700, -1},  // a negative lap truncates toward zero
        {0, (INT64_C(1) << 31) * 1000, INT32_MIN},
        {0, ((INT64_C(1) << 32) + 7) * 1000, 7},
        {second - 1, second + 1, 0},        // a reading across a second boundary
        {3 * second + 999999999, 4 * second + 250000999, 250000},  // 250001 us exactly, divided first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mark " << c.mark << ", counter " << c.counter);
        script(c.mark);
        ASSERT_EQ(bound<NoArg>("initHRPCounter")(), 0);
        EXPECT_EQ(clockScript.calls, "monotonic");
        // The order matters: the first query leaves the mark alone, while the second moves it to
        // the reading. Swapped, the later query would measure from the counter to itself and give
        // 0.
        for (const char* query : {"aqueryHRPmicrosec_n_cfunc", "aqueryHRPmicrosec_cfunc"}) {
            clockScript.monotonic = c.counter;
            clockScript.calls.clear();
            EXPECT_EQ(bound<NoArg>(query)(), c.lap) << query;
            EXPECT_EQ(clockScript.calls, "monotonic") << "one counter read and nothing else";
        }
    }
}

TEST(LinuxClockLayer, FailedCounterReadsKeepWhatTheRingHeld) {
    script(100 * 1000);
    ASSERT_EQ(bound<NoArg>("initHRPCounter")(), 0);
    clockScript.monotonicFails = true;
    EXPECT_EQ(bound<NoArg>("initHRPCounter")(), 1) << "a failed read at initialisation is reported";
    clockScript.monotonicFails = false;
    clockScript.monotonic = 400 * 1000;
    // This query also moves the mark to 400 us, the point from which the -300 below is measured.
    EXPECT_EQ(bound<NoArg>("aqueryHRPmicrosec_cfunc")(), 300) << "the mark is what the failed read left: the old one";

    // A lap query ignores its read's failure and measures the scratch node as it stands:
    // here the reading at 100 us, 300 us before the mark.
    clockScript.monotonicFails = true;
    EXPECT_EQ(bound<NoArg>("aqueryHRPmicrosec_n_cfunc")(), -300);

    // The export fills two words; the third is there to show a write past them.
    uint32_t words[3] = {0x11111111u, 0x22222222u, 0x33333333u};
    EXPECT_EQ(bound<OnePointer>("queryHRPCounter")(words), 1);
    EXPECT_EQ(words[0], 0x11111111u);
    EXPECT_EQ(words[1], 0x22222222u);
    clockScript.monotonicFails = false;
    // The value is 4886718345005, too big for 32 bits, so the high word is 1137 and not 0. The odd
    // 5 ns would be lost if the reading were rounded to microseconds.
    clockScript.monotonic = INT64_C(0x123456789) * 1000 + 5;
    EXPECT_EQ(bound<OnePointer>("queryHRPCounter")(words), 0);
    EXPECT_EQ(words[0], static_cast<uint32_t>(INT64_C(0x123456789) * 1000 + 5));
    EXPECT_EQ(words[1], static_cast<uint32_t>((INT64_C(0x123456789) * 1000 + 5) >> 32));
    EXPECT_EQ(words[2], 0x33333333u);
}

TEST(LinuxClockLayer, TheFrequencyIsOneGigahertzWithoutAClockRead) {
    script();
    // Starting from 7 proves that the high word is really written as 0.
    uint32_t words[2] = {7, 7};
    EXPECT_EQ(bound<OnePointer>("queryHRPFrequency")(words), 0);
    EXPECT_EQ(words[0], 1000000000u);
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(clockScript.calls, "");
}

TEST(LinuxClockLayer, MillisecondClocksCountFromBootInTheLow32Bits) {
    // Part milliseconds are dropped, so 1999999 ns gives 1. The 2^32 + 5 case first loses its
    // 999999 ns, then its upper bits, and leaves 5.
    const struct {
        int64_t boottime;
        bool fails;
        uint32_t milliseconds;
    } cases[] = {
        {0, false, 0},
        {1999999, false, 1},
        {86400 * second, false, 86400000u},
        {(INT64_C(1) << 31) * 1000000, false, 0x80000000u},  // reads negative in a script after 24.9 days
        {((INT64_C(1) << 32) + 5) * 1000000 + 999999, false, 5},  // and wraps after 49.7 days
        {12345 * second, true, 0},
    };
    for (const auto& c : cases) {
        for (const char* name : {"mmtGetTime", "getTickCount"}) {
            SCOPED_TRACE(::testing::Message() << name << " at " << c.boottime << (c.fails ? ", failing" : ""));
            script(0, c.boottime);
            clockScript.boottimeFails = c.fails;
            // A junk start value shows that a failed read stores 0 instead of leaving the word as
            // it was.
            uint32_t ms = 0xCCCCCCCCu;
            // The status is 0 even when the clock read fails, unlike queryHRPCounter, which
            // returns 1.
            EXPECT_EQ(bound<OnePointer>(name)(&ms), 0);
            EXPECT_EQ(ms, c.milliseconds);
            EXPECT_EQ(clockScript.calls, "boottime");
        }
    }
}

TEST(LinuxClockLayer, RegistrationAndShutdownNeverRaiseAndReadNoClock) {
    // The plug-in reads pointers out of these byte arrays, hence the alignment. Entries not filled
    // in below stay null, so a call through one of them would crash the test.
    alignas(void*) uint8_t registration[recordLayout.registrationBytes] = {};
    alignas(void*) uint8_t service[recordLayout.serviceBytes] = {};
    // Static, so that the lambda below can use it without a capture; only a captureless lambda
    // converts to a plain function pointer.
    static std::vector<int32_t> errors;
    putPointer(registration, recordLayout.serviceRecord, service);
    putPointer(service, recordLayout.hostRaiseError,
               reinterpret_cast<const void*>(+[](int32_t e) { errors.push_back(e); }));
    script();
    bound<void (*)(void*)>("hsp3cmdinit")(registration);
    // The handler is read back from the slot that hsp3cmdinit filled, as a host would find it.
    EXPECT_EQ(getPointer<int32_t (*)()>(registration, recordLayout.terminateHandler)(), 0);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(clockScript.calls, "");
}
