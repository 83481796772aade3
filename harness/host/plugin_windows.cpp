// The stand-in host's Windows side: LoadLibrary and decorated export names, calls with
// the convention checked (pop counts on 32-bit Windows, preserved registers on x64),
// the runtime's non-returning error entry, scripted clock imports, committed memory.
#include <windows.h>

#include "harness/windows/checked_call.h"
#include "harness/windows/import_patch.h"
#include "harness/windows/loaded_dll.h"
#include "harness/host/host.h"

const char* chronolapPath = sizeof(void*) == 8 ? "Chronolap64.dll" : "Chronolap.dll";
static HMODULE chronolap, chronotick;
static bool patched;

bool loadChronolap() {
    chronolap = LoadLibraryA(chronolapPath);
    patched = false;
    layOutRecords();
    return chronolap && chronolapExport("hsp3cmdinit", 4) && chronolapExport("initHRPCounter", 0) &&
           chronolapExport("aqueryHRPmicrosec_cfunc", 0) && chronolapExport("aqueryHRPmicrosec_n_cfunc", 0);
}

void unloadChronolap() {
    realClocks();
    FreeLibrary(chronolap);
    chronolap = nullptr;
}

bool loadChronotick() {
    chronotick = LoadLibraryA(dllFile("Chronotick").c_str());
    return chronotick != nullptr;
}

const void* chronolapExport(const char* name, int argumentBytes) {
    const std::string decorated = "_" + std::string(name) + "@" + std::to_string(argumentBytes);
    return reinterpret_cast<const void*>(GetProcAddress(chronolap, decorated.c_str()));
}

const void* chronotickExport(const char* name) { return reinterpret_cast<const void*>(GetProcAddress(chronotick, name)); }

#if defined(__i386__)
// The 32-bit plug-in keeps no unwind tables, and a runtime's exception on 32-bit
// Windows needs none to leave its frames: a jump straight back to the host's frame.
static void* jumpBuffer[5];

[[noreturn]] void leavePlugin() { __builtin_longjmp(jumpBuffer, 1); }

__attribute__((noinline)) PluginCall callPlugin(const void* fn, CallShape, std::initializer_list<uintptr_t> args,
                                                int calleeRemoves) {
    PluginCall c{false, 0, ""};
    if (__builtin_setjmp(jumpBuffer)) return c;
    c.result = checkedCall(fn, args, calleeRemoves, &c.fault);
    c.returned = true;
    return c;
}
#else
// On x64 the runtime's exception is unwound through the plug-in's frames by the system
// unwinder, which reads their unwind entries: a C++ throw takes the same road.
struct LeftByError {};

extern "C" char callPreservingReturn[];
extern "C" uint64_t expectedRsp;

// Walks from here to the frame that called into the plug-in the way the system
// unwinder does, one frame at a time and without searching: a frame with no unwind
// entry counts as a leaf. Any non-leaf frame of the plug-in without its entry sends the
// walk astray, which a lenient unwinder might hide by scanning the stack.
static bool unwindWalkArrives() {
    CONTEXT context;
    RtlCaptureContext(&context);
    for (int depth = 0; depth < 16; ++depth) {
        DWORD64 imageBase = 0;
        PRUNTIME_FUNCTION entry = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
        if (entry) {
            void* handlerData = nullptr;
            DWORD64 establisher = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, entry, &context, &handlerData, &establisher, nullptr);
        } else {
            context.Rip = *reinterpret_cast<DWORD64*>(context.Rsp);
            context.Rsp += 8;
        }
        if (context.Rip == reinterpret_cast<DWORD64>(callPreservingReturn)) return context.Rsp == expectedRsp;
    }
    return false;
}

[[noreturn]] void leavePlugin() {
    if (!unwindWalkArrives()) hostCalls += " UNWIND-ASTRAY";
    throw LeftByError{};
}

PluginCall callPlugin(const void* fn, CallShape, std::initializer_list<uintptr_t> args, int calleeRemoves) {
    PluginCall c{false, 0, ""};
    try {
        c.result = checkedCall(fn, args, calleeRemoves, &c.fault);
        c.returned = true;
    } catch (const LeftByError&) {
    }
    return c;
}
#endif

static bool patch(std::string* error) {
    if (patched) return true;
    std::string ignored;
    patched = patchClockImports(chronolap, error ? error : &ignored);
    return patched;
}

// One counter second per read, at 1 MHz: every lap converts exactly.
bool scriptClocks(std::string* error) {
    clockScript = ImportScript{};
    clockScript.frequency = 1000000;
    clockScript.counterStep = 1000000;
    return patch(error);
}

bool timerScriptable() { return true; }

bool scriptTimer(uint32_t devCapsResult, uint32_t periodMin, uint32_t beginResult, uint32_t endResult) {
    if (!scriptClocks(nullptr)) return false;
    clockScript.devCapsResult = devCapsResult;
    clockScript.periodMin = periodMin;
    clockScript.beginResult = beginResult;
    clockScript.endResult = endResult;
    return true;
}

void realClocks() {
    if (patched) restoreClockImports(chronolap);
    patched = false;
}

std::string& clockCalls() { return clockScript.calls; }

// Summed over the address space: Wine reports no PrivateUsage.
size_t privateBytes() {
    size_t total = 0;
    MEMORY_BASIC_INFORMATION m;
    for (const char* at = nullptr; VirtualQuery(at, &m, sizeof m) == sizeof m;
         at = static_cast<const char*>(m.BaseAddress) + m.RegionSize) {
        if (m.State == MEM_COMMIT && m.Type == MEM_PRIVATE) total += m.RegionSize;
        if (static_cast<const char*>(m.BaseAddress) + m.RegionSize < at) break;
    }
    return total;
}

void sleepMilliseconds(int ms) { Sleep(static_cast<DWORD>(ms)); }
