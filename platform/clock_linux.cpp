// The clock layer on Linux: the seven functions the plug-in calls, over clock_gettime.
// Millisecond clocks count from boot as Windows does (suspend included), the counter is
// CLOCK_MONOTONIC in nanoseconds, and the 1 ms resolution needs no request here.
#include <time.h>

#include "platform/clock.h"

static const uint32_t nanosecondsPerSecond = 1000000000u;

// The low 32 bits of the milliseconds since boot; 0 if the clock cannot be read.
static uint32_t millisecondsSinceBoot() {
    struct timespec now;
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) return 0;
    return static_cast<uint32_t>(now.tv_sec) * 1000u + static_cast<uint32_t>(now.tv_nsec) / 1000000u;
}

extern "C" {
// Linux timers run at their finest resolution without a request.
uint32_t timeGetDevCaps(TimeCaps* caps, uint32_t) {
    caps->wPeriodMin = 1;
    caps->wPeriodMax = 1000000;
    return 0;
}
uint32_t timeBeginPeriod(uint32_t) { return 0; }
uint32_t timeEndPeriod(uint32_t) { return 0; }

uint32_t timeGetTime(void) { return millisecondsSinceBoot(); }
uint32_t GetTickCount(void) { return millisecondsSinceBoot(); }

int32_t QueryPerformanceFrequency(int64_t* frequency) {
    *frequency = nanosecondsPerSecond;
    return 1;
}

// Writes nothing when the clock cannot be read, as a failed Windows read reports 0.
int32_t QueryPerformanceCounter(int64_t* count) {
    struct timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
    *count = static_cast<int64_t>(static_cast<uint64_t>(now.tv_sec) * nanosecondsPerSecond +
                                  static_cast<uint64_t>(now.tv_nsec));
    return 1;
}

#if defined(__arm__)
// ARM's exception tables name this personality routine for every function that has
// unwind entries. The unwinder that walks our frames brings its own and never calls
// the one named here, so the library need not carry the C++ runtime's.
void __aeabi_unwind_cpp_pr0(void) {}
#endif
}
