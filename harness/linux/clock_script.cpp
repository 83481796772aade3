// The exported, scriptable clock_gettime behind clock_script.h.
#include "harness/linux/clock_script.h"

#include <dlfcn.h>
#include <errno.h>
#include <time.h>

// Answers clock_gettime from one global script or, while that is inactive, from the C library. A
// scripted read logs its clock first, so failed reads appear too, then fails or splits the
// nanoseconds into seconds and remainder. fitsTimespec applies the same division to test the
// seconds alone.
ClockGettimeScript clockScript;

// Rounds down for a positive d, which keeps the remainder non-negative: -1 ns becomes second -1
// plus 999999999 ns.
static int64_t floorDivide(int64_t v, int64_t d) { return v / d - (v % d < 0 ? 1 : 0); }

bool fitsTimespec(int64_t nanoseconds) {
    const int64_t seconds = floorDivide(nanoseconds, 1000000000);
    return static_cast<int64_t>(static_cast<time_t>(seconds)) == seconds;
}

extern "C" __attribute__((visibility("default"))) int clock_gettime(clockid_t clock, struct timespec* now) {
    if (!clockScript.active) {
        // RTLD_NEXT looks past this definition; calling clock_gettime by name here would recurse.
        static int (*const real)(clockid_t, struct timespec*) =
            reinterpret_cast<int (*)(clockid_t, struct timespec*)>(dlsym(RTLD_NEXT, "clock_gettime"));
        return real(clock, now);
    }
    const bool monotonic = clock == CLOCK_MONOTONIC;
    if (!clockScript.calls.empty()) clockScript.calls += ' ';
    clockScript.calls += monotonic ? "monotonic" : clock == CLOCK_BOOTTIME ? "boottime" : "another clock";
    if (monotonic ? clockScript.monotonicFails : clockScript.boottimeFails) {
        errno = EINVAL;
        return -1;
    }
    const int64_t at = monotonic ? clockScript.monotonic : clockScript.boottime;
    // Unsigned addition, so a step past the int64_t range wraps instead of being undefined.
    if (monotonic) clockScript.monotonic = static_cast<int64_t>(static_cast<uint64_t>(at) + clockScript.monotonicStep);
    const int64_t seconds = floorDivide(at, 1000000000);
    now->tv_sec = static_cast<time_t>(seconds);
    now->tv_nsec = static_cast<long>(at - seconds * 1000000000);
    return 0;
}
