// fine_timers.cpp - the win32-gui-fine runtime's timers (fine_timers.h declares them):
// Windows' with the 1 ms resolution held, for the runtime's own calls and a script's alike.
//
// The clock interrupt is modelled on the performance counter: interrupt k comes k periods
// after an origin a fraction of a period past the counter's first reading, so that it is
// not on the counter's whole milliseconds, as Windows' is not. A timed wait ends on the
// first interrupt strictly after its start plus its time (a Sleep(1) just after one takes
// two); a plain waitable timer's relative due time moves on to the interrupt, a
// high-resolution one's to the first 0.5 ms step strictly after it plus 30 us.
// timeGetTime steps on the interrupt, GetTickCount and GetTickCount64 by 1/64 s. The
// period is 1 ms unless a script sets it (HspTestInterrupt below): 0.9994 ms is many
// machines', 0.9766 ms (1024 Hz) others'.

#include <string.h>

#include "wait_until.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x2
#endif

// The forced header renamed these for the runtime's sources; here they are Windows' own.
#undef Sleep
#undef MsgWaitForMultipleObjects
#undef timeGetTime
#undef GetTickCount
#undef GetProcAddress

namespace {

constexpr LONGLONG UNITS_PER_SECOND = 10000000;       // 100 ns, the period's unit
constexpr LONGLONG UNITS_PER_MS = 10000;
constexpr LONGLONG DEFAULT_PERIOD = 10000;             // 1 ms
constexpr LONGLONG ORIGIN_FRACTION_PERCENT = 37;       // the grid's phase against the counter
constexpr LONGLONG HIGH_RES_STEP = 5000;               // 0.5 ms
constexpr LONGLONG HIGH_RES_LATE = 300;                // 30 us
constexpr LONGLONG TICKS_PER_SECOND = 64;
constexpr DWORD SLEEP_ENDED = 0;                        // what SleepEx returns when its time is up
constexpr int HIGH_RES_TIMERS_MOST = 16;

LONGLONG period = DEFAULT_PERIOD;
LONGLONG origin = -1;                                   // in 100 ns from the counter's zero
HANDLE high_res_timers[HIGH_RES_TIMERS_MOST];

// The counter in 100 ns units, and back (rounded up, so that an instant is never early).
LONGLONG units( LONGLONG counter ) { return counter * UNITS_PER_SECOND / model_frequency(); }
LONGLONG counter_at( LONGLONG at ) { return ( at * model_frequency() + UNITS_PER_SECOND - 1 ) / UNITS_PER_SECOND; }

LONGLONG now_units()
{
	LONGLONG now = units( model_counter() );
	if ( origin < 0 ) origin = now + period * ORIGIN_FRACTION_PERCENT / 100;
	return now;
}

// The first interrupt, or the first step of `step` units from the origin, strictly after `at`.
LONGLONG step_after( LONGLONG at, LONGLONG step )
{
	LONGLONG from = at - origin;
	LONGLONG k = from >= 0 ? from / step + 1 : -( -from / step );
	if ( k * step <= from ) ++k;
	return origin + k * step;
}

LONGLONG last_interrupt( LONGLONG at ) { return step_after( at, period ) - period; }

// A timed wait on the interrupt: 0 and INFINITE are the real wait's own.
template <typename Wait>
DWORD wait_on_interrupt( DWORD ms, Wait wait )
{
	if ( ms == 0 || ms == INFINITE ) return wait( ms );
	LONGLONG end = step_after( now_units() + (LONGLONG)ms * UNITS_PER_MS, period );
	return model_wait_until( counter_at( end ), wait );
}

// A millisecond clock as Windows shows it: its value at the last step, counted on the
// counter from where the clock stood when first read, never below what it last gave.
struct MsClock {
	ULONGLONG last;
	LONGLONG offset;      // the clock's value less the counter's milliseconds
	bool known;
};

ULONGLONG stepped( ULONGLONG fine, LONGLONG at, MsClock *clock )
{
	LONGLONG now = now_units();
	if ( !clock->known ) {
		clock->offset = (LONGLONG)fine - now / UNITS_PER_MS;
		clock->known = true;
	}
	ULONGLONG value = (ULONGLONG)( clock->offset + at / UNITS_PER_MS );
	if ( value < clock->last ) value = clock->last;
	clock->last = value;
	return value;
}

bool is_high_res( HANDLE h )
{
	for ( HANDLE t : high_res_timers ) {
		if ( t != NULL && t == h ) return true;
	}
	return false;
}

// A relative due time (negative, 100 ns units) moved on to the interrupt, or for a
// high-resolution timer to its step; an absolute one is left as it is.
LARGE_INTEGER due_moved( HANDLE h, const LARGE_INTEGER *due )
{
	LARGE_INTEGER moved = *due;
	if ( due->QuadPart >= 0 ) return moved;
	LONGLONG now = now_units(), at = now - due->QuadPart;
	LONGLONG end = is_high_res( h ) ? step_after( at, HIGH_RES_STEP ) + HIGH_RES_LATE : step_after( at, period );
	moved.QuadPart = -( end - now );
	return moved;
}

VOID WINAPI sleep_fine( DWORD ms ) { fine_Sleep( ms ); }

DWORD WINAPI sleep_ex_fine( DWORD ms, BOOL alertable )
{
	DWORD result = wait_on_interrupt( ms, [=]( DWORD t ) {
		DWORD r = SleepEx( t, alertable );
		return r == SLEEP_ENDED ? (DWORD)WAIT_TIMEOUT : r;
	} );
	return result == WAIT_TIMEOUT ? SLEEP_ENDED : result;
}

DWORD WINAPI wait_one_fine( HANDLE h, DWORD ms )
{
	return wait_on_interrupt( ms, [=]( DWORD t ) { return WaitForSingleObject( h, t ); } );
}

DWORD WINAPI wait_one_ex_fine( HANDLE h, DWORD ms, BOOL alertable )
{
	return wait_on_interrupt( ms, [=]( DWORD t ) { return WaitForSingleObjectEx( h, t, alertable ); } );
}

DWORD WINAPI wait_many_fine( DWORD count, const HANDLE *handles, BOOL all, DWORD ms )
{
	return wait_on_interrupt( ms, [=]( DWORD t ) { return WaitForMultipleObjects( count, handles, all, t ); } );
}

DWORD WINAPI wait_many_ex_fine( DWORD count, const HANDLE *handles, BOOL all, DWORD ms, BOOL alertable )
{
	return wait_on_interrupt( ms, [=]( DWORD t ) { return WaitForMultipleObjectsEx( count, handles, all, t, alertable ); } );
}

DWORD WINAPI msg_wait_ex_fine( DWORD count, const HANDLE *handles, DWORD ms, DWORD mask, DWORD flags )
{
	return wait_on_interrupt( ms, [=]( DWORD t ) { return MsgWaitForMultipleObjectsEx( count, handles, t, mask, flags ); } );
}

HANDLE WINAPI create_timer_ex_fine( LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags, DWORD access )
{
	HANDLE h = CreateWaitableTimerExW( attributes, name, flags, access );
	if ( h != NULL && ( flags & CREATE_WAITABLE_TIMER_HIGH_RESOLUTION ) ) {
		for ( HANDLE &t : high_res_timers ) {
			if ( t == NULL ) { t = h; break; }
		}
	}
	return h;
}

BOOL WINAPI set_timer_fine( HANDLE h, const LARGE_INTEGER *due, LONG repeat, PTIMERAPCROUTINE apc, LPVOID arg, BOOL resume )
{
	LARGE_INTEGER moved = due_moved( h, due );
	return SetWaitableTimer( h, &moved, repeat, apc, arg, resume );
}

BOOL WINAPI set_timer_ex_fine( HANDLE h, const LARGE_INTEGER *due, LONG repeat, PTIMERAPCROUTINE apc, LPVOID arg,
	PREASON_CONTEXT reason, ULONG delay )
{
	LARGE_INTEGER moved = due_moved( h, due );
	return SetWaitableTimerEx( h, &moved, repeat, apc, arg, reason, delay );
}

BOOL WINAPI close_handle_fine( HANDLE h )
{
	for ( HANDLE &t : high_res_timers ) {
		if ( t == h ) t = NULL;
	}
	return CloseHandle( h );
}

ULONGLONG WINAPI tick_count64_fine()
{
	static MsClock clock = {};
	LONGLONG now = now_units();
	LONGLONG tick = now * TICKS_PER_SECOND / UNITS_PER_SECOND * UNITS_PER_SECOND / TICKS_PER_SECOND;
	return stepped( GetTickCount64(), tick, &clock );
}

// The test's own entry, which a script declares from any of those DLLs:
//   HspTestInterrupt(units): the interrupt period from now on, in 100 ns units (10000,
//     9994, 9766); 0 or less: the default, 1 ms.
int WINAPI test_interrupt( int units_given )
{
	period = units_given > 0 ? units_given : DEFAULT_PERIOD;
	origin = -1;
	now_units();
	return 0;
}

struct Replacement {
	const char *module;
	const char *name;
	FARPROC with;
};

template <typename F>
FARPROC as_proc( F f ) { return reinterpret_cast<FARPROC>( f ); }

const Replacement replacements[] = {
	{ "kernel32.dll", "Sleep", as_proc( sleep_fine ) },
	{ "kernel32.dll", "SleepEx", as_proc( sleep_ex_fine ) },
	{ "kernel32.dll", "WaitForSingleObject", as_proc( wait_one_fine ) },
	{ "kernel32.dll", "WaitForSingleObjectEx", as_proc( wait_one_ex_fine ) },
	{ "kernel32.dll", "WaitForMultipleObjects", as_proc( wait_many_fine ) },
	{ "kernel32.dll", "WaitForMultipleObjectsEx", as_proc( wait_many_ex_fine ) },
	{ "kernel32.dll", "CreateWaitableTimerExW", as_proc( create_timer_ex_fine ) },
	{ "kernel32.dll", "SetWaitableTimer", as_proc( set_timer_fine ) },
	{ "kernel32.dll", "SetWaitableTimerEx", as_proc( set_timer_ex_fine ) },
	{ "kernel32.dll", "CloseHandle", as_proc( close_handle_fine ) },
	{ "kernel32.dll", "GetTickCount", as_proc( fine_GetTickCount ) },
	{ "kernel32.dll", "GetTickCount64", as_proc( tick_count64_fine ) },
	{ "user32.dll", "MsgWaitForMultipleObjects", as_proc( fine_MsgWaitForMultipleObjects ) },
	{ "user32.dll", "MsgWaitForMultipleObjectsEx", as_proc( msg_wait_ex_fine ) },
	{ "winmm.dll", "timeGetTime", as_proc( fine_timeGetTime ) },
};

bool is_module( HMODULE module, const char *name )
{
	HMODULE loaded = GetModuleHandleA( name );
	return loaded != NULL && loaded == module;
}

}	// namespace

