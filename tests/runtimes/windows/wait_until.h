// wait_until.h - what the timer models (coarse_timers.cpp, fine_timers.cpp) share: how they
// end a wait at an instant of the performance counter, modelled as Windows would end it,
// without spinning (the process's CPU time stays the script's own), and the runtime's
// look-up that hands a script their entries in place of Windows' own.
#pragma once
#include <windows.h>
#include <stddef.h>

// The forced header renamed these for the runtime's sources; the models call Windows' own.
#undef Sleep
#undef MsgWaitForMultipleObjects
#undef timeGetTime
#undef GetTickCount
#undef GetProcAddress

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

// Windows' own timeGetTime, widened past its 32 bits' wrap.
ULONGLONG model_time_get_time64();

// A model's entry in place of a system DLL's: the look-up hands out `with` for `name` of
// `module`, and Windows' own for everything else.
struct ModelReplacement {
	const char *module;
	const char *name;
	FARPROC with;
};

template <typename F>
FARPROC as_proc( F f ) { return reinterpret_cast<FARPROC>( f ); }

// The entry that GetProcAddress( module, name ) hands a script: a replacement of `table`,
// or what Windows found (NULL, or an ordinal's entry, as Windows gives it).
FARPROC model_lookup( HMODULE module, LPCSTR name, FARPROC found, const ModelReplacement *table, size_t count );
bool model_is_module( HMODULE module, const char *name );
