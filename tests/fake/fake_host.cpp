// The scripted host behind fake_host.h.
#include "tests/fake/fake_host.h"

#include <string>

#include "tests/fake/fake_clock.h"

// Plays the host for the plug-in's handlers from one static record. A reset wires the service
// record to the functions here and to the two code-element integers; registration then hands the
// plug-in the record to fill in, and the wrappers at the end call the handlers found there. The
// plug-in sees the element stream through the two integers, which are refreshed whenever the
// cursor moves.
static FakeHost host;

FakeHost& fakeHost() { return host; }

static void showElement() {
    if (host.cursor < host.elements.size()) {
        host.codeType = host.elements[host.cursor].first;
        host.codeValue = host.elements[host.cursor].second;
    } else {
        host.codeType = -1;  // past the end of the line
        host.codeValue = -1;
    }
}

// The variable travels as an opaque pointer that setVarArray casts back; the return value is the
// element index to store into.
static int32_t getVarArray(HostVariable** variable) {
    fakeClock().calls.push_back("hostGetVarArray");
    *variable = reinterpret_cast<HostVariable*>(&host.variable);
    return host.variable.element;
}

static void setVarArray(HostVariable* variable, int32_t element, int32_t type, const void* value) {
    fakeClock().calls.push_back("hostSetVarArray(" + std::to_string(type) + ")");
    // A refused store leaves by longjmp even when errorsReturn is true, so the plug-in does not
    // resume after it.
    if (!storeIntoVariable(reinterpret_cast<ScriptVariable*>(variable), element, type, value)) {
        host.errors.push_back(errorInvalidArrayStore);
        std::longjmp(host.leave, 1);
    }
}

static void raiseError(int32_t error) {
    fakeClock().calls.push_back("hostRaiseError(" + std::to_string(error) + ")");
    host.errors.push_back(error);
    if (!host.errorsReturn) std::longjmp(host.leave, 1);
}

static void nextCode() {
    fakeClock().calls.push_back("hostNextCode");
    // The cursor may run past the end; showElement then keeps answering -1.
    ++host.cursor;
    showElement();
}

void fakeHostSetElements(std::vector<std::pair<int32_t, int32_t>> elements) {
    host.elements = std::move(elements);
    host.cursor = 0;
    showElement();
}

void fakeHostReset(std::vector<std::pair<int32_t, int32_t>> elements) {
    // The old host's teardown first, so that every host starts with no request held;
    // the clock is left as the test set it.
    if (host.registration.terminateHandler) {
        // The handler may log calls or release a period; putting the copy back keeps that out of
        // the new test's log and count.
        const FakeClock before = fakeClock();
        host.registration.terminateHandler();
        fakeClock() = before;
    }
    // Wiped only after the teardown above, which still needs the old handler and service record.
    host.registration = HostRegistrationRecord{};
    host.service = HostServiceRecord{};
    host.registration.serviceRecord = &host.service;
    host.service.nextCodeType = &host.codeType;
    host.service.nextCodeValue = &host.codeValue;
    host.service.hostGetVarArray = getVarArray;
    host.service.hostSetVarArray = setVarArray;
    host.service.hostRaiseError = raiseError;
    host.service.hostNextCode = nextCode;
    host.variable = ScriptVariable{};
    host.errors.clear();
    host.errorsReturn = true;
    fakeHostSetElements(std::move(elements));
}

// setjmp may only stand in a plain condition; these wrappers keep the plug-in call alone.
bool hostRegister() {
    if (setjmp(host.leave)) return false;
    hsp3cmdinit(&host.registration);
    return true;
}

bool hostStatement(int32_t code, int32_t* result) {
    // Each wrapper sets the buffer anew, because a jump into a wrapper that has already returned
    // is undefined. After a jump, *result keeps its old value.
    if (setjmp(host.leave)) return false;
    *result = host.registration.statementHandler(code);
    return true;
}

bool hostValue(int32_t code, int32_t* resultType, int32_t** result) {
    if (setjmp(host.leave)) return false;
    *result = static_cast<int32_t*>(host.registration.valueHandler(resultType, code));
    return true;
}

bool hostTerminate(int32_t* result) {
    if (setjmp(host.leave)) return false;
    *result = host.registration.terminateHandler();
    return true;
}
