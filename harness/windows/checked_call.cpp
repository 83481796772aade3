// The checked call on each Windows target, over its assembly probe.
#include "harness/windows/checked_call.h"

#if defined(__i386__)
// Calls through an assembly probe and turns what the probe measured into a fault message.
// Arguments are first copied into a zeroed four-word array that the probe reads. The 32-bit build
// compares bytes popped, while the other build decodes a mask of changed registers.
extern "C" int32_t callCounted(const void* fn, const uint32_t* args, int32_t n, int32_t* popped);

intptr_t checkedCall(const void* fn, std::initializer_list<uintptr_t> args, int calleeRemoves, std::string* fault) {
    uint32_t words[4] = {0, 0, 0, 0};
    int32_t n = 0;
    for (uintptr_t a : args) words[n++] = static_cast<uint32_t>(a);
    // No byte count equals -1, so a count the probe never wrote cannot pass as a match.
    int32_t popped = -1;
    const int32_t result = callCounted(fn, words, n, &popped);
    fault->clear();
    if (popped != calleeRemoves)
        *fault = "popped " + std::to_string(popped) + " bytes, expected " + std::to_string(calleeRemoves);
    return result;
}
#else
extern "C" int64_t callPreserving(const void* fn, const uint64_t* args, uint32_t* changed);

intptr_t checkedCall(const void* fn, std::initializer_list<uintptr_t> args, int, std::string* fault) {
    uint64_t words[4] = {0, 0, 0, 0};
    int n = 0;
    for (uintptr_t a : args) words[n++] = a;
    uint32_t changed = 0;
    const int64_t result = callPreserving(fn, words, &changed);
    // Position is the bit number in changed, so this order must match the probe's.
    static const char* const names[] = {"RSP",   "RBX",   "RBP",   "RDI",   "RSI",   "R12",   "R13",
                                        "R14",   "R15",   "XMM6",  "XMM7",  "XMM8",  "XMM9",  "XMM10",
                                        "XMM11", "XMM12", "XMM13", "XMM14", "XMM15"};
    fault->clear();
    // A mask of 0x202 has bits 1 and 9 set and gives "changed RBX XMM6".
    for (int bit = 0; bit < 19; ++bit)
        if (changed & (1u << bit)) *fault += std::string(fault->empty() ? "changed " : " ") + names[bit];
    return result;
}
#endif
