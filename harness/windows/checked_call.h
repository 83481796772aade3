// A call into a shipped DLL through a raw pointer with its calling convention checked.
// 32-bit Windows: the callee removed exactly the bytes its stdcall decoration declares
// (none for a cdecl handler). x64: RSP and every register the callee must preserve
// (RBX, RBP, RDI, RSI, R12 to R15, XMM6 to XMM15) came back as they were.
#pragma once
#include <stdint.h>

#include <initializer_list>
#include <string>

// Up to four pointer-sized arguments. 'calleeRemoves' is the stdcall byte count, which
// x64 has no use for. Returns the callee's result register (an int32_t result comes
// back sign-extended); 'fault' says what broke the convention, empty when nothing did.
intptr_t checkedCall(const void* fn, std::initializer_list<uintptr_t> args, int calleeRemoves, std::string* fault);

template <typename T>
inline uintptr_t word(T* p) { return reinterpret_cast<uintptr_t>(p); }
inline uintptr_t word(uint32_t v) { return v; }
inline uintptr_t word(int32_t v) { return static_cast<uintptr_t>(static_cast<intptr_t>(v)); }
