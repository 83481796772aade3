// Loading a shipped DLL the way the host does: LoadLibrary, then each export bound by
// its decorated string. Also the stack-balance probe for calls through raw pointers.
#pragma once
#include <stdint.h>

#include <string>

struct LoadedDll {
    void* module = nullptr;
    std::string error;  // what went wrong, for the test's message
};

LoadedDll loadDll(const char* file);
const void* exportNamed(const LoadedDll& dll, const char* decoratedName);

extern "C" int32_t callCounted(const void* fn, const uint32_t* args, int32_t n, int32_t* popped);

inline uint32_t toWord(uint32_t v) { return v; }
inline uint32_t toWord(int32_t v) { return static_cast<uint32_t>(v); }
template <typename T>
inline uint32_t toWord(T* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Calls fn as stdcall/cdecl with the given arguments; 'popped' receives the bytes it removed.
template <typename... A>
int32_t callWithArgs(const void* fn, int32_t* popped, A... args) {
    const uint32_t list[sizeof...(A) + 1] = {toWord(args)..., 0};
    return callCounted(fn, list, sizeof...(A), popped);
}
