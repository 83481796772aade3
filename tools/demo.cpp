// Shows the shipped plug-ins at work under Wine: loads each DLL as the host does, binds
// its exports by their decorated names and prints readings and a lap across a sleep.
// Usage: demo [FOLDER]; the DLLs are loaded from FOLDER (default: the current one).
#include <windows.h>

#include <stdint.h>
#include <stdio.h>

#include "harness/windows/loaded_dll.h"

// Loads the two plug-ins one after the other, calls their clock exports and prints what comes
// back. A DLL that cannot be loaded makes its show function return 1, but the other one is still
// shown. The order of the lap calls matters: the mark is set, the program sleeps, a peek reads the
// lap, and then two takes each restart it. The Chronotick readings are made between its init and
// final calls.
static const char* folder = ".";

// A missing export ends the whole program, so callers use the returned pointer without a test.
template <typename Shape>
static Shape bound(const LoadedDll& dll, const char* name) {
    const Shape fn = exportAs<Shape>(dll, name);
    if (!fn) {
        fprintf(stderr, "demo: %s not exported\n", name);
        ExitProcess(1);
    }
    return fn;
}

// "Chronolap" loads Chronolap.dll or Chronolap64.dll, as this program is built.
static LoadedDll load(const char* plugin) {
    const LoadedDll dll = loadDll(plugin, folder);
    // Reports the failure but leaves the decision to the caller, which tests module.
    if (!dll.module) fprintf(stderr, "demo: %s\n", dll.error.c_str());
    else printf("%s/%s\n", folder, dllFile(plugin).c_str());
    return dll;
}

static int showChronolap() {
    const LoadedDll dll = load("Chronolap");
    if (!dll.module) return 1;
    printf("%s, direct calls\n", dllFile("Chronolap").c_str());
    uint32_t ms = 0, words[2] = {0, 0};
    bound<OnePointer>(dll, "_mmtGetTime@4")(&ms);
    printf("  _mmtGetTime@4           %lu ms\n", (unsigned long)ms);
    bound<OnePointer>(dll, "_getTickCount@4")(&ms);
    printf("  _getTickCount@4         %lu ms\n", (unsigned long)ms);
    int32_t status = bound<OnePointer>(dll, "_queryHRPFrequency@4")(words);
    // The low word comes first, so {0x540BE400, 2} prints as 10,000,000,000. The cast comes before
    // the shift because shifting a 32-bit value by 32 is undefined.
    printf("  _queryHRPFrequency@4    %llu counts/s (status %ld)\n",
           ((unsigned long long)words[1] << 32) | words[0], (long)status);
    status = bound<OnePointer>(dll, "_queryHRPCounter@4")(words);
    printf("  _queryHRPCounter@4      %llu counts (status %ld)\n", ((unsigned long long)words[1] << 32) | words[0],
           (long)status);
    status = bound<NoArgument>(dll, "_initHRPCounter@0")();
    printf("  _initHRPCounter@0       status %ld, then Sleep(50)\n", (long)status);
    Sleep(50);
    // The peek leaves the mark alone, so the take after it also covers the sleep, and both print
    // about 50,000 us. That take moves the mark, so the last figure spans just the short time
    // since then.
    printf("  _aqueryHRPmicrosec_n_cfunc@0  %ld us (mark stays)\n",
           (long)bound<NoArgument>(dll, "_aqueryHRPmicrosec_n_cfunc@0")());
    int32_t lap = 0;
    bound<OnePointer>(dll, "_aqueryHRPmicrosec@4")(&lap);
    printf("  _aqueryHRPmicrosec@4    %ld us (mark moves)\n", (long)lap);
    printf("  _aqueryHRPmicrosec_cfunc@0    %ld us since that lap\n",
           (long)bound<NoArgument>(dll, "_aqueryHRPmicrosec_cfunc@0")());
    return 0;
}

// Passes all four arguments even where an export uses fewer, since a 32-bit export marked @16 pops
// 16 bytes. The first is an output pointer, or null when none is given.
static int32_t four(const LoadedDll& dll, const char* name, const void* first = nullptr) {
    return bound<FourWords>(dll, name)(reinterpret_cast<uintptr_t>(first), 0, 0, 0);
}

static int showChronotick() {
    const LoadedDll dll = load("Chronotick");
    if (!dll.module) return 1;
    printf("%s, four-argument calls\n", dllFile("Chronotick").c_str());
    printf("  _mmtInit@16                     status %ld (1 ms resolution requested)\n", (long)four(dll, "_mmtInit@16"));
    uint32_t ms = 0, words[2] = {0, 0};
    four(dll, "_mmtGetTime@16", &ms);
    printf("  _mmtGetTime@16                  %lu ms\n", (unsigned long)ms);
    four(dll, "_tGetTickCount@16", &ms);
    printf("  _tGetTickCount@16               %lu ms\n", (unsigned long)ms);
    four(dll, "_tQueryPerformanceFrequency@16", words);
    printf("  _tQueryPerformanceFrequency@16  %llu counts/s\n", ((unsigned long long)words[1] << 32) | words[0]);
    four(dll, "_tQueryPerformanceCounter@16", words);
    printf("  _tQueryPerformanceCounter@16    %llu counts\n", ((unsigned long long)words[1] << 32) | words[0]);
    // The low word is printed as a signed number, so from 2^31 upwards it appears negative.
    printf("  _v3cQueryPerformanceCounter@16  %ld (low word)\n", (long)four(dll, "_v3cQueryPerformanceCounter@16"));
    printf("  _mmtFinal@16                    status %ld (released)\n", (long)four(dll, "_mmtFinal@16"));
    return 0;
}

int main(int argc, char** argv) {
    if (argc > 1) folder = argv[1];
    int failed = showChronolap();
    printf("\n");
    // The bitwise form still runs the second show after the first has failed, and either failure
    // gives exit code 1.
    failed |= showChronotick();
    return failed;
}
