// The shipped DLLs' failure and edge paths under Wine: their clock imports are swapped
// for scripted fakes in their own import tables, and the lap values are checked again
// under a hostile x87 control word.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "harness/record_layout.h"
#include "harness/windows/import_patch.h"
#include "harness/windows/loaded_dll.h"

namespace {

// Uses EXPECT because googletest's ASSERT macros return without a value and so do not compile in a
// function that returns one. A failed load or patch is therefore reported while the caller carries
// on.
LoadedDll patched(const char* plugin) {
    const LoadedDll dll = loadDll(plugin);
    EXPECT_NE(dll.module, nullptr) << dll.error;
    std::string error;
    EXPECT_TRUE(patchClockImports(static_cast<HMODULE>(dll.module), &error)) << dllFile(plugin) << ": " << error;
    return dll;
}

// Patched once, on first use, and the fakes then stay in place until RestoreImports runs. The
// DLL's own state, such as its mark and its held timer request, also lasts from test to test.
const LoadedDll& chronolap() {
    static const LoadedDll dll = patched("Chronolap");
    return dll;
}

const LoadedDll& chronotick() {
    static const LoadedDll dll = patched("Chronotick");
    return dll;
}

// Shape has to match the export's real signature, since the lookup goes by name alone. A null
// result is reported but still returned.
template <typename Shape>
Shape lapExport(const char* name) {
    const Shape f = exportAs<Shape>(chronolap(), name);
    EXPECT_NE(f, nullptr) << name;
    return f;
}

template <typename Shape>
Shape tickExport(const char* name) {
    const Shape f = exportAs<Shape>(chronotick(), name);
    EXPECT_NE(f, nullptr) << name;
    return f;
}

uintptr_t address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Replaces the whole script, the call log included, so no answer or logged call from an earlier
// test remains. Tests that need to keep the current answers change single fields of clockScript
// instead.
void script(ImportScript s = ImportScript{}) { clockScript = s; }

// Clocks whose 1 ms protocol answers as given.
ImportScript timerSteps(UINT devCapsResult, UINT periodMin, UINT beginResult) {
    // Only these three answers are set; the rest keep their defaults, and the registration test
    // adds its own endResult.
    ImportScript s;
    s.devCapsResult = devCapsResult;
    s.periodMin = periodMin;
    s.beginResult = beginResult;
    return s;
}

// A minimal HSP 3 host in this process: the records as raw bytes, errors collected.
struct MiniHost {
    uint8_t registration[recordLayout.registrationBytes];
    uint8_t service[recordLayout.serviceBytes];
    int32_t type, value;
    std::vector<int32_t> errors;
};
// Global because the host callbacks are plain function pointers with no context argument through
// which to reach it.
MiniHost host;

// Errors go into the same log as the clock calls, which makes their order visible, as in
// "timeGetDevCaps error timeBeginPeriod". It returns normally, so the registration runs on past an
// error.
void __cdecl raise(int32_t e) {
    host.errors.push_back(e);
    clockScript.calls += clockScript.calls.empty() ? "error" : " error";
}
void __cdecl next() {}

// Starts from zeroed records and an empty error list, but leaves clockScript alone: the caller
// sets the answers first and reads the log afterwards. The host's pointers have to be laid out
// before the DLL's entry receives the record.
void registerChronolap() {
    memset(&host.registration, 0, sizeof host.registration);
    memset(&host.service, 0, sizeof host.service);
    host.errors.clear();
    layOutHost(host.registration, host.service, &host.type, &host.value,
               {reinterpret_cast<const void*>(raise), reinterpret_cast<const void*>(next), nullptr, nullptr});
    lapExport<RegistrationEntry>("_hsp3cmdinit@4")(host.registration);
}

// The handler is read from the registration record, so registerChronolap has to run first.
int32_t terminateChronolap() { return getPointer<int32_t(__cdecl*)()>(host.registration, recordLayout.terminateHandler)(); }

// Laps on a patched Chronolap: initialise at 'mark', then read 'counter' once.
struct LapCase {
    // Frequency is in counts per second, mark and counter are raw counts, and lap is the expected
    // result in microseconds.
    LONGLONG frequency;
    LONGLONG mark;
    LONGLONG counter;
    int32_t lap;
};
// The rows pin the DLL's own arithmetic, not exact division: at one count per microsecond 249
// gives 248 and 251 gives 250, while 250 and 10 come out whole. Fractions are cut toward zero, so
// 9 counts at 10 MHz (0.9 us) give 0 and -17 counts (-1.7 us) give -1. Large laps keep their low
// 32 bits: 2^31 becomes INT32_MIN and 2^32 + 7 becomes 7. The 3579545 row spans exactly one
// second.
const LapCase lapCases[] = {
    {1000000, 0, 249, 248},
    {1000000, 0, 251, 250},
    {1000000, 0, 250, 250},
    {1000000, 0, 10, 10},
    {10000000, 0, 9, 0},
    {10000000, 100, 83, -1},  // -1.7 us
    {10000000, 100, 95, 0},   // -0.5 us
    {1000000, 0, LONGLONG(1) << 31, INT32_MIN},
    {1000000, 0, (LONGLONG(1) << 32) + 7, 7},
    {1000000, 0x7FFFFFF0, 0x80000010, 32},              // bit 31 of the counter
    {1000000, 0x1FFFFFFF0LL, 0x200000010LL, 32},        // a high word
    {3579545, 5, 3579545 + 5, 1000000},
    {0, 0, 12345, 0},  // a zero frequency on a linked ring
};

// Form 0 takes a lap as the return value, form 1 peeks, and any other form takes it through a
// pointer. All start from a fresh mark, so each must give the same lap.
int32_t runLap(const LapCase& c, int form) {
    ImportScript s;
    s.frequency = c.frequency;
    s.counter = c.mark;
    script(s);
    EXPECT_EQ(lapExport<NoArgument>("_initHRPCounter@0")(), 0);
    // Changed in place after the initialisation has read the mark, so the frequency stays as
    // scripted. Clearing the log drops the initialisation's calls and leaves only those of the lap
    // query.
    clockScript.counter = c.counter;
    clockScript.calls.clear();
    int32_t lap = 0;
    switch (form) {
    case 0: lap = lapExport<NoArgument>("_aqueryHRPmicrosec_cfunc@0")(); break;
    case 1: lap = lapExport<NoArgument>("_aqueryHRPmicrosec_n_cfunc@0")(); break;
    default: EXPECT_EQ(lapExport<OnePointer>("_aqueryHRPmicrosec@4")(&lap), 0); break;
    }
    // The query has to use the frequency kept from initialisation; asking for it again would show
    // up in this log.
    EXPECT_EQ(clockScript.calls, "QueryPerformanceCounter") << "one counter read and nothing else";
    return lap;
}

uint16_t x87ControlWord() {
    uint16_t cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
}
void setX87ControlWord(uint16_t cw) { __asm__ volatile("fldcw %0" : : "m"(cw)); }
// MXCSR without its six status flags: those are the arithmetic's to set, the rounding
// mode, the masks and the rest are the thread's.
uint32_t mxcsrControl() {
    uint32_t v;
    __asm__ volatile("stmxcsr %0" : "=m"(v));
    return v & ~0x3Fu;
}

DWORD WINAPI idleThread(void*) { return 0; }

// Puts the real clock functions back into both DLLs when the suite ends, and checks
// that the DLLs read the real clocks again.
class RestoreImports : public ::testing::Environment {
public:
    // Calling chronolap() and chronotick() here loads and patches a DLL that no test has used yet,
    // so both can be restored whichever tests were selected.
    void TearDown() override {
        restoreClockImports(static_cast<HMODULE>(chronolap().module));
        restoreClockImports(static_cast<HMODULE>(chronotick().module));
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        // Empties the log after the restore, so a fake still in place would leave its name there
        // when the two exports are called.
        script();
        uint32_t fromLap[2] = {0, 0}, fromTick[2] = {0, 0};
        EXPECT_EQ(lapExport<OnePointer>("_queryHRPFrequency@4")(fromLap), 0);
        EXPECT_EQ(tickExport<FourWords>("_tQueryPerformanceFrequency@16")(address(fromTick), 0, 0, 0), 0);
        EXPECT_EQ(clockScript.calls, "") << "a fake is still in place";
        EXPECT_EQ(fromLap[0], frequency.LowPart);
        EXPECT_EQ(fromTick[0], frequency.LowPart);
    }
};
// The variable exists so that the registration happens during static initialisation, before the
// tests run. googletest owns the environment and deletes it.
const ::testing::Environment* const restoreImports = ::testing::AddGlobalTestEnvironment(new RestoreImports);

}  // namespace

