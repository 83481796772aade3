// A scripted HSP 3 host for the native suites: the service record's entries, a stream
// of code elements behind the cursor, one typed script variable (the harness's model of
// one), and two error modes (the error entry returns, or it leaves the plug-in's frames
// by longjmp).
// Every host entry logs into the fake clock's call log, so one log shows the order.
#pragma once
#include <stdint.h>

#include <csetjmp>
#include <utility>
#include <vector>

#include "chronolap/host_binding/host_records.h"
#include "harness/script_variable.h"

struct FakeHost {
    HostRegistrationRecord registration{};
    HostServiceRecord service{};
    int32_t codeType = 0;
    int32_t codeValue = 0;
    std::vector<std::pair<int32_t, int32_t>> elements;  // the code after the keyword
    size_t cursor = 0;
    ScriptVariable variable;  // the statement's argument
    std::vector<int32_t> errors;
    bool errorsReturn = true;
    std::jmp_buf leave;
};

FakeHost& fakeHost();
// A new host (errors return, nothing registered) with the given elements after the
// keyword; the cursor is on the first.
void fakeHostReset(std::vector<std::pair<int32_t, int32_t>> elements = {});
void fakeHostSetElements(std::vector<std::pair<int32_t, int32_t>> elements);

// Calls into the plug-in as the host does: with errorsReturn false, a raised error
// comes back here and the call reports false.
bool hostRegister();
bool hostStatement(int32_t code, int32_t* result);
bool hostValue(int32_t code, int32_t* resultType, int32_t** result);
bool hostTerminate(int32_t* result);

// The elements of the function form: "(" and ")".
inline std::pair<int32_t, int32_t> openParen() { return {codeTypeMark, markOpeningParenthesis}; }
inline std::pair<int32_t, int32_t> closeParen() { return {codeTypeMark, markClosingParenthesis}; }
