// Swaps a loaded DLL's imported clock functions in its own import address table for
// the test's fakes, so the shipped bytes run their failure paths under Wine.
#pragma once
#include <windows.h>

#include <string>

// The seven clock functions a plug-in may import, scriptable and logged.
struct ImportScript {
    UINT devCapsResult = 0;
    UINT periodMin = 1;
    UINT beginResult = 0;
    UINT endResult = 0;
    DWORD mmTime = 0;
    DWORD tickCount = 0;
    LONGLONG frequency = 1000000;
    BOOL frequencyOk = TRUE;
    LONGLONG counter = 0;  // each read returns this, then adds counterStep
    LONGLONG counterStep = 0;
    BOOL counterOk = TRUE;
    bool quiet = false;  // no log: each fake is then a few instructions that call nothing
    std::string calls;
};

extern ImportScript clockScript;

// Patches every import of 'module'; fails (with a message) on an import that is not one
// of the seven, so a DLL reaching the OS any other way is caught.
bool patchClockImports(HMODULE module, std::string* error);
void restoreClockImports(HMODULE module);
