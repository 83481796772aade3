// The HSP 3 host's two records as a host lays them out: raw byte offsets for 4- and
// 8-byte pointers, written out here apart from the plug-in's declarations so that the
// stand-in hosts check those declarations rather than repeat them.
#pragma once
#include <stdint.h>
#include <string.h>

struct RecordLayout {
    int registrationBytes, serviceBytes;
    int serviceRecord, statementHandler, valueHandler, terminateHandler;  // in the registration record
    int nextCodeType, nextCodeValue, hostGetVarStorage, hostRaiseError, hostNextCode;  // in the service record
};

constexpr RecordLayout recordLayout = sizeof(void*) == 4
                                          ? RecordLayout{32, 128, 8, 12, 16, 20, 24, 28, 40, 96, 108}
                                          : RecordLayout{64, 256, 16, 24, 32, 40, 48, 56, 80, 192, 216};

inline void putPointer(uint8_t* record, int offset, const void* p) { memcpy(record + offset, &p, sizeof p); }

template <typename T = const void*>
inline T getPointer(const uint8_t* record, int offset) {
    T p;
    memcpy(&p, record + offset, sizeof p);
    return p;
}

// The fields the plug-in reads: the registration record's pointer to the service record,
// and in the service record the two code-element integers and the three host entries.
inline void layOutHost(uint8_t* registration, uint8_t* service, int32_t* codeType, int32_t* codeValue,
                       const void* getVarStorage, const void* raiseError, const void* nextCode) {
    putPointer(registration, recordLayout.serviceRecord, service);
    putPointer(service, recordLayout.nextCodeType, codeType);
    putPointer(service, recordLayout.nextCodeValue, codeValue);
    putPointer(service, recordLayout.hostGetVarStorage, getVarStorage);
    putPointer(service, recordLayout.hostRaiseError, raiseError);
    putPointer(service, recordLayout.hostNextCode, nextCode);
}
