// Our own declarations of the two HSP 3.x host records Chronolap touches: only the
// fields it uses are named, the rest is the host's and kept as opaque slots.
// Handlers and host entries are cdecl on 32-bit Windows: the caller removes the arguments.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "platform/clock.h"

// A script variable (the host's PVal) is the host's: the plug-in only passes it back.
struct HostVariable;
// The statement's variable argument: sets the variable, returns the element it names.
typedef int32_t(CHRONO_CDECL* HostGetVarArray)(HostVariable** variable);
// Stores a value of the given type into that element, as the host's own statements do:
// a variable of another type becomes one of this type (its first element only).
typedef void(CHRONO_CDECL* HostSetVarArray)(HostVariable* variable, int32_t element, int32_t type, const void* value);
typedef void(CHRONO_CDECL* HostRaiseError)(int32_t error);  // may not return
typedef void(CHRONO_CDECL* HostNextCode)(void);             // moves the code cursor one element on

typedef int32_t(CHRONO_CDECL* StatementHandler)(int32_t code);
typedef void*(CHRONO_CDECL* ValueHandler)(int32_t* resultType, int32_t code);
typedef int32_t(CHRONO_CDECL* TerminateHandler)(void);

// Every field is one pointer wide, so the host's layout is a row of pointer-sized
// slots: 4-byte slots for the 32-bit runtimes, 8-byte ones for the 64-bit runtimes.
typedef void* HostSlot;

struct HostServiceRecord {
    HostSlot hostFieldsBefore[6];
    int32_t* nextCodeType;   // type number of the next code element
    int32_t* nextCodeValue;  // its value
    HostSlot hostFieldsAt8[16];
    HostRaiseError hostRaiseError;
    HostSlot hostFieldsAt25[2];
    HostNextCode hostNextCode;
    HostSlot hostFieldsAt28[5];
    HostGetVarArray hostGetVarArray;
    HostSetVarArray hostSetVarArray;
};

struct HostRegistrationRecord {
    HostSlot hostFieldsBefore[2];
    HostServiceRecord* serviceRecord;
    StatementHandler statementHandler;
    ValueHandler valueHandler;
    TerminateHandler terminateHandler;
};

// The host's fixed layouts, byte for byte, for both pointer sizes.
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(HostServiceRecord, nextCodeType) == 24);
static_assert(offsetof(HostServiceRecord, nextCodeValue) == 28);
static_assert(offsetof(HostServiceRecord, hostRaiseError) == 96);
static_assert(offsetof(HostServiceRecord, hostNextCode) == 108);
static_assert(offsetof(HostServiceRecord, hostGetVarArray) == 132);
static_assert(offsetof(HostServiceRecord, hostSetVarArray) == 136);
static_assert(offsetof(HostRegistrationRecord, serviceRecord) == 8);
static_assert(offsetof(HostRegistrationRecord, statementHandler) == 12);
static_assert(offsetof(HostRegistrationRecord, valueHandler) == 16);
static_assert(offsetof(HostRegistrationRecord, terminateHandler) == 20);
#else
static_assert(sizeof(void*) == 8, "the host runs with 4- or 8-byte pointers");
static_assert(offsetof(HostServiceRecord, nextCodeType) == 48);
static_assert(offsetof(HostServiceRecord, nextCodeValue) == 56);
static_assert(offsetof(HostServiceRecord, hostRaiseError) == 192);
static_assert(offsetof(HostServiceRecord, hostNextCode) == 216);
static_assert(offsetof(HostServiceRecord, hostGetVarArray) == 264);
static_assert(offsetof(HostServiceRecord, hostSetVarArray) == 272);
static_assert(offsetof(HostRegistrationRecord, serviceRecord) == 16);
static_assert(offsetof(HostRegistrationRecord, statementHandler) == 24);
static_assert(offsetof(HostRegistrationRecord, valueHandler) == 32);
static_assert(offsetof(HostRegistrationRecord, terminateHandler) == 40);
#endif

// Host numbers the plug-in uses.
enum : int32_t {
    hostErrorUnhandledCode = 21,
    hostErrorParenthesis = 32,
    hostErrorTimerResolution = 38,
    hostTypeInt = 4,  // a 32-bit integer: the value handler's result type, the statements' store
    hostElementTypeSymbol = 0,  // a code element that is a symbol such as a parenthesis
    hostOpeningParenthesis = 40,
    hostClosingParenthesis = 41,
};

// A code is a form base plus an operation number.
enum : int32_t {
    formStatement = 0x000,  // keyword v: the result goes into the variable
    formFunction = 0x100,   // keyword(): written with empty parentheses
    formBare = 0x400,       // keyword: a bare value name; this bit alone tells it apart
};
enum : int32_t {
    operationMilliseconds = 0x00,  // timeGetTime
    operationTickCount = 0x10,     // GetTickCount
    operationTakeLap = 0x20,       // microseconds since the lap mark; the mark moves
    operationPeekLap = 0x21,       // microseconds since the lap mark; the mark stays
};

CHRONO_EXPORT void hsp3cmdinit(HostRegistrationRecord* registration);
