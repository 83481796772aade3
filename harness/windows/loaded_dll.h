// Loading a shipped DLL the way the host does: LoadLibrary, then each export bound by
// its decorated string. The 64-bit DLLs carry "64" in their file names. The Wine suites
// and the tools bind their exports here, through one set of call shapes; the stand-in
// host loads whatever file its command line names and calls through its checked calls.
#pragma once
#include <stdint.h>

#include <string>

struct LoadedDll {
    void* module = nullptr;
    std::string error;  // what went wrong, for the test's message
};

// The shapes the exports are called through, as a host declares them: stdcall on 32-bit
// Windows (the export removes its own arguments), the one convention on x64.
typedef int32_t(__stdcall* NoArgument)();
typedef int32_t(__stdcall* OnePointer)(void*);
typedef int32_t(__stdcall* FourWords)(uintptr_t, uint32_t, uint32_t, uint32_t);  // the first word may be an address
typedef void(__stdcall* RegistrationEntry)(void*);

// "Chronolap" gives Chronolap.dll or Chronolap64.dll, as this process is built.
std::string dllFile(const char* plugin);
// From FOLDER, or by the system's search (the current folder first) without one.
LoadedDll loadDll(const char* plugin, const char* folder = nullptr);
const void* exportNamed(const LoadedDll& dll, const char* decoratedName);

template <typename Shape>
Shape exportAs(const LoadedDll& dll, const char* decoratedName) {
    return reinterpret_cast<Shape>(exportNamed(dll, decoratedName));
}
