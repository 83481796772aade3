// The HSP 3 host's two records as a host lays them out (raw byte offsets for 4- and
// 8-byte pointers) and the host's numbers, written out here apart from the plug-in's
// declarations so that the stand-in hosts check those declarations rather than repeat them.
#pragma once
#include <stdint.h>
#include <string.h>

struct RecordLayout {
    int registrationBytes, serviceBytes;
    int serviceRecord, statementHandler, valueHandler, terminateHandler;  // in the registration record
    int nextCodeType, nextCodeValue, hostRaiseError, hostNextCode, hostGetVarArray, hostSetVarArray;  // in the service record
};

constexpr RecordLayout recordLayout = sizeof(void*) == 4
                                          ? RecordLayout{32, 160, 8, 12, 16, 20, 24, 28, 96, 108, 132, 136}
                                          : RecordLayout{64, 320, 16, 24, 32, 40, 48, 56, 192, 216, 264, 272};

inline void putPointer(uint8_t* record, int offset, const void* p) { memcpy(record + offset, &p, sizeof p); }

template <typename T = const void*>
inline T getPointer(const uint8_t* record, int offset) {
    T p;
    memcpy(&p, record + offset, sizeof p);
    return p;
}

// The host entries the plug-in calls, in the service record.
struct HostEntries {
    const void* raiseError;
    const void* nextCode;
    const void* getVarArray;
    const void* setVarArray;
};

// The fields the plug-in reads: the registration record's pointer to the service record,
// and in the service record the two code-element integers and the four host entries.
inline void layOutHost(uint8_t* registration, uint8_t* service, int32_t* codeType, int32_t* codeValue,
                       const HostEntries& entries) {
    putPointer(registration, recordLayout.serviceRecord, service);
    putPointer(service, recordLayout.nextCodeType, codeType);
    putPointer(service, recordLayout.nextCodeValue, codeValue);
    putPointer(service, recordLayout.hostRaiseError, entries.raiseError);
    putPointer(service, recordLayout.hostNextCode, entries.nextCode);
    putPointer(service, recordLayout.hostGetVarArray, entries.getVarArray);
    putPointer(service, recordLayout.hostSetVarArray, entries.setVarArray);
}

// The host's numbers, by the host's own meanings.
enum : int32_t {
    // A code element's type, and the values of the two marks a function form reads.
    codeTypeMark = 0,      // a symbol: a parenthesis, an operator
    codeTypeVariable = 1,  // a variable name
    codeTypeInt = 4,       // an integer literal
    markOpeningParenthesis = '(',
    markClosingParenthesis = ')',
    // A variable's type.
    varTypeString = 2,
    varTypeDouble = 3,
    varTypeInt = 4,
    // Errors, by the host's numbers.
    errorUnsupportedFunction = 21,       // the plug-in's, for a code that is none of its own
    errorInvalidArrayStore = 31,         // the host's own: another type past the first element
    errorInvalidFunctionParameter = 32,  // the plug-in's, for a malformed function form
};

// The keyword codes Chronolap registers (chronolap.as): a form base plus an operation.
enum : int32_t {
    keywordStatement = 0x000,
    keywordFunction = 0x100,
    keywordBare = 0x400,
    keywordMilliseconds = 0x00,
    keywordTickCount = 0x10,
    keywordTakeLap = 0x20,
    keywordPeekLap = 0x21,
};