extern "C" {

VOID WINAPI fine_Sleep( DWORD ms )
{
	wait_on_interrupt( ms, []( DWORD t ) { Sleep( t ); return (DWORD)WAIT_TIMEOUT; } );
}

DWORD WINAPI fine_MsgWaitForMultipleObjects( DWORD count, const HANDLE *handles, BOOL all, DWORD ms, DWORD mask )
{
	return wait_on_interrupt( ms, [=]( DWORD t ) { return MsgWaitForMultipleObjects( count, handles, all, t, mask ); } );
}

DWORD WINAPI fine_timeGetTime( void )
{
	static MsClock clock = {};
	static ULONGLONG high = 0;
	static DWORD previous = 0;
	DWORD fine = timeGetTime();
	if ( fine < previous ) high += 1ULL << 32;    // its 32 bits wrapped
	previous = fine;
	return (DWORD)stepped( high + fine, last_interrupt( now_units() ), &clock );
}

DWORD WINAPI fine_GetTickCount( void )
{
	return (DWORD)tick_count64_fine();
}

FARPROC WINAPI fine_GetProcAddress( HMODULE module, LPCSTR name )
{
	FARPROC found = GetProcAddress( module, name );
	if ( IS_INTRESOURCE( name ) ) return found;    // an ordinal
	if ( strcmp( name, "HspTestInterrupt" ) == 0 ) return as_proc( test_interrupt );
	if ( found == NULL ) return NULL;
	for ( const Replacement &r : replacements ) {
		if ( strcmp( name, r.name ) == 0 && is_module( module, r.module ) ) return r.with;
	}
	return found;
}

}	// extern "C"
