// A script variable as the HSP 3 host keeps a statement's argument: a typed store, the
// one model of it for the stand-in host (harness/host) and the native suites' fake host
// (tests/fake), so that both behave as the host does in the same way.
#pragma once
#include <stdint.h>
#include <string.h>

#include "harness/record_layout.h"

struct ScriptVariable {
    int32_t type = varTypeInt;
    int32_t element = 0;             // the element the script named
    int32_t ints[4] = {0, 0, 0, 0};  // its elements while it is an int
};

// A store of 'type' into 'element' as the host's own statements make one: a variable of
// another type becomes a zeroed one of this type first. False, with the variable as it
// was, where the host raises error 31 instead (an element past the first of a variable
// of another type); that error never returns, so the caller then leaves the plug-in.
inline bool storeIntoVariable(ScriptVariable* v, int32_t element, int32_t type, const void* value) {
    if (v->type != type) {
        if (element != 0) return false;
        *v = ScriptVariable{};
        v->type = type;
    }
    if (type == varTypeInt) memcpy(&v->ints[element], value, sizeof v->ints[element]);
    return true;
}
