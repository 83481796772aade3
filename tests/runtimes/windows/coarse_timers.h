/* coarse_timers.h - forced into every source of the win32-gui-coarse runtime: Windows'
   timers as a covered or minimised window gets them on Windows 11, where the process
   waits and counts on the 1/64 s system tick whatever timeBeginPeriod asks. Wine's are
   fine to the millisecond, so without this no run meets them. */
#pragma once
#include <windows.h>
#include <mmsystem.h>

#ifdef __cplusplus
extern "C" {
#endif
/* During the coarse spell (the whole run unless a script moves it: coarse_timers.cpp)
   a timed wait ends on the first tick at or after its time, or in the second form whole
   ticks from its own start plus 0.5 ms (0 and INFINITE are kept,
   and a message, object or APC still ends it at once) and the millisecond clocks step
   by the tick. The runtime's own calls reach these through the macros below; a script's
   #uselib reaches them through the look-up, which also hands out the test entries. */
VOID WINAPI coarse_Sleep( DWORD ms );
DWORD WINAPI coarse_MsgWaitForMultipleObjects( DWORD count, const HANDLE *handles, BOOL all, DWORD ms, DWORD mask );
DWORD WINAPI coarse_timeGetTime( void );
DWORD WINAPI coarse_GetTickCount( void );
FARPROC WINAPI coarse_GetProcAddress( HMODULE module, LPCSTR name );
#ifdef __cplusplus
}
#endif

#define Sleep coarse_Sleep
#define MsgWaitForMultipleObjects coarse_MsgWaitForMultipleObjects
#define timeGetTime coarse_timeGetTime
#define GetTickCount coarse_GetTickCount
#define GetProcAddress coarse_GetProcAddress
