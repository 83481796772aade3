// The stand-in host's Linux side: dlopen and plain export names, calls through exact
// prototypes, the runtime's error entry as a C++ throw that the unwinder carries
// through the library's frames, and the scripted clock_gettime this program exports.
#include <dlfcn.h>
#include <stdio.h>
#include <time.h>

#include "harness/linux/clock_script.h"
#include "harness/host/host.h"

const char* chronolapPath = "libchronolap.so";
static void* chronolap;

bool loadChronolap() {
    chronolap = dlopen(chronolapPath, RTLD_NOW | RTLD_LOCAL);
    if (!chronolap) fprintf(stderr, "hsp3_host: %s\n", dlerror());
    layOutRecords();
    return chronolap && chronolapExport("hsp3cmdinit", 4) && chronolapExport("initHRPCounter", 0) &&
           chronolapExport("aqueryHRPmicrosec_cfunc", 0) && chronolapExport("aqueryHRPmicrosec_n_cfunc", 0);
}

void unloadChronolap() {
    realClocks();
    dlclose(chronolap);
    chronolap = nullptr;
}

bool loadChronotick() { return false; }  // HSP 2.x never ran on Linux

const void* chronolapExport(const char* name, int) { return dlsym(chronolap, name); }
const void* chronotickExport(const char*) { return nullptr; }

struct LeftByError {};

[[noreturn]] void leavePlugin() { throw LeftByError{}; }

PluginCall callPlugin(const void* fn, CallShape shape, std::initializer_list<uintptr_t> args, int) {
    uintptr_t a[2] = {0, 0};
    int n = 0;
    for (uintptr_t v : args)
        if (n < 2) a[n++] = v;
    PluginCall c{false, 0, ""};
    try {
        switch (shape) {
        case noArguments: c.result = reinterpret_cast<int32_t (*)()>(fn)(); break;
        case onePointer: c.result = reinterpret_cast<int32_t (*)(void*)>(fn)(reinterpret_cast<void*>(a[0])); break;
        case registrationRecord: reinterpret_cast<void (*)(void*)>(fn)(reinterpret_cast<void*>(a[0])); break;
        case oneCode: c.result = reinterpret_cast<int32_t (*)(int32_t)>(fn)(static_cast<int32_t>(a[0])); break;
        case typeAndCode:
            c.result = reinterpret_cast<intptr_t>(reinterpret_cast<void* (*)(int32_t*, int32_t)>(fn)(
                reinterpret_cast<int32_t*>(a[0]), static_cast<int32_t>(a[1])));
            break;
        case fourWords: c.fault = "no four-argument exports on Linux"; break;
        }
        c.returned = true;
    } catch (const LeftByError&) {
    }
    return c;
}

// One counter second per read, at 1 GHz: every lap converts exactly.
bool scriptClocks(std::string*) {
    clockScript = ClockGettimeScript{};
    clockScript.active = true;
    clockScript.monotonic = 5000000000;
    clockScript.monotonicStep = 1000000000;
    return true;
}

bool timerScriptable() { return false; }  // the 1 ms request cannot fail on Linux
bool scriptTimer(uint32_t, uint32_t, uint32_t, uint32_t) { return false; }

void realClocks() { clockScript.active = false; }

std::string& clockCalls() { return clockScript.calls; }

// The process's private writable mappings, from /proc/self/maps: under qemu-user that
// file shows the guest's own mappings, where the status file's VmData is qemu's.
size_t privateBytes() {
    FILE* f = fopen("/proc/self/maps", "r");
    if (!f) return 0;
    char line[512];
    size_t bytes = 0;
    while (fgets(line, sizeof line, f)) {
        unsigned long long start, end;
        char perms[5];
        if (sscanf(line, "%llx-%llx %4s", &start, &end, perms) == 3 && perms[1] == 'w' && perms[3] == 'p')
            bytes += static_cast<size_t>(end - start);
    }
    fclose(f);
    return bytes;
}

void sleepMilliseconds(int ms) {
    const struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}
