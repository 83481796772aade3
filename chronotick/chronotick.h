// Chronotick's seven exports for HSP 2.x DLL calls: each takes four 32-bit arguments
// and reads only the ones it needs; the library keeps no state at all.
#pragma once
#include <stdint.h>

#include "platform/clock.h"

CHRONO_EXPORT int32_t mmtInit(uint32_t, uint32_t, uint32_t, uint32_t);
CHRONO_EXPORT int32_t mmtFinal(uint32_t, uint32_t, uint32_t, uint32_t);
CHRONO_EXPORT int32_t mmtGetTime(uint32_t* milliseconds, uint32_t, uint32_t, uint32_t);
CHRONO_EXPORT int32_t tGetTickCount(uint32_t* milliseconds, uint32_t, uint32_t, uint32_t);
CHRONO_EXPORT int32_t tQueryPerformanceFrequency(uint32_t* twoWords, uint32_t, uint32_t, uint32_t);
CHRONO_EXPORT int32_t tQueryPerformanceCounter(uint32_t* twoWords, uint32_t, uint32_t, uint32_t);
CHRONO_EXPORT int32_t v3cQueryPerformanceCounter(uint32_t, uint32_t, uint32_t, uint32_t);
CHRONO_EXPORT int32_t DllMain(void* module, uint32_t reason, void* reserved);
