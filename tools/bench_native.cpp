// Native workload for counting instructions under callgrind: runs one operation N times
// against clock functions that cost next to nothing, so what callgrind counts beyond the
// raw read is the plug-in's own work.  Usage: bench_native OPERATION N
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "chronolap/clock_exports.h"
#include "chronolap/host_binding/host_records.h"
#include "chronolap/lap_timer.h"

// Defines the clock functions in this program, builds a minimal host around a three-element code
// stream, and repeats one named operation. The service record is filled first, then the plug-in is
// registered and a mark is set, and after that the loop runs. Subtracting the count of a "raw-"
// run, or of "none", from that of a plug-in run leaves the plug-in's own instructions.
static int64_t counter = 1;

extern "C" {
// Kept out of line so that each fake costs a real call. The reported range is 1 to 1 ms, and 0
// means success.
__attribute__((noinline)) uint32_t timeGetDevCaps(TimeCaps* caps, uint32_t) { caps->wPeriodMin = 1; caps->wPeriodMax = 1; return 0; }
__attribute__((noinline)) uint32_t timeBeginPeriod(uint32_t) { return 0; }
__attribute__((noinline)) uint32_t timeEndPeriod(uint32_t) { return 0; }
__attribute__((noinline)) uint32_t timeGetTime(void) { return 7; }
__attribute__((noinline)) uint32_t GetTickCount(void) { return 7; }
__attribute__((noinline)) int32_t QueryPerformanceFrequency(int64_t* f) { *f = 10000000; return 1; }
__attribute__((noinline)) int32_t QueryPerformanceCounter(int64_t* c) {
    // Successive reads give 4, 7, 10 and so on. At the 10 MHz reported above, one step is 0.3 us.
    counter += 3;
    *c = counter;
    return 1;
}
}

static int32_t codeType, codeValue, variable, position;
// An opening and a closing parenthesis, then -1 as the end of the stream.
static const int32_t types[3] = {0, 0, -1}, values[3] = {40, 41, -1};
__attribute__((noinline)) static int32_t* hostStorage() { return &variable; }
static void hostError(int32_t) {}
__attribute__((noinline)) static void hostNext() {
    // Stops at the end element. The statement rows do not rewind, so without this limit they would
    // run off the arrays.
    if (position < 2) ++position;
    codeType = types[position]; codeValue = values[position]; }
static void rewind() { position = 0; codeType = types[0]; codeValue = values[0]; }

static HostServiceRecord service;
static HostRegistrationRecord registration;
// Volatile, so the compiler has to keep each store.
static volatile int32_t sink;
static uint32_t words[2];

static int32_t type;
static int64_t raw;
static const struct {
    const char* name;
    void (*run)();
} operations[] = {
    {"none", [] {}},
    {"raw-counter", [] { QueryPerformanceCounter(&raw); sink = (int32_t)raw; }},
    {"raw-time", [] { sink = timeGetTime(); }},
    {"raw-statement", [] { hostNext(); QueryPerformanceCounter(&raw); *hostStorage() = (int32_t)raw; }},
    {"raw-function", [] { rewind(); hostNext(); QueryPerformanceCounter(&raw); sink = (int32_t)raw; hostNext(); }},
    {"take", [] { sink = aqueryHRPmicrosec_cfunc(); }},
    {"peek", [] { sink = aqueryHRPmicrosec_n_cfunc(); }},
    {"take-into", [] { aqueryHRPmicrosec(&variable); }},
    {"mmt", [] { mmtGetTime(words); }},
    {"counter", [] { queryHRPCounter(words); }},
    {"statement", [] { registration.statementHandler(0x020); }},
    {"function", [] { rewind(); registration.valueHandler(&type, 0x120); }},
    {"bare", [] { registration.valueHandler(&type, 0x420); }},
};

int main(int argc, char** argv) {
    // A wrong argument count or an unknown operation name ends with exit code 2 before the plug-in
    // is touched.
    if (argc != 3) return 2;
    void (*run)() = nullptr;
    for (const auto& o : operations)
        if (!strcmp(o.name, argv[1])) run = o.run;
    if (!run) return 2;
    const long n = atol(argv[2]);
    // The records are static, so fields not assigned here stay null. These must be set before
    // hsp3cmdinit receives the registration record.
    service.nextCodeType = &codeType;
    service.nextCodeValue = &codeValue;
    service.hostGetVarStorage = hostStorage;
    service.hostRaiseError = hostError;
    service.hostNextCode = hostNext;
    registration.serviceRecord = &service;
    hsp3cmdinit(&registration);
    initHRPCounter();
    // Called through a pointer the compiler cannot see through, so every operation pays
    // the same loop and call, which the "none" baseline takes away.
    void (*volatile indirect)() = run;
    for (long i = 0; i < n; ++i) indirect();
    return 0;
}
