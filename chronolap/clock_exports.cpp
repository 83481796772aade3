// The clock readings passed to a script unchanged: millisecond clocks as one word,
// 64-bit counter values as two words, low first, written only after a good read.
// A null pointer makes the call return 1 without touching any clock.
#include "chronolap/clock_exports.h"

#include "platform/two_words.h"

CHRONO_EXPORT int32_t mmtGetTime(uint32_t* milliseconds) {
    if (!milliseconds) return 1;
    *milliseconds = timeGetTime();
    return 0;
}

CHRONO_EXPORT int32_t getTickCount(uint32_t* milliseconds) {
    if (!milliseconds) return 1;
    *milliseconds = GetTickCount();
    return 0;
}

CHRONO_EXPORT int32_t queryHRPFrequency(uint32_t* twoWords) {
    return readIntoTwoWords(QueryPerformanceFrequency, twoWords);
}

CHRONO_EXPORT int32_t queryHRPCounter(uint32_t* twoWords) {
    return readIntoTwoWords(QueryPerformanceCounter, twoWords);
}
