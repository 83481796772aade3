// How much a clock reading through the shipped DLLs costs next to the raw OS call, in
// one run under Wine: every operation and its raw counterpart are timed in the same
// round, round after round, so machine noise hits both alike. Prints a Markdown table.
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "harness/record_layout.h"
#include "harness/windows/loaded_dll.h"
#include "harness/quiet_host.h"

namespace {

// Binds the exports and handlers, then times the two sides of each row in ops back to back, round
// after round, and reduces each side to a median before the ratio is taken. The functions in ops
// call through file-level pointers that main fills, so binding, registration and the first mark
// must be done before the first timing. The handler rows have raw counterparts that make the same
// host calls themselves, which leaves the plug-in's own work as the difference.
LoadedDll lap, tick;
// Shared output buffer: two 32-bit words, so that a 64-bit counter or frequency fits as well as a
// millisecond reading.
uint32_t words[2];
// Takes the readings so that their values are used; the total means nothing. It also serves as the
// variable lapInto writes and the value hostStore copies from.
int32_t sink;

// The handlers are not exports. Their addresses can be fetched once registration has run.
int32_t(__cdecl* statement)(int32_t);
void*(__cdecl* value)(int32_t*, int32_t);

// Ends the process when an export is missing, so the timing loops can call the result without
// testing it for null.
template <typename Shape>
Shape bound(const LoadedDll& dll, const char* name) {
    const Shape f = exportAs<Shape>(dll, name);
    if (!f) {
        fprintf(stderr, "bench: %s not exported\n", name);
        ExitProcess(1);
    }
    return f;
}

NoArgument lapTake, lapPeek, lapInit;
OnePointer lapInto, lapMmt, lapTick, lapFreq, lapCounter;
FourWords tickMmt, tickTick, tickFreq, tickCounter, tickLow;

// One comparison. Both sides are plain function pointers, so nsPerCall adds the same loop and
// indirect call to each. The target is the highest ratio that still passes: with 1.10, a plug-in
// call of 11.0 ns against a raw 10.0 ns is met.
struct Op {
    const char* name;
    void (*plugin)();
    void (*raw)();
    const char* rawName;
    double target;
};

void rawQpc() { LARGE_INTEGER c; QueryPerformanceCounter(&c); sink += c.LowPart; }
void rawQpf() { LARGE_INTEGER c; QueryPerformanceFrequency(&c); sink += c.LowPart; }
void rawTime() { sink += timeGetTime(); }
void rawTick() { sink += GetTickCount(); }
// What a handler path costs the host beyond the clock: its entries, called through the
// service record as the plug-in calls them.
int32_t (__cdecl* hostVariable)(void**);
void (__cdecl* hostStore)(void*, int32_t, int32_t, const void*);
void (__cdecl* hostNext)();
// Resets the elements here because the statement row in ops does so too, which charges that cost
// to both sides.
void rawStatementParts() {
    quietStatementElements();
    hostNext();
    rawQpc();
    void* v;
    const int32_t element = hostVariable(&v);
    hostStore(v, element, 4, &sink);
}
// Steps the stream on both sides of the read, once for each parenthesis that a function code
// consumes.
void rawFunctionParts() { quietFunctionElements(); hostNext(); rawQpc(); hostNext(); }
void rawStatementTimeParts() {
    quietStatementElements();
    hostNext();
    void* v;
    const int32_t element = hostVariable(&v);
    const uint32_t t = timeGetTime();
    hostStore(v, element, 4, &t);
}

// The exports are allowed 10 percent over the raw call and the handler paths 25 percent. The bare
// row resets no elements because a bare code consumes none, so its counterpart is the counter read
// alone.
const Op ops[] = {
    {"`_mmtGetTime@4`", [] { lapMmt(words); }, rawTime, "timeGetTime", 1.10},
    {"`_getTickCount@4`", [] { lapTick(words); }, rawTick, "GetTickCount", 1.10},
    {"`_queryHRPFrequency@4`", [] { lapFreq(words); }, rawQpf, "QueryPerformanceFrequency", 1.10},
    {"`_queryHRPCounter@4`", [] { lapCounter(words); }, rawQpc, "QueryPerformanceCounter", 1.10},
    {"`_mmtGetTime@16`", [] { tickMmt(reinterpret_cast<uintptr_t>(words), 0, 0, 0); }, rawTime, "timeGetTime", 1.10},
    {"`_tGetTickCount@16`", [] { tickTick(reinterpret_cast<uintptr_t>(words), 0, 0, 0); }, rawTick, "GetTickCount", 1.10},
    {"`_tQueryPerformanceFrequency@16`", [] { tickFreq(reinterpret_cast<uintptr_t>(words), 0, 0, 0); }, rawQpf, "QueryPerformanceFrequency", 1.10},
    {"`_tQueryPerformanceCounter@16`", [] { tickCounter(reinterpret_cast<uintptr_t>(words), 0, 0, 0); }, rawQpc, "QueryPerformanceCounter", 1.10},
    {"`_v3cQueryPerformanceCounter@16`", [] { sink += tickLow(0, 0, 0, 0); }, rawQpc, "QueryPerformanceCounter", 1.10},
    {"`_aqueryHRPmicrosec_cfunc@0`", [] { sink += lapTake(); }, rawQpc, "QueryPerformanceCounter", 1.10},
    {"`_aqueryHRPmicrosec_n_cfunc@0`", [] { sink += lapPeek(); }, rawQpc, "QueryPerformanceCounter", 1.10},
    {"`_aqueryHRPmicrosec@4`", [] { lapInto(&sink); }, rawQpc, "QueryPerformanceCounter", 1.10},
    {"statement 0x020", [] { quietStatementElements(); statement(0x020); }, rawStatementParts, "next + QPC + variable + store", 1.25},
    {"function 0x120", [] { quietFunctionElements(); value(&quietResultType, 0x120); }, rawFunctionParts, "next + QPC + next", 1.25},
    {"bare 0x420", [] { value(&quietResultType, 0x420); }, rawQpc, "QueryPerformanceCounter", 1.25},
    {"statement 0x000", [] { quietStatementElements(); statement(0x000); }, rawStatementTimeParts, "next + variable + timeGetTime + store", 1.25},
};

// Subtracts the counter readings as integers, then scales to nanoseconds: 20000 counts at 10 MHz
// are 2,000,000 ns, which over 20000 calls is 100 ns each. The loop itself is included in the
// figure.
double nsPerCall(void (*fn)(), int calls) {
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    for (int i = 0; i < calls; ++i) fn();
    QueryPerformanceCounter(&b);
    return double(b.QuadPart - a.QuadPart) * 1e9 / double(f.QuadPart) / calls;
}

// Sorts its own copy, so the caller's samples keep their order. It takes the element at size / 2:
// index 15 of 31 samples, or the upper of the two middle ones for an even count. The vector must
// not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? atoi(argv[1]) : 31;
    const int calls = argc > 2 ? atoi(argv[2]) : 20000;
    lap = loadDll("Chronolap");
    tick = loadDll("Chronotick");
    if (!lap.module || !tick.module) {
        fprintf(stderr, "bench: cannot load the DLLs\n");
        return 1;
    }
    lapTake = bound<NoArgument>(lap, "_aqueryHRPmicrosec_cfunc@0");
    lapPeek = bound<NoArgument>(lap, "_aqueryHRPmicrosec_n_cfunc@0");
    lapInit = bound<NoArgument>(lap, "_initHRPCounter@0");
    lapInto = bound<OnePointer>(lap, "_aqueryHRPmicrosec@4");
    lapMmt = bound<OnePointer>(lap, "_mmtGetTime@4");
    lapTick = bound<OnePointer>(lap, "_getTickCount@4");
    lapFreq = bound<OnePointer>(lap, "_queryHRPFrequency@4");
    lapCounter = bound<OnePointer>(lap, "_queryHRPCounter@4");
    tickMmt = bound<FourWords>(tick, "_mmtGetTime@16");
    tickTick = bound<FourWords>(tick, "_tGetTickCount@16");
    tickFreq = bound<FourWords>(tick, "_tQueryPerformanceFrequency@16");
    tickCounter = bound<FourWords>(tick, "_tQueryPerformanceCounter@16");
    tickLow = bound<FourWords>(tick, "_v3cQueryPerformanceCounter@16");

