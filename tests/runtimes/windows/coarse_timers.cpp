// coarse_timers.cpp - the win32-gui-coarse runtime's timers (coarse_timers.h declares
// them): Windows 11's for a covered or minimised window, whose waits end and whose clocks
// step on the 1/64 s system tick, for the runtime's own calls and for a script's alike.
//
// The tick is modelled on the performance counter, which Windows never coarsens: tick k
// is the first count at or past k/64 s. A timed wait ends in one of two forms, as kernel
// traces show them: on the first tick at or after its time (one grid, the default), or
// whole ticks from its own start plus 0.5 ms (a wait of 1 to 15.6 ms takes 16.1 ms); a
// waitable timer's relative due time, a high-resolution one's too, moves on the same way.
// A "spell" of coarse timers lasts the whole run unless a script moves it
// (HspTestCoarseSpell below), so that one run can go fine, coarse, then fine again. The
// runtime's #uselib look-up is the door for a script: it hands out these for kernel32's,
// user32's and winmm's waits and clocks, three entries of the test's own, and Chronolap's
// counter read with a failure on request.

#include <string.h>

#include <climits>

#include "wait_until.h"

namespace {

constexpr LONGLONG TICKS_PER_SECOND = 64;
constexpr DWORD SLEEP_ENDED = 0;          // what SleepEx returns when its time is up
constexpr LONGLONG OWN_START_LATE_US = 500;    // the second form's wait, past its whole ticks
constexpr int FORM_ONE_GRID = 1, FORM_OWN_START = 2;

int form = FORM_ONE_GRID;

LONGLONG spell_from = 0, spell_to = LLONG_MAX;    // counter values: the whole run
LONGLONG counter_calls = 0, fail_from = 0, fail_to = 0;    // the script's reads, numbered
using CounterRead = int (WINAPI *)( int *words );
CounterRead chronolap_counter = nullptr;

LONGLONG frequency() { return model_frequency(); }
LONGLONG counter_now() { return model_counter(); }

bool coarse_at( LONGLONG now ) { return now >= spell_from && now < spell_to; }

// The first tick at or after the counter value `at`.
LONGLONG tick_at_or_after( LONGLONG at )
{
	LONGLONG f = frequency();
	LONGLONG k = ( at * TICKS_PER_SECOND + f - 1 ) / f;
	return ( k * f + TICKS_PER_SECOND - 1 ) / TICKS_PER_SECOND;
}

// Where a coarse wait of `span` counts from `now` ends, by the spell's form.
LONGLONG coarse_end( LONGLONG now, LONGLONG span )
{
	LONGLONG f = frequency();
	if ( form == FORM_ONE_GRID ) return tick_at_or_after( now + span );
	LONGLONG ticks = ( span * TICKS_PER_SECOND + f - 1 ) / f;
	return now + ( ticks * f + TICKS_PER_SECOND - 1 ) / TICKS_PER_SECOND + OWN_START_LATE_US * f / 1000000;
}

// A timed wait on the tick, ended at the form's instant; anything but a timeout (a
// message, an object, an APC) ends it at once.
template <typename Wait>
DWORD wait_on_tick( DWORD ms, Wait wait )
{
	LONGLONG now = counter_now();
	if ( ms == 0 || ms == INFINITE || !coarse_at( now ) ) return wait( ms );
	return model_wait_until( coarse_end( now, (LONGLONG)ms * frequency() / 1000 ), wait );
}

// A millisecond clock as the spell shows it: its value at the last tick, counted on the
// counter from where the clock stood when first read (Wine's tick count itself moves in
// uneven steps), and never below what it last gave: Windows' clocks stop between ticks,
// they do not go back when the ticks coarsen.
struct MsClock {
	ULONGLONG last;
	LONGLONG offset;      // the clock's value less the counter's milliseconds
	bool known;
};

ULONGLONG stepped( ULONGLONG fine, MsClock *clock )
{
	LONGLONG now = counter_now(), f = frequency();
	if ( !clock->known ) {
		clock->offset = (LONGLONG)fine - now * 1000 / f;
		clock->known = true;
	}
	ULONGLONG value = fine;
	if ( coarse_at( now ) ) {
		LONGLONG tick = now * TICKS_PER_SECOND / f;
		value = (ULONGLONG)( clock->offset + tick * 1000 / TICKS_PER_SECOND );
	}
	if ( value < clock->last ) value = clock->last;
	clock->last = value;
	return value;
}

// A relative due time (negative, 100 ns units) moved on to the tick, a high-resolution
// timer's too (nothing measured says Windows 11 spares it); an absolute one, and any time
// outside the spell, is left as it is.
LARGE_INTEGER due_on_tick( const LARGE_INTEGER *due )
{
	LARGE_INTEGER moved = *due;
	LONGLONG now = counter_now(), f = frequency();
	if ( due->QuadPart < 0 && coarse_at( now ) ) {
		LONGLONG end = coarse_end( now, -due->QuadPart * f / 10000000 );
		moved.QuadPart = -( ( end - now ) * 10000000 + f - 1 ) / f;
	}
	return moved;
}

// Every kernel32, user32 and winmm function that waits for a time or reads a millisecond
// clock, as the look-up hands it to a script.
VOID WINAPI sleep_coarse( DWORD ms ) { coarse_Sleep( ms ); }

DWORD WINAPI sleep_ex_coarse( DWORD ms, BOOL alertable )
{
	DWORD result = wait_on_tick( ms, [=]( DWORD t ) {
		DWORD r = SleepEx( t, alertable );
		return r == SLEEP_ENDED ? (DWORD)WAIT_TIMEOUT : r;
	} );
	return result == WAIT_TIMEOUT ? SLEEP_ENDED : result;
}

DWORD WINAPI wait_one_coarse( HANDLE h, DWORD ms )
{
	return wait_on_tick( ms, [=]( DWORD t ) { return WaitForSingleObject( h, t ); } );
}

DWORD WINAPI wait_one_ex_coarse( HANDLE h, DWORD ms, BOOL alertable )
{
	return wait_on_tick( ms, [=]( DWORD t ) { return WaitForSingleObjectEx( h, t, alertable ); } );
}

DWORD WINAPI wait_many_coarse( DWORD count, const HANDLE *handles, BOOL all, DWORD ms )
{
	return wait_on_tick( ms, [=]( DWORD t ) { return WaitForMultipleObjects( count, handles, all, t ); } );
}

DWORD WINAPI wait_many_ex_coarse( DWORD count, const HANDLE *handles, BOOL all, DWORD ms, BOOL alertable )
{
	return wait_on_tick( ms, [=]( DWORD t ) { return WaitForMultipleObjectsEx( count, handles, all, t, alertable ); } );
}

DWORD WINAPI msg_wait_ex_coarse( DWORD count, const HANDLE *handles, DWORD ms, DWORD mask, DWORD flags )
{
	return wait_on_tick( ms, [=]( DWORD t ) { return MsgWaitForMultipleObjectsEx( count, handles, t, mask, flags ); } );
}

BOOL WINAPI set_timer_coarse( HANDLE h, const LARGE_INTEGER *due, LONG period, PTIMERAPCROUTINE apc, LPVOID arg, BOOL resume )
{
	LARGE_INTEGER moved = due_on_tick( due );
	return SetWaitableTimer( h, &moved, period, apc, arg, resume );
}

BOOL WINAPI set_timer_ex_coarse( HANDLE h, const LARGE_INTEGER *due, LONG period, PTIMERAPCROUTINE apc, LPVOID arg,
	PREASON_CONTEXT reason, ULONG delay )
{
	LARGE_INTEGER moved = due_on_tick( due );
	return SetWaitableTimerEx( h, &moved, period, apc, arg, reason, delay );
}

ULONGLONG WINAPI tick_count64_coarse()
{
	static MsClock clock = {};
	return stepped( GetTickCount64(), &clock );
}

// The test's own entries, which a script declares from any of those DLLs:
//   HspTestCoarseSpell(from, to): the spell runs from `from` ms after now to `to` ms
//     after now (to < 0: to the end of the run; from = to: no spell);
//   HspTestCoarseForm(form): how a coarse wait ends from now on: 1, on the first tick at
//     or after its time; 2, whole ticks from its own start plus 0.5 ms;
//   HspTestCounterFails(first, count): Chronolap's _queryHRPCounter@4, as the script
//     binds it, fails (returns 1, the words untouched) on its calls first ... first +
//     count - 1, counted from 1 after now (count < 0: every call from first on).
int WINAPI test_coarse_spell( int from, int to )
{
	LONGLONG now = counter_now(), f = frequency();
	spell_from = now + (LONGLONG)from * f / 1000;
	spell_to = to < 0 ? LLONG_MAX : now + (LONGLONG)to * f / 1000;
	return 0;
}

int WINAPI test_coarse_form( int given )
{
	form = given == FORM_OWN_START ? FORM_OWN_START : FORM_ONE_GRID;
	return 0;
}

int WINAPI test_counter_fails( int first, int count )
{
	counter_calls = 0;
	fail_from = first;
	fail_to = count < 0 ? LLONG_MAX : (LONGLONG)first + count;
	return 0;
}

int WINAPI counter_failing_on_request( int *words )
{
	++counter_calls;
	if ( counter_calls >= fail_from && counter_calls < fail_to ) return 1;
	return chronolap_counter( words );
}

const ModelReplacement replacements[] = {
	{ "kernel32.dll", "Sleep", as_proc( sleep_coarse ) },
	{ "kernel32.dll", "SleepEx", as_proc( sleep_ex_coarse ) },
	{ "kernel32.dll", "WaitForSingleObject", as_proc( wait_one_coarse ) },
	{ "kernel32.dll", "WaitForSingleObjectEx", as_proc( wait_one_ex_coarse ) },
	{ "kernel32.dll", "WaitForMultipleObjects", as_proc( wait_many_coarse ) },
	{ "kernel32.dll", "WaitForMultipleObjectsEx", as_proc( wait_many_ex_coarse ) },
	{ "kernel32.dll", "SetWaitableTimer", as_proc( set_timer_coarse ) },
	{ "kernel32.dll", "SetWaitableTimerEx", as_proc( set_timer_ex_coarse ) },
	{ "kernel32.dll", "GetTickCount", as_proc( coarse_GetTickCount ) },
	{ "kernel32.dll", "GetTickCount64", as_proc( tick_count64_coarse ) },
	{ "user32.dll", "MsgWaitForMultipleObjects", as_proc( coarse_MsgWaitForMultipleObjects ) },
	{ "user32.dll", "MsgWaitForMultipleObjectsEx", as_proc( msg_wait_ex_coarse ) },
	{ "winmm.dll", "timeGetTime", as_proc( coarse_timeGetTime ) },
};

}	// namespace

