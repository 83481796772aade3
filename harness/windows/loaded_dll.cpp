// Shared by the Wine suites and the tools: load a DLL by plug-in name and bind its
// exports by string.
#include "harness/windows/loaded_dll.h"

#include <windows.h>

std::string dllFile(const char* plugin) { return std::string(plugin) + (sizeof(void*) == 8 ? "64.dll" : ".dll"); }

LoadedDll loadDll(const char* plugin, const char* folder) {
    LoadedDll dll;
    const std::string file = folder ? std::string(folder) + "/" + dllFile(plugin) : dllFile(plugin);
    dll.module = LoadLibraryA(file.c_str());
    if (!dll.module) dll.error = "LoadLibrary failed for " + file + ", error " + std::to_string(GetLastError());
    return dll;
}

const void* exportNamed(const LoadedDll& dll, const char* decoratedName) {
    if (!dll.module) return nullptr;
    return reinterpret_cast<const void*>(GetProcAddress(static_cast<HMODULE>(dll.module), decoratedName));
}
