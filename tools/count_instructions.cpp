// Counts, on the shipped DLLs under Wine, the instructions each export and handler path
// executes inside the DLL's own image: every call runs with the trap flag set, and a
// vectored handler counts the single steps that land in the image. The clock imports
// are patched to scripted fakes, which makes every count exact and lets each row pick
// its path; their own instructions are not counted, the call to them is.
// Prints a Markdown table.
#include <windows.h>

#include <stdint.h>
#include <stdio.h>

#include <string>

#include "harness/record_layout.h"
#include "harness/windows/import_patch.h"
#include "harness/windows/loaded_dll.h"
#include "harness/quiet_host.h"

// Measures one call at a time by single-stepping it. imageOf stores the module's address range,
// steppedCall makes the call, onStep counts the steps that land in the range, and count returns
// the total. The range and the counter are file-level state, so two measurements cannot overlap.
// main patches the clocks before it measures, then scripts a frequency, a mark and a reading for
// each lap row so that the numbers choose the path.
extern "C" intptr_t steppedCall(const void* fn, const uintptr_t* args, int32_t n);
// Declared as an array so that its name is the address at which stepping ends.
extern "C" char steppedCallDone[];

namespace {

uintptr_t imageStart, imageEnd;
long counted;

LONG CALLBACK onStep(EXCEPTION_POINTERS* e) {
    // Other exceptions are passed on, so a real crash in the DLL is still seen by the handlers
    // that follow.
    if (e->ExceptionRecord->ExceptionCode != EXCEPTION_SINGLE_STEP) return EXCEPTION_CONTINUE_SEARCH;
    const uintptr_t at = reinterpret_cast<uintptr_t>(e->ExceptionRecord->ExceptionAddress);
    // The address is that of the instruction about to run, so an instruction is counted as it is
    // reached. The end of the range is exclusive.
    if (at >= imageStart && at < imageEnd) ++counted;
    // The processor clears the trap flag when it raises the step, so it has to be set again for
    // the next instruction. Leaving it clear at steppedCallDone ends the stepping.
    if (at != reinterpret_cast<uintptr_t>(steppedCallDone)) e->ContextRecord->EFlags |= 0x100;
    return EXCEPTION_CONTINUE_EXECUTION;
}

// Follows e_lfanew from the DOS header to the PE headers. SizeOfImage covers all sections as they
// are mapped, so the range takes in the whole DLL.
void imageOf(HMODULE module) {
    const BYTE* base = reinterpret_cast<const BYTE*>(module);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    imageStart = reinterpret_cast<uintptr_t>(base);
    imageEnd = imageStart + nt->OptionalHeader.SizeOfImage;
}

// Accepts at most four arguments, the size of words; slots that are not given stay zero.
long count(HMODULE module, const void* fn, std::initializer_list<uintptr_t> args) {
    uintptr_t words[4] = {0, 0, 0, 0};
    int n = 0;
    for (uintptr_t a : args) words[n++] = a;
    imageOf(module);
    counted = 0;
#if defined(__x86_64__)
    // On x64 the first four arguments travel in registers and the caller cleans up, so surplus
    // zeros do no harm.
    steppedCall(fn, words, 4);
#else
    // A 32-bit stdcall export pops exactly its own arguments, so the true count has to be passed.
    steppedCall(fn, words, n);
#endif
    return counted;
}

struct Row {
    const char* operation;
    const char* path;
    long instructions;
    long outside;  // instructions that load the clock read's argument and call it
    int target;    // 0: none
};

void print(const Row& r) {
    // The target is held against this difference: 28 instructions with 2 outside leave 26, which
    // just meets a target of 26.
    const long beyond = r.instructions - r.outside;
    const std::string name = r.operation[0] == '_' ? "`" + std::string(r.operation) + "`" : r.operation;
    printf("| %s | %s | %ld | %ld | %s | %s |\n", name.c_str(), r.path, r.instructions, beyond,
           r.target ? ("≤ " + std::to_string(r.target)).c_str() : "", r.target ? (beyond <= r.target ? "yes" : "**no**") : "");
}

// Scripted clocks: the mark at 'mark', then each counter read answers 'counter'.
void lapClocks(const LoadedDll& lap, LONGLONG frequency, LONGLONG mark, LONGLONG counter) {
    clockScript.frequency = frequency;
    clockScript.counter = mark;
    // The init export takes its mark from the script, so frequency and mark are in place before it
    // runs and the later reading is set after it.
    exportAs<NoArgument>(lap, "_initHRPCounter@0")();
    clockScript.counter = counter;
}

}  // namespace

