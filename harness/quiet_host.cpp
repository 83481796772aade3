// The quiet stand-in host behind quiet_host.h.
#include "harness/quiet_host.h"

#include "harness/record_layout.h"

// Serves a plug-in from static storage: two records, one integer variable and a cursor over a
// fixed four-element stream. quietRecords wires the addresses of codeType and codeValue into the
// service record, so moving the cursor changes what the plug-in reads without laying the records
// out again. Rewind with one of the two element functions before each handler call, since hostNext
// only moves forward.
int32_t quietResultType;

alignas(void*) static uint8_t registration[recordLayout.registrationBytes];
alignas(void*) static uint8_t service[recordLayout.serviceBytes];
static int32_t codeType, codeValue, variable, elementIndex;
// A statement's variable, then a function's "(" and ")", then past the end of the line.
static const int32_t streamTypes[4] = {codeTypeVariable, codeTypeMark, codeTypeMark, -1},
                     streamValues[4] = {0, markOpeningParenthesis, markClosingParenthesis, -1};

static void elementsFrom(int first) {
    elementIndex = first;
    codeType = streamTypes[first];
    codeValue = streamValues[first];
}

static int32_t __cdecl hostVariable(void** pval) {
    *pval = &variable;
    return 0;
}
// Ignores the element index and type, and always reads four bytes from value.
static void __cdecl hostStore(void*, int32_t, int32_t, const void* value) { variable = *static_cast<const int32_t*>(value); }
static void __cdecl hostError(int32_t) {}
static void __cdecl hostNext() {
    // Stops on the -1 pair at index 3, so further calls leave the cursor there.
    if (elementIndex < 3) elementsFrom(elementIndex + 1);
}

void* quietRecords() {
    layOutHost(registration, service, &codeType, &codeValue,
               {reinterpret_cast<const void*>(hostError), reinterpret_cast<const void*>(hostNext),
                reinterpret_cast<const void*>(hostVariable), reinterpret_cast<const void*>(hostStore)});
    return registration;
}

const void* quietHandler(int offset) { return getPointer(registration, offset); }

void quietStatementElements() { elementsFrom(0); }
void quietFunctionElements() { elementsFrom(1); }