TEST(PatchedChronolap, LapValuesAndTheirCallOrder) {
    for (const LapCase& c : lapCases) {
        for (int form = 0; form < 3; ++form) {
            SCOPED_TRACE(::testing::Message() << "frequency " << c.frequency << ", counter " << c.counter << ", form " << form);
            EXPECT_EQ(runLap(c, form), c.lap);
        }
    }
}

TEST(PatchedChronolap, LapValuesHoldUnderAHostileX87ControlWord) {
    const uint16_t original = x87ControlWord();
    // The rounding mode sits in bits 10 and 11 and precision control in bits 8 and 9. From a
    // control word of 0x037F, rounding 2 gives 0x087F.
    for (uint16_t rounding = 0; rounding < 4; ++rounding) {
        // Precision control 00 (24-bit, as a DirectX device sets it), then each rounding mode.
        const uint16_t hostile = static_cast<uint16_t>((original & ~0x0F00) | (rounding << 10));
        for (const LapCase& c : lapCases) {
            SCOPED_TRACE(::testing::Message() << "rounding " << rounding << ", counter " << c.counter);
            // Set again for every case, because the original word is put back before the
            // comparisons below.
            setX87ControlWord(hostile);
            const uint32_t sseBefore = mxcsrControl();
            const int32_t lap = runLap(c, 0);
            // Both states are read right after the lap and before the original word returns; later
            // they would no longer show what the DLL left behind.
            const uint16_t x87After = x87ControlWord();
            const uint32_t sseAfter = mxcsrControl();
            setX87ControlWord(original);
            EXPECT_EQ(lap, c.lap);
            EXPECT_EQ(x87After, hostile);
            EXPECT_EQ(sseAfter, sseBefore);
        }
    }
    setX87ControlWord(original);
}

