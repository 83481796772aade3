# 32-bit Windows: Chronolap.dll and Chronotick.dll.
set(DLL_SUFFIX "")
# binary64 in SSE2 registers and nothing newer; 32-bit Windows leaves a plug-in's frames
# without unwind tables, so they are not carried. The stack keeps the 4-byte alignment
# Win32 promises, arguments are pushed, the frames, far below a page, need no probe, and
# 64-bit values stay whole register pairs (split, the lap path saves a register it never
# uses).
set(PLUGIN_ARCH_OPTIONS -march=pentium4 -mtune=generic -msse2 -mfpmath=sse
    -fno-asynchronous-unwind-tables -fno-unwind-tables
    -mpreferred-stack-boundary=2 -mno-accumulate-outgoing-args -mno-stack-arg-probe -fno-split-wide-types)
set(PLUGIN_ENTRY _DllMain@12)
set(CHECKED_CALL harness/windows/checked_call_x86.S)
set(STEPPED_CALL tools/stepped_call_x86.S)
set(OBJDUMP i686-w64-mingw32-objdump)
