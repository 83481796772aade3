// A 64-bit platform reading handed to a script as two 32-bit words, low word first.
// The platform writes into a local; the caller's words change only after a good read.
#pragma once
#include <stdint.h>

#include "platform/clock.h"

typedef int32_t(CHRONO_STDCALL* CounterRead)(int64_t*);

// 0 when stored; 1 when the read failed or there is nowhere to store, words untouched.
static inline int32_t readIntoTwoWords(CounterRead read, uint32_t* twoWords) {
    if (!twoWords) return 1;
    int64_t value;
    if (!read(&value)) return 1;
    twoWords[0] = static_cast<uint32_t>(static_cast<uint64_t>(value));
    twoWords[1] = static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32);
    return 0;
}
