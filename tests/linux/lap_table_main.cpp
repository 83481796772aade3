// The lap table through the shipped libchronolap.so on the scripted clock_gettime. Its
// counter runs at 1 GHz, so it takes the rows at that frequency whose readings this
// target's time_t can hold. Usage: lap_table LIBRARY EXPECTED_FILE
#include <dlfcn.h>
#include <stdio.h>

#include "tests/laps/lap_runner.h"
#include "tests/linux/clock_script.h"

namespace {

typedef int32_t (*NoArg)();
NoArg init, take, peek;

bool atOneGigahertz(const LapRow& row) {
    if (row.frequency != gigahertz || !fitsTimespec(row.mark)) return false;
    for (int i = 0; row.queries[i]; ++i)
        if (!fitsTimespec(row.readings[i])) return false;
    return true;
}

const LapTarget scriptedLibrary = {
    atOneGigahertz, [](int64_t, int64_t counter) { clockScript.monotonic = counter; },
    [] { return init(); }, [] { return take(); }, [] { return peek(); }};

}  // namespace

int main(int argc, char** argv) {
    void* library = argc == 3 ? dlopen(argv[1], RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!library) {
        printf("usage: lap_table LIBRARY EXPECTED_FILE (%s)\n", argc == 3 ? dlerror() : "");
        return 2;
    }
    init = reinterpret_cast<NoArg>(dlsym(library, "initHRPCounter"));
    take = reinterpret_cast<NoArg>(dlsym(library, "aqueryHRPmicrosec_cfunc"));
    peek = reinterpret_cast<NoArg>(dlsym(library, "aqueryHRPmicrosec_n_cfunc"));
    clockScript.active = true;
    const int status = compareWithExpected(lapLines(scriptedLibrary), argv[2]);
    clockScript.active = false;
    return status;
}
