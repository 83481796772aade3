// The Linux library's only clock import is clock_gettime. A program that links this
// file exports its own clock_gettime, and the dynamic linker binds the library's
// reference to it, so the shipped bytes read scripted clocks and see failed reads.
#pragma once
#include <stdint.h>

#include <string>

struct ClockGettimeScript {
    bool active = false;         // false: the C library's clock_gettime answers
    int64_t monotonic = 0;       // nanoseconds; each read returns this, then adds monotonicStep
    int64_t monotonicStep = 0;
    bool monotonicFails = false;
    int64_t boottime = 0;        // nanoseconds since boot
    bool boottimeFails = false;
    std::string calls;           // "monotonic", "boottime", one word per read
};

extern ClockGettimeScript clockScript;

// A value as clock_gettime hands it over: whole seconds and the nanoseconds left, false
// when this target's time_t cannot hold the seconds.
bool fitsTimespec(int64_t nanoseconds);