int main() {
    const LoadedDll lapDll = loadDll("Chronolap"), tickDll = loadDll("Chronotick");
    HMODULE lap = static_cast<HMODULE>(lapDll.module), tick = static_cast<HMODULE>(tickDll.module);
    std::string error;
    // Evaluation stops at the first failure, so nothing is patched unless both DLLs have loaded.
    if (!lap || !tick || !patchClockImports(lap, &error) || !patchClockImports(tick, &error)) {
        fprintf(stderr, "count_instructions: %s%s%s\n", lapDll.error.c_str(), tickDll.error.c_str(), error.c_str());
        return 1;
    }
    clockScript.quiet = true;
    // The argument 1 puts onStep at the front of the vectored handlers.
    AddVectoredExceptionHandler(1, onStep);
    auto lapExport = [&](const char* name) { return exportNamed(lapDll, name); };
    auto tickExport = [&](const char* name) { return exportNamed(tickDll, name); };
    const uintptr_t none = 0;
    uint32_t words[2];
    int32_t lapValue;

    printf("| operation | path | instructions in the DLL | beyond the counter read | target | met |\n");
    printf("|---|---|---:|---:|---|---|\n");
    // The numbers steer each row. For example, 2147484 counts at 1 kHz last 2,147,484,000 us, just
    // over 2^31 (2,147,483,648), while 7500 counts at 3 GHz last 2.5 us.
    const struct {
        const char* name;
        const char* path;
        LONGLONG frequency, difference;
        int target;
    } laps[] = {
        {"_aqueryHRPmicrosec_cfunc@0", "common: 250 counts at 1 MHz", 1000000, 250, 26},
        {"_aqueryHRPmicrosec_n_cfunc@0", "common: 250 counts at 1 MHz", 1000000, 250, 26},
        {"_aqueryHRPmicrosec@4", "common: 250 counts at 1 MHz", 1000000, 250, 29},
        {"_aqueryHRPmicrosec_cfunc@0", "frequency above 2^31: 3 GHz", 3000000000LL, 7500, 26},
        {"_aqueryHRPmicrosec_cfunc@0", "difference above 2^31: 2^40 counts at 3 GHz", 3000000000LL, 1LL << 40, 0},
        {"_aqueryHRPmicrosec_cfunc@0", "difference of 2^62 counts at 10 MHz", 10000000, 1LL << 62, 0},
        {"_aqueryHRPmicrosec_cfunc@0", "lap of 2^31 us or more: 2147484 counts at 1 kHz", 1000, 2147484, 0},
        {"_aqueryHRPmicrosec_cfunc@0", "frequency past 2^53", (1LL << 53) + 1, 1LL << 52, 0},
        {"_aqueryHRPmicrosec_cfunc@0", "zero frequency", 0, 250, 0},
    };
    for (const auto& l : laps) {
        // Starting at 1000 keeps the largest reading, 1000 + 2^62, within a signed 64-bit value.
        lapClocks(lapDll, l.frequency, 1000, 1000 + l.difference);
        const bool intoVariable = !strcmp(l.name, "_aqueryHRPmicrosec@4");
        const long n = intoVariable ? count(lap, lapExport(l.name), {reinterpret_cast<uintptr_t>(&lapValue)})
                                    : count(lap, lapExport(l.name), {});
        print({l.name, l.path, n, 2, l.target});
    }
    clockScript.counterOk = TRUE;
    print({"_initHRPCounter@0", "both reads succeed", count(lap, lapExport("_initHRPCounter@0"), {}), 0, 0});
    for (const char* name : {"_mmtGetTime@4", "_getTickCount@4", "_queryHRPFrequency@4", "_queryHRPCounter@4"})
        print({name, "the read succeeds", count(lap, lapExport(name), {reinterpret_cast<uintptr_t>(words)}), 0, 0});

    // This measured call is also the one that registers the plug-in, so it must stay ahead of the
    // handler lookups below.
    print({"_hsp3cmdinit@4", "registration, every step succeeds",
           count(lap, lapExport("_hsp3cmdinit@4"), {reinterpret_cast<uintptr_t>(quietRecords())}), 0, 0});
    const void* statement = quietHandler(recordLayout.statementHandler);
    const void* value = quietHandler(recordLayout.valueHandler);
    const struct {
        const char* name;
        bool isStatement;
        int32_t code;
        int target;
    } handlers[] = {
        {"statement 0x000", true, 0x000, 0}, {"function 0x100", false, 0x100, 0}, {"bare 0x400", false, 0x400, 0},
        {"statement 0x020", true, 0x020, 0}, {"function 0x120", false, 0x120, 0}, {"bare 0x420", false, 0x420, 0},
        {"bare 0x421", false, 0x421, 0},
    };
    long bare[3] = {0, 0, 0};  // 0x400, 0x420, 0x421
    for (const auto& h : handlers) {
        // Code 0x020 moves the mark, so the clocks are set again for each row; otherwise later
        // rows would not measure 250 counts.
        lapClocks(lapDll, 1000000, 1000, 1250);
        if (h.isStatement) quietStatementElements();
        else quietFunctionElements();
        // The low byte is the operation in all three forms: 0x120 gives 0x20, a lap, while 0x100
        // gives 0x00, a clock read.
        const bool lapCode = (h.code & 0xFF) >= 0x20;
        const long n = h.isStatement ? count(lap, statement, {static_cast<uintptr_t>(h.code)})
                                     : count(lap, value, {reinterpret_cast<uintptr_t>(&quietResultType), static_cast<uintptr_t>(h.code)});
        print({h.name, lapCode ? "250 counts at 1 MHz" : "the clock read", n, lapCode ? 2 : 0, h.target});
        if (h.code == 0x400) bare[0] = n;
        if (h.code == 0x420) bare[1] = n;
        if (h.code == 0x421) bare[2] = n;
    }
    // A bare lap code's own work: its path less the bare clock code's, which has the same
    // dispatch and result and, in the lap's place, one call to timeGetTime.
    print({"bare 0x420, the lap's own work", "less bare 0x400's, plus its call", bare[1] - bare[0] + 1, 2, 26});
    // If 0x421 took 60 instructions and 0x400 took 35, this would give 60 - 35 + 1 = 26, and 24
    // beyond the counter read.
    print({"bare 0x421, the lap's own work", "less bare 0x400's, plus its call", bare[2] - bare[0] + 1, 2, 26});

    for (const char* name : {"_mmtInit@16", "_mmtFinal@16", "_mmtGetTime@16", "_tGetTickCount@16",
                             "_tQueryPerformanceFrequency@16", "_tQueryPerformanceCounter@16", "_v3cQueryPerformanceCounter@16"})
        print({name, "every call succeeds", count(tick, tickExport(name), {reinterpret_cast<uintptr_t>(words), none, none, none}), 0, 0});
    restoreClockImports(lap);
    restoreClockImports(tick);
    return 0;
}
