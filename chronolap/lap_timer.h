// The process-wide lap timer: a two-node ring over the performance counter.
// The direct-call lap exports and the host handlers' lap codes share its one mark.
#pragma once
#include <stdint.h>

#include "platform/clock.h"

// Whole microseconds in a signed count difference: divide by the frequency,
// multiply by 1e6 (each rounded to binary64), truncate toward zero; -2^63 when the
// product is NaN, infinite or outside int64. Neither this nor a lap query raises the
// invalid, zero-divide or overflow exception, which a host thread may have unmasked.
int64_t countsToMicroseconds(int64_t difference);

// Microseconds from the mark to a new counter reading, as the low 32 bits, for the host
// handlers' lap codes: takeLap makes the reading the new mark; peekLap leaves the mark
// in place.
int32_t takeLap();
int32_t peekLap();

CHRONO_EXPORT int32_t initHRPCounter();
CHRONO_EXPORT int32_t aqueryHRPmicrosec(int32_t* lap);
CHRONO_EXPORT int32_t aqueryHRPmicrosec_cfunc();
CHRONO_EXPORT int32_t aqueryHRPmicrosec_n_cfunc();
