// The lap table through the shipped Chronolap DLL's patched clock imports under Wine,
// once under the thread's default floating-point state and once under each hostile one
// a host may leave: a trap in the DLL would end the host's script, so here it fails the
// run with the row it came from. Usage: lap_table EXPECTED_FILE
#include <windows.h>

#include <fenv.h>
#include <stdint.h>
#include <stdio.h>

#include "tests/laps/lap_runner.h"
#include "harness/windows/import_patch.h"
#include "harness/windows/loaded_dll.h"

namespace {

NoArgument init, take, peek;

const LapTarget patchedDll = {
    [](const LapRow&) { return true; },
    [](int64_t frequency, int64_t counter) {
        clockScript.frequency = frequency;
        clockScript.counter = counter;
    },
    [] { return init(); }, [] { return take(); }, [] { return peek(); }};

// The exceptions a thread can unmask: invalid operation, zero divide, overflow.
const uint32_t sseUnmasked = 0x0080 | 0x0200 | 0x0400;
const uint16_t x87Unmasked = 0x0001 | 0x0004 | 0x0008;

struct FpState {
    const char* name;
    uint32_t mxcsr;
    uint16_t x87;
};

FpState current;
uintptr_t dllStart, dllEnd;

uint32_t readMxcsr() {
    uint32_t v;
    __asm__ volatile("stmxcsr %0" : "=m"(v));
    return v;
}

uint16_t readX87() {
    uint16_t v;
    __asm__ volatile("fnstcw %0" : "=m"(v));
    return v;
}

// With every flag clear first, so that unmasking raises nothing of its own. The rounding
// field is the runner's to set, row by row.
void enter(const FpState& s) {
    feclearexcept(FE_ALL_EXCEPT);
    __asm__ volatile("fldcw %0" : : "m"(s.x87));
    __asm__ volatile("ldmxcsr %0" : : "m"(s.mxcsr));
    current = s;
}

LONG CALLBACK onFloatingTrap(EXCEPTION_POINTERS* e) {
    const DWORD code = e->ExceptionRecord->ExceptionCode;
    const bool floating = (code >= EXCEPTION_FLT_DENORMAL_OPERAND && code <= EXCEPTION_FLT_UNDERFLOW) ||
                          code == 0xC00002B4 /* multiple faults */ || code == 0xC00002B5 /* multiple traps */;
    if (!floating) return EXCEPTION_CONTINUE_SEARCH;
    const uintptr_t at = reinterpret_cast<uintptr_t>(e->ExceptionRecord->ExceptionAddress);
    printf("floating-point trap 0x%08lX under %s, %s the DLL (+0x%lx), at %s %s, query %d\n",
           static_cast<unsigned long>(code), current.name, at >= dllStart && at < dllEnd ? "inside" : "outside",
           static_cast<unsigned long>(at - dllStart), lapProgress.mode, lapProgress.row ? lapProgress.row->name : "",
           lapProgress.query);
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

int main(int argc, char** argv) {
    const LoadedDll dll = loadDll("Chronolap");
    std::string error;
    if (argc != 2 || !dll.module || !patchClockImports(static_cast<HMODULE>(dll.module), &error)) {
        printf("usage: lap_table EXPECTED_FILE (%s%s)\n", dll.error.c_str(), error.c_str());
        return 2;
    }
    init = reinterpret_cast<NoArgument>(exportNamed(dll, "_initHRPCounter@0"));
    take = reinterpret_cast<NoArgument>(exportNamed(dll, "_aqueryHRPmicrosec_cfunc@0"));
    peek = reinterpret_cast<NoArgument>(exportNamed(dll, "_aqueryHRPmicrosec_n_cfunc@0"));
    const BYTE* base = static_cast<const BYTE*>(dll.module);
    dllStart = reinterpret_cast<uintptr_t>(base);
    dllEnd = dllStart + reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew)
                            ->OptionalHeader.SizeOfImage;
    AddVectoredExceptionHandler(1, onFloatingTrap);

    const FpState initial = {"the default state", readMxcsr() & ~0x3Fu, readX87()};  // without its flags
    const FpState states[] = {
        initial,
        // What some runtimes leave: SSE's invalid, zero-divide and overflow unmasked.
        {"SSE invalid, zero-divide and overflow unmasked", 0x1900, initial.x87},
        // The DLL has no x87 instruction, so this one must not matter either.
        {"x87 invalid, zero-divide and overflow unmasked", initial.mxcsr, static_cast<uint16_t>(initial.x87 & ~x87Unmasked)},
    };
    static_assert((0x1900 & sseUnmasked) == 0, "0x1900 unmasks the three");
    int status = 0;
    for (const FpState& s : states) {
        printf("under %s (MXCSR 0x%04X, x87 control word 0x%04X):\n", s.name, s.mxcsr, s.x87);
        enter(s);
        const std::vector<std::string> lines = lapLines(patchedDll);
        // The masks must have held through the run (the runner sets only the rounding),
        // or it tested nothing.
        const bool held = (readMxcsr() & 0x1F80) == (s.mxcsr & 0x1F80) && (readX87() & 0x3F) == (s.x87 & 0x3F);
        enter(initial);
        if (!held) printf("the exception masks changed during the run\n");
        status |= compareWithExpected(lines, argv[1]) | (held ? 0 : 1);
    }
    return status;
}
