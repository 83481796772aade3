// Chronolap's entry for the Windows loader. Its notifications need nothing from us:
// no resolution request, no setup; the lap timer starts from static initialisation.
#include "chronolap/clock_exports.h"

CHRONO_EXPORT int32_t DllMain(void*, uint32_t, void*) { return 1; }