extern "C" {

VOID WINAPI coarse_Sleep( DWORD ms )
{
	wait_on_tick( ms, []( DWORD t ) { Sleep( t ); return (DWORD)WAIT_TIMEOUT; } );
}

DWORD WINAPI coarse_MsgWaitForMultipleObjects( DWORD count, const HANDLE *handles, BOOL all, DWORD ms, DWORD mask )
{
	return wait_on_tick( ms, [=]( DWORD t ) { return MsgWaitForMultipleObjects( count, handles, all, t, mask ); } );
}

DWORD WINAPI coarse_timeGetTime( void )
{
	static MsClock clock = {};
	return (DWORD)stepped( model_time_get_time64(), &clock );
}

DWORD WINAPI coarse_GetTickCount( void )
{
	return (DWORD)tick_count64_coarse();
}

FARPROC WINAPI coarse_GetProcAddress( HMODULE module, LPCSTR name )
{
	FARPROC found = GetProcAddress( module, name );
	if ( IS_INTRESOURCE( name ) ) return found;    // an ordinal
	if ( strcmp( name, "HspTestCoarseSpell" ) == 0 ) return as_proc( test_coarse_spell );
	if ( strcmp( name, "HspTestCoarseForm" ) == 0 ) return as_proc( test_coarse_form );
	if ( strcmp( name, "HspTestCounterFails" ) == 0 ) return as_proc( test_counter_fails );
	FARPROC replaced = model_lookup( module, name, found, replacements, sizeof replacements / sizeof replacements[0] );
	if ( replaced != found || found == NULL ) return replaced;
	if ( strcmp( name, "_queryHRPCounter@4" ) == 0 &&
		( model_is_module( module, "Chronolap.dll" ) || model_is_module( module, "Chronolap64.dll" ) ) ) {
		chronolap_counter = reinterpret_cast<CounterRead>( found );
		return as_proc( counter_failing_on_request );
	}
	return found;
}

}	// extern "C"
