// The lap table through the shipped Chronolap DLL's patched clock imports under Wine.
// Usage: lap_table EXPECTED_FILE
#include <windows.h>

#include <stdio.h>

#include "tests/laps/lap_runner.h"
#include "tests/windows/import_patch.h"
#include "tests/windows/loaded_dll.h"

namespace {

typedef int32_t(WINAPI* NoArg)();
NoArg init, take, peek;

const LapTarget patchedDll = {
    [](const LapRow&) { return true; },
    [](int64_t frequency, int64_t counter) {
        clockScript.frequency = frequency;
        clockScript.counter = counter;
    },
    [] { return init(); }, [] { return take(); }, [] { return peek(); }};

}  // namespace

int main(int argc, char** argv) {
    const LoadedDll dll = loadDll("Chronolap");
    std::string error;
    if (argc != 2 || !dll.module || !patchClockImports(static_cast<HMODULE>(dll.module), &error)) {
        printf("usage: lap_table EXPECTED_FILE (%s%s)\n", dll.error.c_str(), error.c_str());
        return 2;
    }
    init = reinterpret_cast<NoArg>(exportNamed(dll, "_initHRPCounter@0"));
    take = reinterpret_cast<NoArg>(exportNamed(dll, "_aqueryHRPmicrosec_cfunc@0"));
    peek = reinterpret_cast<NoArg>(exportNamed(dll, "_aqueryHRPmicrosec_n_cfunc@0"));
    return compareWithExpected(lapLines(patchedDll), argv[1]);
}
