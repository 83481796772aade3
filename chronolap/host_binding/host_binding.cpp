// Chronolap's registration with the HSP 3.x host and its three handlers. Each host
// entry is looked up through the kept service record at the moment it is called, and
// no step leaves anything half-done, because the host's error entry need not return.
#include "chronolap/host_binding/host_records.h"

#include "chronolap/lap_timer.h"

static HostServiceRecord* serviceRecord;
static int32_t* nextCodeType;
static int32_t* nextCodeValue;
static int32_t valueResult;
// Windows wants each timeBeginPeriod matched by exactly one timeEndPeriod, and a
// release never granted could end another module's request: so at most one is held.
static bool oneMsHeld;

static inline void raiseError(int32_t error) { serviceRecord->hostRaiseError(error); }
static inline void nextCode() { serviceRecord->hostNextCode(); }

// The one list of operations, for every form: false for a number that is none.
static inline bool readOperation(int32_t operation, int32_t* result) {
    switch (operation) {
    case operationMilliseconds: *result = static_cast<int32_t>(timeGetTime()); return true;
    case operationTickCount: *result = static_cast<int32_t>(GetTickCount()); return true;
    case operationTakeLap: *result = takeLap(); return true;
    case operationPeekLap: *result = peekLap(); return true;
    default: return false;
    }
}

static inline bool isLap(int32_t operation) { return operation == operationTakeLap || operation == operationPeekLap; }
static inline bool isClock(int32_t operation) { return operation == operationMilliseconds || operation == operationTickCount; }

static void requireElement(int32_t value) {
    if (*nextCodeType != hostElementTypeSymbol) raiseError(hostErrorParenthesis);
    if (*nextCodeValue != value) raiseError(hostErrorParenthesis);
}

// The statement's reading goes into its variable as the host's own statements store an
// int: a variable of another type becomes an int. A lap samples the counter before the
// host does any work; a clock is read once the variable is in hand.
static int32_t CHRONO_CDECL statementHandler(int32_t code) {
    nextCode();
    const int32_t operation = code - formStatement;
    int32_t value;
    HostVariable* variable;
    int32_t element;
    if (isLap(operation)) {
        readOperation(operation, &value);
        element = serviceRecord->hostGetVarArray(&variable);
    } else if (isClock(operation)) {
        element = serviceRecord->hostGetVarArray(&variable);
        readOperation(operation, &value);
    } else {
        raiseError(hostErrorUnhandledCode);
        return 0;
    }
    serviceRecord->hostSetVarArray(variable, element, hostTypeInt, &value);
    return 0;
}

static void* CHRONO_CDECL valueHandler(int32_t* resultType, int32_t code) {
    int32_t result;
    if (code & formBare) {
        // Bare value name: no code element is tested or consumed.
        if (readOperation(code - formBare, &result)) valueResult = result;
        else raiseError(hostErrorUnhandledCode);
    } else {
        requireElement(hostOpeningParenthesis);
        nextCode();
        if (readOperation(code - formFunction, &result)) valueResult = result;
        else raiseError(hostErrorUnhandledCode);
        requireElement(hostClosingParenthesis);
        nextCode();
    }
    *resultType = hostTypeInt;
    return &valueResult;
}

// Called from the runtime's teardown, where a raised error cannot be delivered (it ends
// the process): it releases only a request it holds and raises nothing.
static int32_t CHRONO_CDECL terminateHandler(void) {
    if (oneMsHeld) releaseOneMsPeriod();  // refused or not, there is nothing more to do
    oneMsHeld = false;
    return 0;
}

// Runtimes may register a plug-in again (HSP3Dish does each time it re-creates its
// window): a registration while the 1 ms request is held takes the new host pointers,
// installs the handlers and asks for nothing.
CHRONO_EXPORT void hsp3cmdinit(HostRegistrationRecord* registration) {
    serviceRecord = registration->serviceRecord;
    nextCodeType = serviceRecord->nextCodeType;
    nextCodeValue = serviceRecord->nextCodeValue;
    registration->statementHandler = statementHandler;
    registration->valueHandler = valueHandler;
    registration->terminateHandler = terminateHandler;
    if (oneMsHeld) return;

    // Zeroed so that after a failed query the minimum test reads defined memory, and
    // fails: a minimum never reported is not 1 ms.
    TimeCaps caps = {0, 0};
    if (!queryTimerCaps(&caps)) raiseError(hostErrorTimerResolution);
    if (!finestPeriodIsOneMs(&caps)) raiseError(hostErrorTimerResolution);
    if (requestOneMsPeriod()) oneMsHeld = true;
    else raiseError(hostErrorTimerResolution);
}
