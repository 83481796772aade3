// wait_until.cpp - the timer models' way to the instant a modelled wait ends (wait_until.h).
// Wine's own timed waits wake 0.1 to 1.5 ms after their time, so they cover all but the
// last LAST_STRETCH_US; ntdll's NtDelayExecution, which takes 100 ns units and which Wine
// ends on select()'s microseconds, covers the rest without spinning.
#include "wait_until.h"

#include <string.h>
#include <mmsystem.h>

namespace {

constexpr LONGLONG UNITS_PER_SECOND = 10000000;    // NtDelayExecution's 100 ns
constexpr LONGLONG US_PER_SECOND = 1000000;
constexpr LONGLONG LAST_STRETCH_US = 2000;         // longer than Wine's latest wake-up
using DelayExecution = LONG( WINAPI * )( BOOLEAN alertable, const LARGE_INTEGER *interval );

void delay_until( LONGLONG end )
{
	static DelayExecution delay = reinterpret_cast<DelayExecution>(
		GetProcAddress( GetModuleHandleA( "ntdll.dll" ), "NtDelayExecution" ) );
	LONGLONG f = model_frequency();
	for ( ;; ) {
		LONGLONG now = model_counter();
		if ( now >= end ) return;
		LARGE_INTEGER interval;
		interval.QuadPart = -( ( end - now ) * UNITS_PER_SECOND + f - 1 ) / f;    // relative
		delay( FALSE, &interval );
	}
}

}	// namespace

LONGLONG model_frequency()
{
	static LONGLONG counts = 0;
	if ( counts == 0 ) {
		LARGE_INTEGER f;
		QueryPerformanceFrequency( &f );
		counts = f.QuadPart;
	}
	return counts;
}

LONGLONG model_counter()
{
	LARGE_INTEGER c;
	QueryPerformanceCounter( &c );
	return c.QuadPart;
}

DWORD model_wait_until( LONGLONG end, ModelWait wait, void *context )
{
	for ( ;; ) {
		LONGLONG left = ( end - model_counter() ) * US_PER_SECOND / model_frequency();
		if ( left <= 0 ) return WAIT_TIMEOUT;
		DWORD ms = left > LAST_STRETCH_US ? (DWORD)( ( left - LAST_STRETCH_US ) / 1000 ) : 0;
		DWORD result = wait( context, ms );
		if ( result != WAIT_TIMEOUT ) return result;
		if ( ms == 0 ) {
			delay_until( end );
			return WAIT_TIMEOUT;
		}
	}
}

ULONGLONG model_time_get_time64()
{
	static ULONGLONG high = 0;
	static DWORD previous = 0;
	DWORD ms = timeGetTime();
	if ( ms < previous ) high += 1ULL << 32;    // its 32 bits wrapped
	previous = ms;
	return high + ms;
}

bool model_is_module( HMODULE module, const char *name )
{
	HMODULE loaded = GetModuleHandleA( name );
	return loaded != NULL && loaded == module;
}

FARPROC model_lookup( HMODULE module, LPCSTR name, FARPROC found, const ModelReplacement *table, size_t count )
{
	if ( found == NULL || IS_INTRESOURCE( name ) ) return found;
	for ( size_t i = 0; i < count; i++ ) {
		if ( strcmp( name, table[i].name ) == 0 && model_is_module( module, table[i].module ) ) return table[i].with;
	}
	return found;
}