TEST(PatchedChronolap, InitialisationFailures) {
    // A failed frequency read keeps the old mark; a failed counter read restarts at nothing new.
    ImportScript s;
    s.counter = 100;
    script(s);
    ASSERT_EQ(lapExport<NoArgument>("_initHRPCounter@0")(), 0);
    clockScript.frequencyOk = FALSE;
    // With the log cleared, the single name expected below shows that a failed frequency read ends
    // the initialisation before the counter is read.
    clockScript.calls.clear();
    EXPECT_EQ(lapExport<NoArgument>("_initHRPCounter@0")(), 1);
    EXPECT_EQ(clockScript.calls, "QueryPerformanceFrequency");
    clockScript.counter = 400;
    // The mark is still the 100 of the first initialisation, so the peek gives 400 - 100 = 300.
    EXPECT_EQ(lapExport<NoArgument>("_aqueryHRPmicrosec_n_cfunc@0")(), 300);

    clockScript.frequencyOk = TRUE;
    clockScript.counterOk = FALSE;
    clockScript.calls.clear();
    EXPECT_EQ(lapExport<NoArgument>("_initHRPCounter@0")(), 1);
    EXPECT_EQ(clockScript.calls, "QueryPerformanceFrequency QueryPerformanceCounter");
}

TEST(PatchedChronolap, ClockExportsPassValuesAndFailuresThrough) {
    // Chosen to tell the halves apart and to set their top bits: 0x7FFFFFFF80000001 must arrive as
    // 0x80000001 followed by 0x7FFFFFFF.
    const LONGLONG values[] = {0, 0x80000000LL, 0xFFFFFFFFLL, 0x100000000LL, 0x7FFFFFFF80000001LL, -1};
    for (LONGLONG v : values) {
        for (bool counter : {false, true}) {
            for (BOOL ok : {TRUE, FALSE}) {
                SCOPED_TRACE(::testing::Message() << v << (counter ? " counter" : " frequency") << (ok ? "" : " failing"));
                ImportScript s;
                // Both clocks get the same value, so the log at the end is what shows that the
                // export asked the right one.
                s.frequency = s.counter = v;
                s.frequencyOk = s.counterOk = ok;
                script(s);
                // Three distinct fillers: a failing clock must leave the first two words as they
                // were, and the third must survive either way.
                uint32_t words[3] = {0x11111111u, 0x22222222u, 0x33333333u};
                const int32_t r = lapExport<OnePointer>(counter ? "_queryHRPCounter@4" : "_queryHRPFrequency@4")(words);
                EXPECT_EQ(r, ok ? 0 : 1);
                EXPECT_EQ(words[0], ok ? static_cast<uint32_t>(v) : 0x11111111u);
                EXPECT_EQ(words[1], ok ? static_cast<uint32_t>(static_cast<ULONGLONG>(v) >> 32) : 0x22222222u);
                EXPECT_EQ(words[2], 0x33333333u);
                EXPECT_EQ(clockScript.calls, counter ? "QueryPerformanceCounter" : "QueryPerformanceFrequency");
            }
        }
    }
    for (DWORD ms : {0ul, 0x80000000ul, 0xFFFFFFFFul}) {
        ImportScript s;
        s.mmTime = ms;
        // Differs from mmTime in the lowest bit alone, so exports that read each other's clock
        // would be caught: 0 against 1, 0xFFFFFFFF against 0xFFFFFFFE.
        s.tickCount = ms ^ 1;
        script(s);
        uint32_t a = 0, b = 0;
        EXPECT_EQ(lapExport<OnePointer>("_mmtGetTime@4")(&a), 0);
        EXPECT_EQ(lapExport<OnePointer>("_getTickCount@4")(&b), 0);
        EXPECT_EQ(a, ms);
        EXPECT_EQ(b, ms ^ 1);
        EXPECT_EQ(clockScript.calls, "timeGetTime GetTickCount");
    }
}

