// Loading a shipped DLL the way the host does: LoadLibrary, then each export bound by
// its decorated string. The 64-bit DLLs carry "64" in their file names.
#pragma once
#include <string>

struct LoadedDll {
    void* module = nullptr;
    std::string error;  // what went wrong, for the test's message
};

// "Chronolap" gives Chronolap.dll or Chronolap64.dll, as this process is built.
std::string dllFile(const char* plugin);
LoadedDll loadDll(const char* plugin);
const void* exportNamed(const LoadedDll& dll, const char* decoratedName);
