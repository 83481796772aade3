/* fine_timers.h - forced into every source of the win32-gui-fine runtime: Windows' timers
   with the 1 ms resolution held, where a timed wait ends on the first clock interrupt
   strictly after its time. Wine's end about 0.1 ms after their time, whatever its phase,
   so without this no run meets Windows' wake-ups. */
#pragma once
#include <windows.h>
#include <mmsystem.h>

#ifdef __cplusplus
extern "C" {
#endif
/* The runtime's own calls reach these through the macros below; a script's #uselib
   reaches them through the look-up, which also hands out the test's entries
   (fine_timers.cpp). */
VOID WINAPI fine_Sleep( DWORD ms );
DWORD WINAPI fine_MsgWaitForMultipleObjects( DWORD count, const HANDLE *handles, BOOL all, DWORD ms, DWORD mask );
DWORD WINAPI fine_timeGetTime( void );
DWORD WINAPI fine_GetTickCount( void );
FARPROC WINAPI fine_GetProcAddress( HMODULE module, LPCSTR name );
#ifdef __cplusplus
}
#endif

#define Sleep fine_Sleep
#define MsgWaitForMultipleObjects fine_MsgWaitForMultipleObjects
#define timeGetTime fine_timeGetTime
#define GetTickCount fine_GetTickCount
#define GetProcAddress fine_GetProcAddress