TEST(PatchedChronolap, RegistrationRaises38PerFailedStepAndHoldsOnlyAGrantedRequest) {
    // A failed timeGetDevCaps raises two errors and a minimum period other than 1 raises one, yet
    // both go on to timeBeginPeriod. Only a refused timeBeginPeriod leaves nothing held.
    const struct {
        UINT devCapsResult, periodMin, beginResult;
        const char* calls;
        size_t errors;
        bool held;
    } cases[] = {
        {0, 1, 0, "timeGetDevCaps timeBeginPeriod", 0, true},
        {97, 1, 0, "timeGetDevCaps error error timeBeginPeriod", 2, true},
        {0, 0, 0, "timeGetDevCaps error timeBeginPeriod", 1, true},
        {0, 2, 0, "timeGetDevCaps error timeBeginPeriod", 1, true},
        {0, 1, 97, "timeGetDevCaps timeBeginPeriod error", 1, false},
    };
    for (const auto& c : cases) {
        for (UINT endResult : {0u, 97u}) {
            SCOPED_TRACE(::testing::Message() << c.calls << ", timeEndPeriod answers " << endResult);
            ImportScript s = timerSteps(c.devCapsResult, c.periodMin, c.beginResult);
            s.endResult = endResult;
            script(s);
            registerChronolap();
            EXPECT_EQ(clockScript.calls, c.calls);
            // The parentheses build c.errors copies of 38, so 2 gives {38, 38} and 0 an empty
            // list.
            EXPECT_EQ(host.errors, std::vector<int32_t>(c.errors, 38));
            // The handlers are installed even when a timer step failed.
            EXPECT_NE(getPointer(host.registration, recordLayout.statementHandler), nullptr);
            // A registration again while the request is held asks for nothing more.
            clockScript.calls.clear();
            registerChronolap();
            EXPECT_EQ(clockScript.calls, c.held ? "" : c.calls);
            // Teardown releases only what is held, once, and raises nothing, refused or not.
            clockScript.calls.clear();
            host.errors.clear();
            EXPECT_EQ(terminateChronolap(), 0);
            // The second call finds nothing left to release, even if timeEndPeriod refused the
            // first. The next round depends on this: a request still held would keep its
            // registration from making the expected calls.
            EXPECT_EQ(terminateChronolap(), 0);
            EXPECT_EQ(clockScript.calls, c.held ? "timeEndPeriod" : "");
            EXPECT_TRUE(host.errors.empty());
        }
    }
}

