// The seven operating-system clock functions both plug-ins use, declared here by us,
// plus the calling conventions and the steps of the 1 ms timer-resolution request.
// Windows binds them to KERNEL32/WINMM; on Linux platform/clock_linux.cpp provides them.
#pragma once
#include <stdint.h>

// 32-bit Windows is the one target with two conventions: exports are stdcall, the host
// records' entries cdecl. x64 and the Linux targets have a single convention.
#if defined(_WIN32) && defined(__i386__)
#define CHRONO_STDCALL __attribute__((stdcall))
#define CHRONO_CDECL __attribute__((cdecl))
#else
#define CHRONO_STDCALL
#define CHRONO_CDECL
#endif

// On Windows the .def file gives each export its decorated name; an ELF library exports
// exactly what is marked default-visible. The clock functions are imported from the
// system DLLs on Windows; on Linux they are ours (clock_linux.cpp) and stay hidden.
#if defined(_WIN32)
#define CHRONO_CLOCK_FUNCTION __declspec(dllimport)
#define CHRONO_EXPORT extern "C" CHRONO_STDCALL
#else
#define CHRONO_CLOCK_FUNCTION __attribute__((visibility("hidden")))
#define CHRONO_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The platform's timer-capabilities record: 8 bytes, only the minimum is read.
struct TimeCaps {
    uint32_t wPeriodMin;
    uint32_t wPeriodMax;
};
static_assert(sizeof(TimeCaps) == 8, "TIMECAPS is two 32-bit fields");

extern "C" {
// WINMM: 0 is success for the three period functions.
CHRONO_CLOCK_FUNCTION uint32_t CHRONO_STDCALL timeGetDevCaps(TimeCaps* caps, uint32_t size);
CHRONO_CLOCK_FUNCTION uint32_t CHRONO_STDCALL timeBeginPeriod(uint32_t period);
CHRONO_CLOCK_FUNCTION uint32_t CHRONO_STDCALL timeEndPeriod(uint32_t period);
CHRONO_CLOCK_FUNCTION uint32_t CHRONO_STDCALL timeGetTime(void);
// KERNEL32: the two counter reads answer non-zero on success. An int64_t has the
// 8-byte layout of the platform's LARGE_INTEGER.
CHRONO_CLOCK_FUNCTION uint32_t CHRONO_STDCALL GetTickCount(void);
CHRONO_CLOCK_FUNCTION int32_t CHRONO_STDCALL QueryPerformanceFrequency(int64_t* frequency);
CHRONO_CLOCK_FUNCTION int32_t CHRONO_STDCALL QueryPerformanceCounter(int64_t* count);
}

// The 1 ms resolution request is three steps that each caller sequences itself:
// Chronolap reports every failed step and carries on, Chronotick stops at the first.
inline bool queryTimerCaps(TimeCaps* caps) { return timeGetDevCaps(caps, sizeof(TimeCaps)) == 0; }
inline bool finestPeriodIsOneMs(const TimeCaps* caps) { return caps->wPeriodMin == 1; }
inline bool requestOneMsPeriod() { return timeBeginPeriod(1) == 0; }
inline bool releaseOneMsPeriod() { return timeEndPeriod(1) == 0; }
