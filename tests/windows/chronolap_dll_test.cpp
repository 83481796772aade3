// The shipped Chronolap DLL under Wine: bound by decorated names as the host binds it,
// every export's calling convention, and its readings against the real clocks.
#include <windows.h>

#include <gtest/gtest.h>

#include "harness/windows/checked_call.h"
#include "harness/windows/loaded_dll.h"

namespace {

// The number after @ in a stdcall name is how many argument bytes the callee pops, and
// argumentBytes repeats it: 4 stands for one 32-bit word.
struct ExportCase {
    const char* name;
    int32_t argumentBytes;
};

// The byte count also picks the call shape in the convention test: no argument for 0, one pointer
// otherwise.
const ExportCase chronolapExports[] = {
    {"_initHRPCounter@0", 0},        {"_aqueryHRPmicrosec@4", 4}, {"_aqueryHRPmicrosec_cfunc@0", 0},
    {"_aqueryHRPmicrosec_n_cfunc@0", 0}, {"_mmtGetTime@4", 4},     {"_getTickCount@4", 4},
    {"_queryHRPFrequency@4", 4},     {"_queryHRPCounter@4", 4},
};

// Loaded on first use and kept for the whole process, so the lap state one test leaves is what the
// next one finds. A failed load is kept too, hence the module checks before exports are called.
const LoadedDll& chronolap() {
    static LoadedDll dll = loadDll("Chronolap");
    return dll;
}


// The cast checks nothing: F has to match the export's real signature, and a name that did not
// bind is not reported here.
template <typename F>
F bind(const char* name) {
    return reinterpret_cast<F>(exportNamed(chronolap(), name));
}

// Callees that break the convention on purpose, so the probe is seen to catch them.
#if defined(__x86_64__)
__attribute__((noinline)) int64_t leavesRsiAndXmm7Changed() {
    // RSI and XMM7 belong to the caller under the Win64 convention. Leaving them out of the
    // clobber list keeps the compiler from saving and restoring them.
    __asm__ volatile("xorl %%esi, %%esi\n\tpxor %%xmm7, %%xmm7" ::: "memory");
    return 0;
}
#else
__attribute__((noinline)) int32_t __stdcall removesEightBytes(int32_t, int32_t) { return 0; }
#endif

}  // namespace

TEST(ConventionProbe, CatchesACalleeThatBreaksTheConvention) {
    std::string fault;
#if defined(__x86_64__)
    checkedCall(reinterpret_cast<const void*>(leavesRsiAndXmm7Changed), {}, 0, &fault);
    EXPECT_EQ(fault, "changed RSI XMM7");
#else
    // Two words are passed but only 4 bytes are declared, so the callee's own 8 make the mismatch.
    checkedCall(reinterpret_cast<const void*>(removesEightBytes), {1, 2}, 4, &fault);
    EXPECT_EQ(fault, "popped 8 bytes, expected 4");
#endif
}

// Runs first in this fresh process: the lap ring is still as loaded.
TEST(ChronolapDll, LapQueriesBeforeInitialisationGiveZero) {
    ASSERT_NE(chronolap().module, nullptr) << chronolap().error;
    EXPECT_EQ(bind<NoArgument>("_aqueryHRPmicrosec_cfunc@0")(), 0);
    EXPECT_EQ(bind<NoArgument>("_aqueryHRPmicrosec_n_cfunc@0")(), 0);
    // A value no empty lap would give, so the 0 below has to come from the export's write.
    int32_t lap = 12345;
    EXPECT_EQ(bind<OnePointer>("_aqueryHRPmicrosec@4")(&lap), 0);
    EXPECT_EQ(lap, 0);
}

