// A stand-in host as cheap as a real one can be, for timing and counting the handler
// paths: both records at the host's offsets, and four host entries that call nothing.
#pragma once
#include <stdint.h>

extern int32_t quietResultType;

// Lays out both records and returns the registration record, for hsp3cmdinit.
void* quietRecords();
// A handler the plug-in installed: recordLayout.statementHandler, valueHandler, ...
const void* quietHandler(int offset);
// The code elements after the keyword: the cursor on a statement's variable, or on a
// function's "(" with its ")" next.
void quietStatementElements();
void quietFunctionElements();
