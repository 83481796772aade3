// wait_until.h - how the timer models (coarse_timers.cpp, fine_timers.cpp) end a wait at an
// instant of the performance counter, modelled as Windows would end it, without spinning:
// the process's CPU time stays the script's own.
#pragma once
#include <windows.h>

LONGLONG model_frequency();
LONGLONG model_counter();

// Reaches `end` with the real wait `wait` (called with a timeout in ms, 0 to poll) for all
// but the last stretch and ntdll's NtDelayExecution for that; anything but WAIT_TIMEOUT
// from the real wait (a message, an object, an APC) ends it at once and is returned.
using ModelWait = DWORD (*)( void *context, DWORD ms );
DWORD model_wait_until( LONGLONG end, ModelWait wait, void *context );

template <typename Wait>
DWORD model_wait_until( LONGLONG end, Wait wait )
{
	return model_wait_until( end, []( void *context, DWORD ms ) { return ( *static_cast<Wait *>( context ) )( ms ); }, &wait );
}