    void* registration = quietRecords();
    // Registration has to come first, because the handler pointers below are read after it has
    // been given the record.
    bound<RegistrationEntry>(lap, "_hsp3cmdinit@4")(registration);
    statement = reinterpret_cast<int32_t(__cdecl*)(int32_t)>(quietHandler(recordLayout.statementHandler));
    value = reinterpret_cast<void*(__cdecl*)(int32_t*, int32_t)>(quietHandler(recordLayout.valueHandler));
    const uint8_t* service = getPointer<const uint8_t*>(static_cast<const uint8_t*>(registration), recordLayout.serviceRecord);
    hostVariable = getPointer<int32_t(__cdecl*)(void**)>(service, recordLayout.hostGetVarArray);
    hostStore = getPointer<void(__cdecl*)(void*, int32_t, int32_t, const void*)>(service, recordLayout.hostSetVarArray);
    hostNext = getPointer<void(__cdecl*)()>(service, recordLayout.hostNextCode);
    // Sets the mark that the lap rows measure from.
    lapInit();

    const int n = sizeof ops / sizeof ops[0];
    std::vector<std::vector<double>> plugin(n), raw(n);
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < n; ++i) {
            // Alternate which side goes first, so neither always runs on a warmer cache.
            if (r & 1) {
                raw[i].push_back(nsPerCall(ops[i].raw, calls));
                plugin[i].push_back(nsPerCall(ops[i].plugin, calls));
            } else {
                plugin[i].push_back(nsPerCall(ops[i].plugin, calls));
                raw[i].push_back(nsPerCall(ops[i].raw, calls));
            }
        }
    }
    // Shuts the plug-in down after the last timing; no handler is called from here on.
    reinterpret_cast<int32_t(__cdecl*)()>(quietHandler(recordLayout.terminateHandler))();

    printf("| operation | ns/call | raw call | raw ns/call | ratio | target | met |\n");
    printf("|---|---:|---|---:|---:|---:|---|\n");
    for (int i = 0; i < n; ++i) {
        // Each side gets its own median and the ratio is formed from those two, so one disturbed
        // round shifts neither much.
        const double a = median(plugin[i]), b = median(raw[i]);
        printf("| %s | %.1f | %s | %.1f | %.3f | %.2f | %s |\n", ops[i].name, a, ops[i].rawName, b, a / b, ops[i].target,
               a / b <= ops[i].target ? "yes" : "**no**");
    }
    printf("\n%d rounds of %d calls per operation and side; medians.\n", rounds, calls);
    return 0;
}
