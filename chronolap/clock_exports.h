// Chronolap's stateless clock readings for direct calls, and its Windows loader entry.
#pragma once
#include <stdint.h>

#include "platform/clock.h"

CHRONO_EXPORT int32_t mmtGetTime(uint32_t* milliseconds);
CHRONO_EXPORT int32_t getTickCount(uint32_t* milliseconds);
CHRONO_EXPORT int32_t queryHRPFrequency(uint32_t* twoWords);
CHRONO_EXPORT int32_t queryHRPCounter(uint32_t* twoWords);
CHRONO_EXPORT int32_t DllMain(void* module, uint32_t reason, void* reserved);
