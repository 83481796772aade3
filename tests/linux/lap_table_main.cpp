// The lap table through the shipped libchronolap.so on the scripted clock_gettime. Its
// counter runs at 1 GHz, so it takes the rows at that frequency whose readings this
// target's time_t can hold; then again with the invalid, zero-divide and overflow
// exceptions trapping, where the target can trap. Usage: lap_table LIBRARY EXPECTED_FILE
#include <dlfcn.h>
#include <fenv.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include "tests/laps/lap_runner.h"
#include "harness/linux/clock_script.h"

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

const int hostileExceptions = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

void onTrap(int) {
    printf("floating-point trap (SIGFPE) at %s %s, query %d\n", lapProgress.mode,
           lapProgress.row ? lapProgress.row->name : "", lapProgress.query);
    fflush(stdout);
    _exit(3);
}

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
    printf("under the default state:\n");
    int status = compareWithExpected(lapLines(scriptedLibrary), argv[2]);
    // The ARM cores this library targets usually cannot trap (nor can qemu-user's); there
    // the runner's check of the flags after each call stands for this run.
    signal(SIGFPE, onTrap);
    if (feenableexcept(hostileExceptions) == -1) {
        printf("this target cannot trap on the invalid, zero-divide and overflow exceptions\n");
    } else {
        printf("with the invalid, zero-divide and overflow exceptions trapping:\n");
        status |= compareWithExpected(lapLines(scriptedLibrary), argv[2]);
        fedisableexcept(hostileExceptions);
    }
    clockScript.active = false;
    return status;
}
