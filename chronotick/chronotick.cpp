// The four-argument exports: each is one short pass through the clock layer, one or
// two platform calls and at most two stores. The script, not the library, pairs
// _mmtInit@16 with _mmtFinal@16; the OS counts the requests.
#include "chronotick/chronotick.h"

#include "platform/two_words.h"

// 0 requested; otherwise the first failing step: 1 capabilities, 2 minimum, 3 request.
CHRONO_EXPORT int32_t mmtInit(uint32_t, uint32_t, uint32_t, uint32_t) {
    TimeCaps caps;
    if (!queryTimerCaps(&caps)) return 1;
    if (!finestPeriodIsOneMs(&caps)) return 2;
    if (!requestOneMsPeriod()) return 3;
    return 0;
}

CHRONO_EXPORT int32_t mmtFinal(uint32_t, uint32_t, uint32_t, uint32_t) { return releaseOneMsPeriod() ? 0 : 1; }

// A null argument 1 makes the storing exports return 1 without touching any clock.
CHRONO_EXPORT int32_t mmtGetTime(uint32_t* milliseconds, uint32_t, uint32_t, uint32_t) {
    if (!milliseconds) return 1;
    *milliseconds = timeGetTime();
    return 0;
}

CHRONO_EXPORT int32_t tGetTickCount(uint32_t* milliseconds, uint32_t, uint32_t, uint32_t) {
    if (!milliseconds) return 1;
    *milliseconds = GetTickCount();
    return 0;
}

CHRONO_EXPORT int32_t tQueryPerformanceFrequency(uint32_t* twoWords, uint32_t, uint32_t, uint32_t) {
    return readIntoTwoWords(QueryPerformanceFrequency, twoWords);
}

CHRONO_EXPORT int32_t tQueryPerformanceCounter(uint32_t* twoWords, uint32_t, uint32_t, uint32_t) {
    return readIntoTwoWords(QueryPerformanceCounter, twoWords);
}

// The low word of the counter, or 0 when the read fails (indistinguishable from a low word of 0).
CHRONO_EXPORT int32_t v3cQueryPerformanceCounter(uint32_t, uint32_t, uint32_t, uint32_t) {
    int64_t count;
    if (!QueryPerformanceCounter(&count)) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(count)));
}

// Loading and unloading neither request nor release the 1 ms period.
CHRONO_EXPORT int32_t DllMain(void*, uint32_t, void*) { return 1; }
