// A scriptable stand-in for the seven OS clock functions, for the native suites.
// Each function returns what the test chose, can be made to fail, and logs its call.
#pragma once
#include <stdint.h>

#include <deque>
#include <string>
#include <vector>

struct FakeClock {
    // timeGetDevCaps
    uint32_t devCapsResult = 0;      // non-zero fails; the record is then left as it was
    uint32_t periodMin = 1;
    uint32_t periodMax = 1000000;
    uint32_t devCapsSizeSeen = 0;
    // timeBeginPeriod / timeEndPeriod
    uint32_t beginResult = 0;
    uint32_t endResult = 0;
    int outstandingRequests = 0;     // what the OS would count: begins that succeeded minus ends that succeeded
    // timeGetTime / GetTickCount
    uint32_t mmTime = 0;
    uint32_t tickCount = 0;
    // QueryPerformanceFrequency
    int64_t frequency = 1000000;
    bool frequencyFails = false;
    bool frequencyWritesOnFailure = false;  // a failed read may still scribble this value
    int64_t frequencyLeftOnFailure = 0;
    // QueryPerformanceCounter: each read takes the next scripted value; the last one repeats.
    std::deque<int64_t> counterValues{0};
    bool counterFails = false;
    bool counterWritesOnFailure = false;  // a failed read may still scribble this value
    int64_t counterLeftOnFailure = 0;

    std::vector<std::string> calls;  // "timeGetDevCaps", "timeBeginPeriod(1)", "QueryPerformanceCounter", ...
};

// The one instance the fake functions read; tests reset it with fakeClockReset().
FakeClock& fakeClock();
void fakeClockReset();
std::string fakeClockCalls();  // the log joined with spaces
