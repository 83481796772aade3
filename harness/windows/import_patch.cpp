// Import-table patching for the Wine suites: walk the loaded image's import
// descriptors, match each thunk by name, and swap the pointer under VirtualProtect.
#include "harness/windows/import_patch.h"

#include <string.h>

// Redirects a loaded module's clock imports to fakes that answer from one global script.
// patchClockImports walks the import descriptors, saves each slot's pointer and writes the
// matching fake over it; restoreClockImports puts the saved pointers back. The fakes read the
// script on every call, so a test can change results while the patch is in place.
ImportScript clockScript;

namespace {

void note(const char* call) {
    if (clockScript.quiet) return;
    if (!clockScript.calls.empty()) clockScript.calls += ' ';
    clockScript.calls += call;
}

UINT WINAPI fakeTimeGetDevCaps(void* caps, UINT size) {
    // Logs a size other than 8 under a different word, so a wrong argument shows in the call log
    // while the fake still answers.
    note(size == 8 ? "timeGetDevCaps" : "timeGetDevCaps(bad size)");
    if (clockScript.devCapsResult) return clockScript.devCapsResult;
    static_cast<UINT*>(caps)[0] = clockScript.periodMin;
    static_cast<UINT*>(caps)[1] = 1000000;
    return 0;
}
UINT WINAPI fakeTimeBeginPeriod(UINT period) {
    note(period == 1 ? "timeBeginPeriod" : "timeBeginPeriod(not 1)");
    return clockScript.beginResult;
}
UINT WINAPI fakeTimeEndPeriod(UINT period) {
    note(period == 1 ? "timeEndPeriod" : "timeEndPeriod(not 1)");
    return clockScript.endResult;
}
DWORD WINAPI fakeTimeGetTime() {
    note("timeGetTime");
    return clockScript.mmTime;
}
DWORD WINAPI fakeGetTickCount() {
    note("GetTickCount");
    return clockScript.tickCount;
}
BOOL WINAPI fakeQueryPerformanceFrequency(LARGE_INTEGER* f) {
    note("QueryPerformanceFrequency");
    if (!clockScript.frequencyOk) return FALSE;
    f->QuadPart = clockScript.frequency;
    return TRUE;
}
BOOL WINAPI fakeQueryPerformanceCounter(LARGE_INTEGER* c) {
    note("QueryPerformanceCounter");
    if (!clockScript.counterOk) return FALSE;
    c->QuadPart = clockScript.counter;
    // Advances only after a successful read: with counter 100 and step 5, reads give 100, then
    // 105, and a failed read consumes nothing.
    clockScript.counter += clockScript.counterStep;
    return TRUE;
}

struct Replacement {
    const char* dll;
    const char* function;
    void* fake;
};

const Replacement replacements[] = {
    {"WINMM.DLL", "timeGetDevCaps", reinterpret_cast<void*>(fakeTimeGetDevCaps)},
    {"WINMM.DLL", "timeBeginPeriod", reinterpret_cast<void*>(fakeTimeBeginPeriod)},
    {"WINMM.DLL", "timeEndPeriod", reinterpret_cast<void*>(fakeTimeEndPeriod)},
    {"WINMM.DLL", "timeGetTime", reinterpret_cast<void*>(fakeTimeGetTime)},
    {"KERNEL32.DLL", "GetTickCount", reinterpret_cast<void*>(fakeGetTickCount)},
    {"KERNEL32.DLL", "QueryPerformanceFrequency", reinterpret_cast<void*>(fakeQueryPerformanceFrequency)},
    {"KERNEL32.DLL", "QueryPerformanceCounter", reinterpret_cast<void*>(fakeQueryPerformanceCounter)},
};

struct Saved {
    HMODULE module;
    void** slot;
    void* original;
};
// Shared by all patched modules. Two modules importing each of the seven functions once take 14
// entries.
Saved saved[16];
int savedCount;

void writeSlot(void** slot, void* value) {
    DWORD old;
    // The loader may leave the import table read-only, so the page is made writable for the store
    // and then given back its former protection.
    VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &old);
    *slot = value;
    // VirtualProtect fails without a valid pointer for the previous protection, hence old is
    // passed again.
    VirtualProtect(slot, sizeof(void*), old, &old);
}

}  // namespace

bool patchClockImports(HMODULE module, std::string* error) {
    BYTE* base = reinterpret_cast<BYTE*>(module);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress) {
        *error = "no import directory";
        return false;
    }
    // Indexed like replacements, to tell at the end which functions were never imported.
    bool found[sizeof replacements / sizeof replacements[0]] = {};
    // A descriptor with a zero Name ends the array.
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        const char* dllName = reinterpret_cast<const char*>(base + d->Name);
        // Loading has overwritten FirstThunk with resolved addresses, so names come from
        // OriginalFirstThunk, which runs parallel to it. FirstThunk serves for names only where a
        // descriptor has no separate table.
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (int i = 0; names[i].u1.AddressOfData; ++i) {
            // An import by ordinal carries no name to match, so it is refused.
            if (IMAGE_SNAP_BY_ORDINAL(names[i].u1.Ordinal)) {
                *error = std::string("import by ordinal from ") + dllName;
                return false;
            }
            const char* fn = reinterpret_cast<const char*>(
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names[i].u1.AddressOfData)->Name);
            const Replacement* r = nullptr;
            // DLL names compare without case, as Windows treats them; function names must match
            // exactly.
            for (const Replacement& c : replacements)
                if (!_stricmp(c.dll, dllName) && !strcmp(c.function, fn)) {
                    r = &c;
                    found[&c - replacements] = true;
                }
            if (!r) {
                *error = std::string("unexpected import ") + dllName + "!" + fn;
                // Slots patched before this return stay patched, but each is already in saved, so
                // restoreClockImports can still undo them.
                return false;
            }
            void** slot = reinterpret_cast<void**>(&slots[i].u1.Function);
            // The original must be recorded before writeSlot replaces it.
            saved[savedCount++] = {module, slot, *slot};
            writeSlot(slot, r->fake);
        }
    }
    // Both plug-ins call all seven; one missing means the DLL reaches that clock another way.
    for (const Replacement& c : replacements)
        if (!found[&c - replacements]) {
            *error = std::string("no import of ") + c.dll + "!" + c.function + " to patch";
            return false;
        }
    return true;
}

void restoreClockImports(HMODULE module) {
    // Newest first: if a module was patched twice, its later entries hold fakes as originals, and
    // the oldest entry, with the real pointer, must be written last.
    for (int i = savedCount - 1; i >= 0; --i)
        if (saved[i].module == module) writeSlot(saved[i].slot, saved[i].original);
    // Closes the gaps in place, keeping other modules' entries in order. Restoring A from A, B, A
    // leaves B alone and a count of 1.
    int kept = 0;
    for (int i = 0; i < savedCount; ++i)
        if (saved[i].module != module) saved[kept++] = saved[i];
    savedCount = kept;
}
