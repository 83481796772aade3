// Our own declarations of the two HSP 3.x host records Chronolap touches: only the
// fields it uses are named, the rest is the host's and kept as opaque padding.
// Handlers and host entries are cdecl: the caller removes the arguments.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "platform/clock.h"

typedef int32_t*(CHRONO_CDECL* HostGetVarStorage)(void);  // the statement argument's 32-bit storage
typedef void(CHRONO_CDECL* HostRaiseError)(int32_t error);  // may not return
typedef void(CHRONO_CDECL* HostNextCode)(void);             // moves the code cursor one element on

typedef int32_t(CHRONO_CDECL* StatementHandler)(int32_t code);
typedef void*(CHRONO_CDECL* ValueHandler)(int32_t* resultType, int32_t code);
typedef int32_t(CHRONO_CDECL* TerminateHandler)(void);

struct HostServiceRecord {
    uint8_t hostFieldsBefore[24];
    int32_t* nextCodeType;   // type number of the next code element
    int32_t* nextCodeValue;  // its value
    uint8_t hostFieldsAt32[8];
    HostGetVarStorage hostGetVarStorage;
    uint8_t hostFieldsAt44[52];
    HostRaiseError hostRaiseError;
    uint8_t hostFieldsAt100[8];
    HostNextCode hostNextCode;
};

struct HostRegistrationRecord {
    uint8_t hostFieldsBefore[8];
    HostServiceRecord* serviceRecord;
    StatementHandler statementHandler;
    ValueHandler valueHandler;
    TerminateHandler terminateHandler;
};

// The host's fixed 32-bit layout. A native build has wider pointers and is not checked.
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(HostServiceRecord, nextCodeType) == 24);
static_assert(offsetof(HostServiceRecord, nextCodeValue) == 28);
static_assert(offsetof(HostServiceRecord, hostGetVarStorage) == 40);
static_assert(offsetof(HostServiceRecord, hostRaiseError) == 96);
static_assert(offsetof(HostServiceRecord, hostNextCode) == 108);
static_assert(offsetof(HostRegistrationRecord, serviceRecord) == 8);
static_assert(offsetof(HostRegistrationRecord, statementHandler) == 12);
static_assert(offsetof(HostRegistrationRecord, valueHandler) == 16);
static_assert(offsetof(HostRegistrationRecord, terminateHandler) == 20);
#endif

// Host numbers the plug-in uses.
enum : int32_t {
    hostErrorUnhandledCode = 21,
    hostErrorParenthesis = 32,
    hostErrorTimerResolution = 38,
    hostResultTypeInt = 4,
    hostElementTypeMark = 0,
    hostOpeningParenthesis = 40,
    hostClosingParenthesis = 41,
};

CHRONO_EXPORT void hsp3cmdinit(HostRegistrationRecord* registration);