TEST(ChronolapDll, EveryExportBindsAndKeepsItsCallingConvention) {
    ASSERT_NE(chronolap().module, nullptr) << chronolap().error;
    for (const ExportCase& e : chronolapExports) {
        SCOPED_TRACE(e.name);
        const void* fn = exportNamed(chronolap(), e.name);
        ASSERT_NE(fn, nullptr);
        uint32_t storage[4] = {0, 0, 0, 0};
        std::string fault;
        if (e.argumentBytes == 0) checkedCall(fn, {}, 0, &fault);
        else checkedCall(fn, {word(&storage[0])}, e.argumentBytes, &fault);
        EXPECT_EQ(fault, "");
        EXPECT_EQ(storage[2], 0u) << "wrote past its storage";
    }
}

TEST(ChronolapDll, NullPointersAreRefusedWithOne) {
    for (const char* name : {"_aqueryHRPmicrosec@4", "_mmtGetTime@4", "_getTickCount@4", "_queryHRPFrequency@4",
                             "_queryHRPCounter@4"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(bind<OnePointer>(name)(nullptr), 1);
    }
}

TEST(ChronolapDll, MillisecondClocksAgreeWithTheOs) {
    uint32_t ours = 0;
    const DWORD before = timeGetTime();
    ASSERT_EQ(bind<OnePointer>("_mmtGetTime@4")(&ours), 0);
    const DWORD after = timeGetTime();
    // Unsigned subtraction survives the clock's wrap: from 0xFFFFFFFE to 1 is 3. A reading earlier
    // than 'before' turns into a huge number and fails.
    EXPECT_LE(ours - before, after - before + 5);

    const DWORD tickBefore = GetTickCount();
    ASSERT_EQ(bind<OnePointer>("_getTickCount@4")(&ours), 0);
    const DWORD tickAfter = GetTickCount();
    EXPECT_LE(ours - tickBefore, tickAfter - tickBefore + 20);
}

TEST(ChronolapDll, CounterAndFrequencyAgreeWithTheOs) {
    LARGE_INTEGER frequency, before, after;
    QueryPerformanceFrequency(&frequency);
    // The first two words must be overwritten with the low and high halves; the third must stay as
    // it is.
    uint32_t words[3] = {0xAAAAAAAAu, 0xAAAAAAAAu, 0xBBBBBBBBu};
    ASSERT_EQ(bind<OnePointer>("_queryHRPFrequency@4")(words), 0);
    EXPECT_EQ(words[0], frequency.LowPart);
    EXPECT_EQ(words[1], static_cast<uint32_t>(frequency.HighPart));
    EXPECT_EQ(words[2], 0xBBBBBBBBu);

    QueryPerformanceCounter(&before);
    ASSERT_EQ(bind<OnePointer>("_queryHRPCounter@4")(words), 0);
    QueryPerformanceCounter(&after);
    const int64_t ours = static_cast<int64_t>((static_cast<uint64_t>(words[1]) << 32) | words[0]);
    EXPECT_GE(ours, before.QuadPart);
    EXPECT_LE(ours, after.QuadPart);
}

TEST(ChronolapDll, LapAcrossASleepIsInMicroseconds) {
    ASSERT_EQ(bind<NoArgument>("_initHRPCounter@0")(), 0);
    Sleep(50);
    // The peek leaves the mark alone, so the lap taken next starts from the same mark and cannot
    // be shorter.
    const int32_t peeked = bind<NoArgument>("_aqueryHRPmicrosec_n_cfunc@0")();
    int32_t lap = 0;
    ASSERT_EQ(bind<OnePointer>("_aqueryHRPmicrosec@4")(&lap), 0);
    // 45000 leaves room for a sleep that ends a little early. A result in milliseconds, about 50,
    // would fail here, and one in nanoseconds, about 50000000, would fail the upper bound.
    EXPECT_GE(peeked, 45000);
    EXPECT_GE(lap, peeked);
    EXPECT_LE(lap, 2000000);
    // The mark moved: the next lap is short, and a peek after it is shorter still than the sleep.
    EXPECT_LT(bind<NoArgument>("_aqueryHRPmicrosec_cfunc@0")(), 45000);
    EXPECT_LT(bind<NoArgument>("_aqueryHRPmicrosec_n_cfunc@0")(), 45000);
}
