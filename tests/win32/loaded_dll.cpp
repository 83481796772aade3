// Shared by the Wine suites: load a DLL by file name and bind exports by string.
#include "tests/win32/loaded_dll.h"

#include <windows.h>

LoadedDll loadDll(const char* file) {
    LoadedDll dll;
    dll.module = LoadLibraryA(file);
    if (!dll.module) dll.error = std::string("LoadLibrary failed for ") + file + ", error " + std::to_string(GetLastError());
    return dll;
}

const void* exportNamed(const LoadedDll& dll, const char* decoratedName) {
    if (!dll.module) return nullptr;
    return reinterpret_cast<const void*>(GetProcAddress(static_cast<HMODULE>(dll.module), decoratedName));
}
