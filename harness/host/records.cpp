// The stand-in host's records and entries: both records as raw bytes at the host's
// offsets (not through the plug-in's declarations), every byte but the fields it sets
// filled with a pattern, the host entries, a typed variable and the code stream.
#include <string.h>

#include "harness/host/host.h"

alignas(void*) uint8_t registration[recordLayout.registrationBytes];
alignas(void*) static uint8_t service[recordLayout.serviceBytes];
static uint8_t registrationExpected[recordLayout.registrationBytes];
static uint8_t serviceExpected[recordLayout.serviceBytes];

static int32_t codeType, codeValue;
static Elements elements;
ScriptVariable argumentVariable;
size_t codeCursor;
std::string hostCalls;
bool errorsReturn = true;

static void note(const std::string& s) {
    if (!hostCalls.empty()) hostCalls += ' ';
    hostCalls += s;
}

static void showElement() {
    codeType = codeCursor < elements.size() ? elements[codeCursor].first : -1;
    codeValue = codeCursor < elements.size() ? elements[codeCursor].second : -1;
}

// The host entries are cdecl on 32-bit Windows, plain C calls everywhere else.
#if defined(_WIN32) && defined(__i386__)
#define HOST_ENTRY __cdecl
#else
#define HOST_ENTRY
#endif

// The host's own variable entries: the argument names an element of the variable, and
// the store is the host's (harness/script_variable.h), its error 31 leaving the plug-in.
static int32_t HOST_ENTRY hostGetVarArray(void** pval) {
    note("var");
    *pval = &argumentVariable;
    return argumentVariable.element;
}

static void HOST_ENTRY hostSetVarArray(void* pval, int32_t element, int32_t type, const void* value) {
    note("store " + std::to_string(type));
    ScriptVariable* v = static_cast<ScriptVariable*>(pval);
    if (v != &argumentVariable || element != argumentVariable.element) {
        note("WRONG VARIABLE");
        return;
    }
    if (!storeIntoVariable(v, element, type, value)) {
        note(errorNote(errorInvalidArrayStore));
        leavePlugin();
    }
}

static void HOST_ENTRY hostRaiseError(int32_t error) {
    note(errorNote(error));
    if (!errorsReturn) leavePlugin();  // as the runtime's exception leaves the plug-in
}

static void HOST_ENTRY hostNextCode() {
    note("next");
    ++codeCursor;
    showElement();
}

void layOutRecords() {
    for (int i = 0; i < recordLayout.registrationBytes; ++i) registration[i] = static_cast<uint8_t>(0xA5 ^ i);
    for (int i = 0; i < recordLayout.serviceBytes; ++i) service[i] = static_cast<uint8_t>(0x5A ^ i);
    layOutHost(registration, service, &codeType, &codeValue,
               {reinterpret_cast<const void*>(hostRaiseError), reinterpret_cast<const void*>(hostNextCode),
                reinterpret_cast<const void*>(hostGetVarArray), reinterpret_cast<const void*>(hostSetVarArray)});
    memcpy(registrationExpected, registration, sizeof registration);
    memcpy(serviceExpected, service, sizeof service);
    argumentVariable = ScriptVariable{};
    errorsReturn = true;
}

// Registration may write the three handler slots of its record; nothing else may
// change, ever.
std::string sentinelReport(bool registering) {
    const int handlersFrom = recordLayout.statementHandler, handlersTo = recordLayout.terminateHandler + sizeof(void*);
    std::string out;
    for (int i = 0; i < recordLayout.registrationBytes; ++i) {
        if (registering && i >= handlersFrom && i < handlersTo) continue;
        if (registration[i] != registrationExpected[i]) out += " reg+" + std::to_string(i);
    }
    for (int i = 0; i < recordLayout.serviceBytes; ++i)
        if (service[i] != serviceExpected[i]) out += " svc+" + std::to_string(i);
    if (registering) memcpy(registrationExpected + handlersFrom, registration + handlersFrom, handlersTo - handlersFrom);
    return out.empty() ? "" : " | SENTINEL changed" + out;
}

// Puts the cursor on the first of 'stream' and clears the record of host-entry calls.
void presentElements(const Elements& stream) {
    elements = stream;
    codeCursor = 0;
    showElement();
    hostCalls.clear();
}

HandlerCall callStatement(int32_t code, const Elements& stream) {
    presentElements(stream);
    const PluginCall c = callPlugin(getPointer(registration, recordLayout.statementHandler), oneCode,
                                    {static_cast<uintptr_t>(static_cast<uint32_t>(code))}, 0);
    return {c.returned, static_cast<int32_t>(c.result), 0, nullptr, c.fault};
}

HandlerCall callValue(int32_t code, const Elements& stream) {
    presentElements(stream);
    HandlerCall h{};
    h.type = -1;
    const PluginCall c = callPlugin(getPointer(registration, recordLayout.valueHandler), typeAndCode,
                                    {reinterpret_cast<uintptr_t>(&h.type), static_cast<uintptr_t>(static_cast<uint32_t>(code))}, 0);
    h.returned = c.returned;
    h.fault = c.fault;
    h.cell = reinterpret_cast<const void*>(c.result);
    if (h.returned && h.cell) h.result = *static_cast<const int32_t*>(h.cell);
    return h;
}

PluginCall callRegister() {
    hostCalls.clear();
    return callPlugin(chronolapExport("hsp3cmdinit", 4), registrationRecord, {reinterpret_cast<uintptr_t>(registration)}, 4);
}

PluginCall callTerminate() {
    hostCalls.clear();
    return callPlugin(getPointer(registration, recordLayout.terminateHandler), noArguments, {}, 0);
}
