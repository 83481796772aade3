// The fake behind platform/clock.h in the native build: same names, scripted results.
#include "tests/fake/fake_clock.h"

#include "platform/clock.h"

// Answers the platform's clock calls from one shared record that a test fills in beforehand. Each
// clock function adds its name to the record's log before it looks at the scripted outcome, so
// failed calls are logged too. The record lives as long as the program, so a test that skips the
// reset inherits the last one's script and log.
static FakeClock state;

FakeClock& fakeClock() { return state; }
void fakeClockReset() { state = FakeClock{}; }

std::string fakeClockCalls() {
    std::string out;
    for (const std::string& c : state.calls) {
        if (!out.empty()) out += ' ';
        out += c;
    }
    return out;
}

extern "C" {
uint32_t timeGetDevCaps(TimeCaps* caps, uint32_t size) {
    state.calls.push_back("timeGetDevCaps");
    state.devCapsSizeSeen = size;
    if (state.devCapsResult != 0) return state.devCapsResult;
    caps->wPeriodMin = state.periodMin;
    caps->wPeriodMax = state.periodMax;
    return 0;
}

uint32_t timeBeginPeriod(uint32_t period) {
    state.calls.push_back("timeBeginPeriod(" + std::to_string(period) + ")");
    if (state.beginResult == 0) ++state.outstandingRequests;
    return state.beginResult;
}

uint32_t timeEndPeriod(uint32_t period) {
    state.calls.push_back("timeEndPeriod(" + std::to_string(period) + ")");
    // The count is signed and has no floor: an end without a begin takes it from 0 to -1, so an
    // unmatched release shows.
    if (state.endResult == 0) --state.outstandingRequests;
    return state.endResult;
}

uint32_t timeGetTime(void) {
    state.calls.push_back("timeGetTime");
    return state.mmTime;
}

uint32_t GetTickCount(void) {
    state.calls.push_back("GetTickCount");
    return state.tickCount;
}

int32_t QueryPerformanceFrequency(int64_t* frequency) {
    state.calls.push_back("QueryPerformanceFrequency");
    if (state.frequencyFails) {
        if (state.frequencyWritesOnFailure) *frequency = state.frequencyLeftOnFailure;
        return 0;
    }
    *frequency = state.frequency;
    return 1;
}

int32_t QueryPerformanceCounter(int64_t* count) {
    state.calls.push_back("QueryPerformanceCounter");
    if (state.counterFails) {
        if (state.counterWritesOnFailure) *count = state.counterLeftOnFailure;
        return 0;
    }
    *count = state.counterValues.front();
    // With {5, 9} the reads give 5, 9, 9. The script must hold at least one value, since front()
    // on an empty queue is undefined.
    if (state.counterValues.size() > 1) state.counterValues.pop_front();
    return 1;
}
}
