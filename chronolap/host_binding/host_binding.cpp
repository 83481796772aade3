// Chronolap's registration with the HSP 3.x host and its three handlers. Each host
// entry is looked up through the kept service record at the moment it is called, and
// no step leaves anything half-done, because the host's error entry need not return.
#include "chronolap/host_binding/host_records.h"

#include "chronolap/lap_timer.h"

static HostServiceRecord* serviceRecord;
static int32_t* nextCodeType;
static int32_t* nextCodeValue;
static int32_t valueResult;

static inline void raiseError(int32_t error) { serviceRecord->hostRaiseError(error); }
static inline void nextCode() { serviceRecord->hostNextCode(); }

// Operation numbers below the form base; false for anything else.
static inline bool performOperation(int32_t operation, int32_t* result) {
    switch (operation) {
    case 0x00: *result = static_cast<int32_t>(timeGetTime()); return true;
    case 0x10: *result = static_cast<int32_t>(GetTickCount()); return true;
    case 0x20: *result = takeLap(); return true;
    case 0x21: *result = peekLap(); return true;
    default: return false;
    }
}

static void requireElement(int32_t value) {
    if (*nextCodeType != hostElementTypeMark) raiseError(hostErrorParenthesis);
    if (*nextCodeValue != value) raiseError(hostErrorParenthesis);
}

static int32_t CHRONO_CDECL statementHandler(int32_t code) {
    nextCode();
    switch (code) {
    case 0x000:
    case 0x010: {
        // The clock codes fetch the variable first, then read the clock.
        int32_t* const variable = serviceRecord->hostGetVarStorage();
        int32_t reading;
        performOperation(code, &reading);
        *variable = reading;
        return 0;
    }
    case 0x020:
    case 0x021: {
        // The lap codes sample the counter before the host does any work.
        int32_t lap;
        performOperation(code, &lap);
        *serviceRecord->hostGetVarStorage() = lap;
        return 0;
    }
    default:
        raiseError(hostErrorUnhandledCode);
        return 0;
    }
}

static void* CHRONO_CDECL valueHandler(int32_t* resultType, int32_t code) {
    int32_t result;
    if (code & 0x400) {
        // Bare value name: no code element is tested or consumed.
        if (performOperation(code - 0x400, &result)) valueResult = result;
        else raiseError(hostErrorUnhandledCode);
    } else {
        requireElement(hostOpeningParenthesis);
        nextCode();
        if (performOperation(code - 0x100, &result)) valueResult = result;
        else raiseError(hostErrorUnhandledCode);
        requireElement(hostClosingParenthesis);
        nextCode();
    }
    *resultType = hostResultTypeInt;
    return &valueResult;
}

static int32_t CHRONO_CDECL terminateHandler(void) {
    if (!releaseOneMsPeriod()) raiseError(hostErrorTimerResolution);
    return 0;
}

CHRONO_EXPORT void hsp3cmdinit(HostRegistrationRecord* registration) {
    serviceRecord = registration->serviceRecord;
    nextCodeType = serviceRecord->nextCodeType;
    nextCodeValue = serviceRecord->nextCodeValue;
    registration->statementHandler = statementHandler;
    registration->valueHandler = valueHandler;
    registration->terminateHandler = terminateHandler;

    // Zeroed so that after a failed query the minimum test reads defined memory, and
    // fails: a minimum never reported is not 1 ms.
    TimeCaps caps = {0, 0};
    if (!queryTimerCaps(&caps)) raiseError(hostErrorTimerResolution);
    if (!finestPeriodIsOneMs(&caps)) raiseError(hostErrorTimerResolution);
    if (!requestOneMsPeriod()) raiseError(hostErrorTimerResolution);
}
