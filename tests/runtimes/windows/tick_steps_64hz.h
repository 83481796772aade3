/* tick_steps_64hz.h - forced into every source of the win32-cl-tick runtime. On Windows
   GetTickCount advances in steps of the system tick, 1/64 s, whatever timeBeginPeriod
   asks, and the console runtime's await counts on it; Wine's moves every millisecond.
   This gives the runtime Windows' steps: the milliseconds at the last 1/64 s tick. */
#pragma once
#include <windows.h>

static inline DWORD tick_at_last_64hz_step( void )
{
	ULONGLONG ms = GetTickCount64();
	return (DWORD)( ( ms * 64 / 1000 ) * 1000 / 64 );
}
#define GetTickCount tick_at_last_64hz_step
