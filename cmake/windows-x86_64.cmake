# 64-bit Windows: Chronolap64.dll and Chronotick64.dll.
set(DLL_SUFFIX 64)
# x64's own SSE2; the unwind entries stay, since the system unwinder walks our frames
# when the runtime's error entry raises.
set(PLUGIN_ARCH_OPTIONS -march=x86-64 -mtune=generic)
set(PLUGIN_ENTRY DllMain)
set(CHECKED_CALL harness/windows/checked_call_x64.S)
set(STEPPED_CALL tools/stepped_call_x64.S)
set(OBJDUMP x86_64-w64-mingw32-objdump)