TEST(PatchedDlls, TheLoaderEntryCallsNoClock) {
    // Both DLLs have to be loaded before the thread starts, since thread notifications go only to
    // modules already in the process. The log is reset after that, so it covers the thread alone.
    chronolap();
    chronotick();
    script();
    HANDLE thread = CreateThread(nullptr, 0, idleThread, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);  // attach and detach notifications reach both DLLs
    CloseHandle(thread);
    EXPECT_EQ(clockScript.calls, "");
}

TEST(PatchedChronotick, MmtInitStopsAtTheFirstFailingStep) {
    // The result names the failing step: 1 for timeGetDevCaps, 2 for a minimum period other than
    // 1, 3 for a refused timeBeginPeriod. Unlike Chronolap's registration, no later step is tried.
    const struct {
        UINT devCapsResult, periodMin, beginResult;
        int32_t result;
        const char* calls;
    } cases[] = {
        {0, 1, 0, 0, "timeGetDevCaps timeBeginPeriod"},
        {97, 1, 0, 1, "timeGetDevCaps"},
        {0, 0, 0, 2, "timeGetDevCaps"},
        {0, 2, 0, 2, "timeGetDevCaps"},
        {0, 1, 97, 3, "timeGetDevCaps timeBeginPeriod"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calls);
        script(timerSteps(c.devCapsResult, c.periodMin, c.beginResult));
        EXPECT_EQ(tickExport<FourWords>("_mmtInit@16")(0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF), c.result);
        EXPECT_EQ(clockScript.calls, c.calls);
    }
    for (UINT endResult : {0u, 97u}) {
        ImportScript s;
        s.endResult = endResult;
        script(s);
        // Any refusal becomes 1, whatever its code. Just one mmtInit above was granted, yet both
        // rounds must reach timeEndPeriod: unlike Chronolap's teardown, this call does not depend
        // on a held request.
        EXPECT_EQ(tickExport<FourWords>("_mmtFinal@16")(0xDEADBEEF, 0, 0, 0), endResult ? 1 : 0);
        EXPECT_EQ(clockScript.calls, "timeEndPeriod");
    }
}

TEST(PatchedChronotick, ReadingsPassValuesAndFailuresThrough) {
    const LONGLONG values[] = {0x80000000LL, 0x1FFFFFFFFLL, 0x700000000LL, -1};
    for (LONGLONG v : values) {
        for (BOOL ok : {TRUE, FALSE}) {
            SCOPED_TRACE(::testing::Message() << v << (ok ? "" : " failing"));
            ImportScript s;
            s.frequency = s.counter = v;
            s.frequencyOk = s.counterOk = ok;
            script(s);
            for (const char* name : {"_tQueryPerformanceFrequency@16", "_tQueryPerformanceCounter@16"}) {
                uint32_t words[2] = {0x11111111u, 0x22222222u};
                EXPECT_EQ(tickExport<FourWords>(name)(address(words), 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF), ok ? 0 : 1);
                EXPECT_EQ(words[0], ok ? static_cast<uint32_t>(v) : 0x11111111u);
                EXPECT_EQ(words[1], ok ? static_cast<uint32_t>(static_cast<ULONGLONG>(v) >> 32) : 0x22222222u);
            }
            // Returns the low word as a signed number: 0x80000000 gives INT32_MIN and 0x1FFFFFFFF
            // gives -1. A failed read gives 0, which 0x700000000 gives as well, so the result
            // alone does not tell the two apart.
            EXPECT_EQ(tickExport<FourWords>("_v3cQueryPerformanceCounter@16")(0xDEADBEEF, 0, 0, 0),
                      ok ? static_cast<int32_t>(static_cast<uint32_t>(v)) : 0);
            // The script was set once before the three exports ran, so the log holds one call from
            // each, in order.
            EXPECT_EQ(clockScript.calls, "QueryPerformanceFrequency QueryPerformanceCounter QueryPerformanceCounter");
        }
    }
}
