// The shipped Chronotick DLL under Wine: bound by decorated names, four arguments each
// with garbage wherever an argument must not be read, and its readings against the
// real clocks and against Chronolap's counterparts in the same process.
#include <windows.h>

#include <gtest/gtest.h>

#include "harness/windows/checked_call.h"
#include "harness/windows/loaded_dll.h"

namespace {

// Both DLLs stay loaded side by side in one process, which lets the last test compare their
// readings directly.
const LoadedDll& chronotick() {
    static LoadedDll dll = loadDll("Chronotick");
    return dll;
}

const LoadedDll& chronolap() {
    static LoadedDll dll = loadDll("Chronolap");
    return dll;
}

// Values no export may read through: unmapped, kernel-space, misaligned addresses.
const uintptr_t garbage[] = {static_cast<uintptr_t>(0xDEADBEEFDEADBEEFull), 0x10, static_cast<uintptr_t>(-16),
                             static_cast<uintptr_t>(0x8000000180000001ull)};

struct Result {
    int32_t value;
};

// Calls a Chronotick export with 'first' and garbage in arguments 2 to 4; on 32-bit
// Windows it must remove its four arguments.
Result call(const char* name, uintptr_t first, int garbageShift = 0) {
    // A missing export returns 0, the same as success, but the failed expectation has already
    // marked the test.
    Result r{0};
    const void* fn = exportNamed(chronotick(), name);
    EXPECT_NE(fn, nullptr) << name << ": " << chronotick().error;
    if (!fn) return r;
    std::string fault;
    // Shift 0 passes garbage 1, 2 and 3 after 'first', shift 3 passes 0, 1 and 2. The 16 is four
    // 32-bit words, and only the low 32 bits of the result are kept.
    r.value = static_cast<int32_t>(checkedCall(
        fn, {first, garbage[(garbageShift + 1) % 4], garbage[(garbageShift + 2) % 4], garbage[(garbageShift + 3) % 4]},
        16, &fault));
    EXPECT_EQ(fault, "") << name;
    return r;
}

uintptr_t address(const void* p) { return reinterpret_cast<uintptr_t>(p); }


}  // namespace

TEST(ChronotickDll, ArgumentsItMustNotReadMayHoldAnything) {
    ASSERT_NE(chronotick().module, nullptr) << chronotick().error;
    // Four shifts bring every garbage value into each of arguments 2 to 4, and into the first one
    // too for exports that take no pointer.
    for (int shift = 0; shift < 4; ++shift) {
        SCOPED_TRACE(shift);
        EXPECT_EQ(call("_mmtInit@16", garbage[shift], shift).value, 0);
        // Follows mmtInit in each round so that the timer period requested there is given back.
        EXPECT_EQ(call("_mmtFinal@16", garbage[shift], shift).value, 0);
        // Its result is a moving counter's low word, so only the calling convention is checked
        // here.
        call("_v3cQueryPerformanceCounter@16", garbage[shift], shift);
        uint32_t words[3] = {0, 0, 0xCCCCCCCCu};
        EXPECT_EQ(call("_mmtGetTime@16", address(words), shift).value, 0);
        EXPECT_EQ(call("_tGetTickCount@16", address(words), shift).value, 0);
        EXPECT_EQ(call("_tQueryPerformanceFrequency@16", address(words), shift).value, 0);
        EXPECT_EQ(call("_tQueryPerformanceCounter@16", address(words), shift).value, 0);
        EXPECT_EQ(words[2], 0xCCCCCCCCu) << "wrote past two words";
    }
}

TEST(ChronotickDll, NullFirstArgumentIsRefused) {
    for (const char* name : {"_mmtGetTime@16", "_tGetTickCount@16", "_tQueryPerformanceFrequency@16",
                             "_tQueryPerformanceCounter@16"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(name, 0).value, 1);
    }
}

TEST(ChronotickDll, ReadingsAgreeWithTheOs) {
    uint32_t ms = 0;
    const DWORD before = timeGetTime();
    call("_mmtGetTime@16", address(&ms));
    // The second timeGetTime() runs after the export has returned, so it bounds the reading from
    // above; a reading before 'before' wraps to a huge difference and fails.
    EXPECT_LE(ms - before, timeGetTime() - before + 5);
    const DWORD tickBefore = GetTickCount();
    call("_tGetTickCount@16", address(&ms));
    EXPECT_LE(ms - tickBefore, GetTickCount() - tickBefore + 20);

    LARGE_INTEGER frequency, counterBefore, counterAfter;
    QueryPerformanceFrequency(&frequency);
    uint32_t words[2];
    call("_tQueryPerformanceFrequency@16", address(words));
    EXPECT_EQ(words[0], frequency.LowPart);
    EXPECT_EQ(words[1], static_cast<uint32_t>(frequency.HighPart));

    QueryPerformanceCounter(&counterBefore);
    call("_tQueryPerformanceCounter@16", address(words));
    // Read between the two counter queries, after the 64-bit reading, so that the same pair
    // brackets both.
    const int32_t low = call("_v3cQueryPerformanceCounter@16", 0).value;
    QueryPerformanceCounter(&counterAfter);
    const int64_t ours = static_cast<int64_t>((static_cast<uint64_t>(words[1]) << 32) | words[0]);
    EXPECT_GE(ours, counterBefore.QuadPart);
    EXPECT_LE(ours, counterAfter.QuadPart);
    // Only low words are compared, and unsigned differences carry them over a wrap: from
    // 0xFFFFFFF0 to 0x10 is 0x20.
    EXPECT_LE(static_cast<uint32_t>(low) - counterBefore.LowPart, counterAfter.LowPart - counterBefore.LowPart);
}

TEST(ChronotickDll, AgreesWithChronolapsCounterparts) {
    ASSERT_NE(chronolap().module, nullptr) << chronolap().error;
    const struct {
        const char* tick;
        const char* lap;
        bool exact;   // the frequency is the same value; the clocks move between the two reads
        // Milliseconds by which Chronolap's reading may follow Chronotick's. Zero on a row that is
        // not exact selects the 64-bit counter comparison instead.
        uint32_t slack;
    } pairs[] = {
        {"_mmtGetTime@16", "_mmtGetTime@4", false, 5},
        {"_tGetTickCount@16", "_getTickCount@4", false, 20},
        {"_tQueryPerformanceFrequency@16", "_queryHRPFrequency@4", true, 0},
        {"_tQueryPerformanceCounter@16", "_queryHRPCounter@4", false, 0},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.tick);
        uint32_t fromTick[2] = {0, 0}, fromLap[2] = {0, 0};
        // Chronotick has to be read first: the comparisons below take Chronolap's value as the
        // later one, and the reverse order would make the unsigned difference wrap.
        EXPECT_EQ(call(p.tick, address(fromTick)).value, 0);
        EXPECT_EQ(reinterpret_cast<OnePointer>(exportNamed(chronolap(), p.lap))(fromLap), 0);
        if (p.exact) {
            EXPECT_EQ(fromTick[0], fromLap[0]);
            EXPECT_EQ(fromTick[1], fromLap[1]);
        } else if (p.slack) {
            EXPECT_LE(fromLap[0] - fromTick[0], p.slack);
        } else {
            const uint64_t a = (static_cast<uint64_t>(fromTick[1]) << 32) | fromTick[0];
            const uint64_t b = (static_cast<uint64_t>(fromLap[1]) << 32) | fromLap[0];
            LARGE_INTEGER frequency;
            QueryPerformanceFrequency(&frequency);
            EXPECT_GE(b, a);
            // A 200th of the counts in a second is 5 ms: at 10000000 counts a second, 50000
            // counts.
            EXPECT_LE(b - a, static_cast<uint64_t>(frequency.QuadPart) / 200) << "within 5 ms";
        }
    }
}
