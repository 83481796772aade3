// fine_timers.cpp - the win32-gui-fine runtime's timers (fine_timers.h declares them):
// Windows' with the 1 ms resolution held, for the runtime's own calls and a script's alike.
//
// The clock interrupt is modelled on the performance counter: interrupt k comes k periods
// after an origin a fraction of a period past the counter's first reading, so that it is
// not on the counter's whole milliseconds, as Windows' is not. A timed wait ends on the
// first interrupt strictly after its start plus its time (a Sleep(1) just after one takes
// two). A waitable timer the script creates is kept here: its relative due time ends on
// the interrupt, a high-resolution one's on the first 0.5 ms step strictly after it plus
// 30 us, and a wait on it is reached as a timed wait is, the real timer then set to go
// off at once (Wine's own timers go off 0.3 to 1.5 ms late).
// timeGetTime steps on the interrupt, GetTickCount and GetTickCount64 by 1/64 s. The
// period is 1 ms unless a script sets it (HspTestInterrupt below): 0.9994 ms is many
// machines', 0.9766 ms (1024 Hz) others'.

#include <string.h>

#include <climits>

#include "wait_until.h"

#ifndef CREATE_WAITABLE_TIMER_MANUAL_RESET
#define CREATE_WAITABLE_TIMER_MANUAL_RESET 0x1
#endif
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x2
#endif

namespace {

constexpr LONGLONG UNITS_PER_SECOND = 10000000;       // 100 ns, the period's unit
constexpr LONGLONG UNITS_PER_MS = 10000;
constexpr LONGLONG DEFAULT_PERIOD = 10000;             // 1 ms
constexpr LONGLONG ORIGIN_FRACTION_PERCENT = 37;       // the grid's phase against the counter
constexpr LONGLONG HIGH_RES_STEP = 5000;               // 0.5 ms
constexpr LONGLONG HIGH_RES_LATE = 300;                // 30 us
constexpr LONGLONG TICKS_PER_SECOND = 64;
constexpr DWORD SLEEP_ENDED = 0;                        // what SleepEx returns when its time is up
constexpr int TIMERS_MOST = 16;
constexpr LONGLONG NOT_SET = -1;
constexpr LONGLONG UNSET_DUE = -36000000000LL;          // an hour: the real timer, reset
constexpr DWORD FIRED_WAIT_MS = 20;                     // for Wine to signal a timer gone off
constexpr LONGLONG GO_OFF_LEAD = 600;                   // 60 us: what Wine takes to wake its waiter

LONGLONG period = DEFAULT_PERIOD;
LONGLONG origin = -1;                                   // in 100 ns from the counter's zero
bool high_res_refused = false;                          // as Windows 10 before 1803
LONGLONG preempted = 0;                                 // the next Sleep's wake-up this much late, in 100 ns

// The timers kept here: each one's end in 100 ns, or NOT_SET.
struct Timer {
	HANDLE h;
	bool manual;          // a manual-reset timer stays signalled after a wait
	bool high_res;
	LONGLONG end;
};
Timer timers[TIMERS_MOST];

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

Timer *kept( HANDLE h )
{
	for ( Timer &t : timers ) {
		if ( t.h != NULL && t.h == h ) return &t;
	}
	return nullptr;
}

void keep( HANDLE h, bool manual, bool high_res )
{
	if ( h == NULL ) return;
	for ( Timer &t : timers ) {
		if ( t.h == NULL ) { t = { h, manual, high_res, NOT_SET }; return; }
	}
}

// The first end among the kept timers of a wait's handles, or LLONG_MAX.
LONGLONG first_end( const HANDLE *handles, DWORD count )
{
	LONGLONG first = LLONG_MAX;
	for ( DWORD i = 0; i < count; ++i ) {
		Timer *t = kept( handles[i] );
		if ( t != nullptr && t->end != NOT_SET && t->end - GO_OFF_LEAD < first ) first = t->end - GO_OFF_LEAD;
	}
	return first;
}

// The kept timers whose end has come go off: the real one set to at once.
void go_off( const HANDLE *handles, DWORD count, LONGLONG now )
{
	for ( DWORD i = 0; i < count; ++i ) {
		Timer *t = kept( handles[i] );
		if ( t == nullptr || t->end == NOT_SET || t->end - GO_OFF_LEAD > now ) continue;
		t->end = NOT_SET;
		LARGE_INTEGER at_once;
		at_once.QuadPart = -1;
		SetWaitableTimer( t->h, &at_once, 0, NULL, NULL, FALSE );
	}
}

// A wait on handles with a timeout: on the interrupt as any timed wait, ended at once by a
// kept timer's end.
template <typename Wait>
DWORD wait_on_handles( const HANDLE *handles, DWORD count, DWORD ms, Wait wait )
{
	LONGLONG now = now_units();
	LONGLONG limit = ms == INFINITE ? LLONG_MAX : ms == 0 ? now : step_after( now + (LONGLONG)ms * UNITS_PER_MS, period );
	for ( ;; ) {
		LONGLONG end = first_end( handles, count );
		if ( end == LLONG_MAX ) {
			if ( ms == 0 || ms == INFINITE ) return wait( ms );
			return model_wait_until( counter_at( limit ), wait );
		}
		LONGLONG until = end < limit ? end : limit;
		DWORD result = until <= now ? wait( 0 ) : model_wait_until( counter_at( until ), wait );
		if ( result != WAIT_TIMEOUT ) return result;
		now = now_units();
		if ( now >= end && count == 1 && !kept( handles[0] )->manual ) {
			// the one handle, a synchronization timer: its wait ends here, and resets it
			kept( handles[0] )->end = NOT_SET;
			return WAIT_OBJECT_0;
		}
		if ( now >= end ) {
			go_off( handles, count, now );
			result = wait( FIRED_WAIT_MS );
			if ( result != WAIT_TIMEOUT ) return result;
		}
		if ( now >= limit ) return WAIT_TIMEOUT;
	}
}

// A relative due time (negative, 100 ns units) moved on to the interrupt, or for a
// high-resolution timer to its step; an absolute one is left as it is.
LARGE_INTEGER due_moved( HANDLE h, const LARGE_INTEGER *due )
{
	LARGE_INTEGER moved = *due;
	if ( due->QuadPart >= 0 ) return moved;
	Timer *t = kept( h );
	LONGLONG now = now_units(), at = now - due->QuadPart;
	LONGLONG end = t != nullptr && t->high_res ? step_after( at, HIGH_RES_STEP ) + HIGH_RES_LATE : step_after( at, period );
	moved.QuadPart = -( end - now );
	return moved;
}

// A kept timer set once, by a relative due time with no APC, is reached here; any other
// setting is the real timer's, its relative due time moved on as above.
template <typename Set>
BOOL set_timer( HANDLE h, const LARGE_INTEGER *due, LONG repeat, PTIMERAPCROUTINE apc, Set set )
{
	Timer *t = kept( h );
	LARGE_INTEGER moved = due_moved( h, due );
	if ( t == nullptr || due->QuadPart >= 0 || repeat != 0 || apc != NULL ) {
		if ( t != nullptr ) t->end = NOT_SET;
		return set( &moved );
	}
	LARGE_INTEGER unset;
	unset.QuadPart = UNSET_DUE;
	BOOL ok = set( &unset );
	if ( ok ) t->end = now_units() - moved.QuadPart;
	return ok;
}

// A script's Sleep; once after HspTestPreempt, its thread is woken late, as a preempted
// thread is, on no interrupt.
VOID WINAPI sleep_fine( DWORD ms )
{
	fine_Sleep( ms );
	if ( preempted <= 0 ) return;
	LONGLONG end = now_units() + preempted;
	preempted = 0;
	model_wait_until( counter_at( end ), []( DWORD t ) { Sleep( t ); return (DWORD)WAIT_TIMEOUT; } );
}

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
	return wait_on_handles( &h, 1, ms, [=]( DWORD t ) { return WaitForSingleObject( h, t ); } );
}

DWORD WINAPI wait_one_ex_fine( HANDLE h, DWORD ms, BOOL alertable )
{
	return wait_on_handles( &h, 1, ms, [=]( DWORD t ) { return WaitForSingleObjectEx( h, t, alertable ); } );
}

DWORD WINAPI wait_many_fine( DWORD count, const HANDLE *handles, BOOL all, DWORD ms )
{
	return wait_on_handles( handles, count, ms, [=]( DWORD t ) { return WaitForMultipleObjects( count, handles, all, t ); } );
}

DWORD WINAPI wait_many_ex_fine( DWORD count, const HANDLE *handles, BOOL all, DWORD ms, BOOL alertable )
{
	return wait_on_handles( handles, count, ms, [=]( DWORD t ) { return WaitForMultipleObjectsEx( count, handles, all, t, alertable ); } );
}

DWORD WINAPI msg_wait_ex_fine( DWORD count, const HANDLE *handles, DWORD ms, DWORD mask, DWORD flags )
{
	return wait_on_handles( handles, count, ms, [=]( DWORD t ) { return MsgWaitForMultipleObjectsEx( count, handles, t, mask, flags ); } );
}

HANDLE WINAPI create_timer_a_fine( LPSECURITY_ATTRIBUTES attributes, BOOL manual, LPCSTR name )
{
	HANDLE h = CreateWaitableTimerA( attributes, manual, name );
	keep( h, manual, false );
	return h;
}

HANDLE WINAPI create_timer_w_fine( LPSECURITY_ATTRIBUTES attributes, BOOL manual, LPCWSTR name )
{
	HANDLE h = CreateWaitableTimerW( attributes, manual, name );
	keep( h, manual, false );
	return h;
}

HANDLE WINAPI create_timer_ex_fine( LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags, DWORD access )
{
	if ( high_res_refused && ( flags & CREATE_WAITABLE_TIMER_HIGH_RESOLUTION ) ) {
		SetLastError( ERROR_INVALID_PARAMETER );
		return NULL;
	}
	HANDLE h = CreateWaitableTimerExW( attributes, name, flags, access );
	keep( h, ( flags & CREATE_WAITABLE_TIMER_MANUAL_RESET ) != 0, ( flags & CREATE_WAITABLE_TIMER_HIGH_RESOLUTION ) != 0 );
	return h;
}

BOOL WINAPI set_timer_fine( HANDLE h, const LARGE_INTEGER *due, LONG repeat, PTIMERAPCROUTINE apc, LPVOID arg, BOOL resume )
{
	return set_timer( h, due, repeat, apc, [&]( const LARGE_INTEGER *at ) { return SetWaitableTimer( h, at, repeat, apc, arg, resume ); } );
}

BOOL WINAPI set_timer_ex_fine( HANDLE h, const LARGE_INTEGER *due, LONG repeat, PTIMERAPCROUTINE apc, LPVOID arg,
	PREASON_CONTEXT reason, ULONG delay )
{
	return set_timer( h, due, repeat, apc, [&]( const LARGE_INTEGER *at ) { return SetWaitableTimerEx( h, at, repeat, apc, arg, reason, delay ); } );
}

BOOL WINAPI cancel_timer_fine( HANDLE h )
{
	Timer *t = kept( h );
	if ( t != nullptr ) t->end = NOT_SET;
	return CancelWaitableTimer( h );
}

BOOL WINAPI close_handle_fine( HANDLE h )
{
	Timer *t = kept( h );
	if ( t != nullptr ) t->h = NULL;
	return CloseHandle( h );
}

ULONGLONG WINAPI tick_count64_fine()
{
	static MsClock clock = {};
	LONGLONG now = now_units();
	LONGLONG tick = now * TICKS_PER_SECOND / UNITS_PER_SECOND * UNITS_PER_SECOND / TICKS_PER_SECOND;
	return stepped( GetTickCount64(), tick, &clock );
}

// The test's own entries, which a script declares from any of those DLLs:
//   HspTestInterrupt(units): the interrupt period from now on, in 100 ns units (10000,
//     9994, 9766); 0 or less: the default, 1 ms;
//   HspTestHighResRefused(refused): non-zero, CreateWaitableTimerExW fails with the
//     high-resolution flag from now on, as on Windows 10 before 1803;
//   HspTestPreempt(us): the script's next Sleep wakes that many microseconds late.
int WINAPI test_interrupt( int units_given )
{
	period = units_given > 0 ? units_given : DEFAULT_PERIOD;
	origin = -1;
	now_units();
	return 0;
}

int WINAPI test_high_res_refused( int refused )
{
	high_res_refused = refused != 0;
	return 0;
}

int WINAPI test_preempt( int us )
{
	preempted = (LONGLONG)us * UNITS_PER_SECOND / 1000000;
	return 0;
}

const ModelReplacement replacements[] = {
	{ "kernel32.dll", "Sleep", as_proc( sleep_fine ) },
	{ "kernel32.dll", "SleepEx", as_proc( sleep_ex_fine ) },
	{ "kernel32.dll", "WaitForSingleObject", as_proc( wait_one_fine ) },
	{ "kernel32.dll", "WaitForSingleObjectEx", as_proc( wait_one_ex_fine ) },
	{ "kernel32.dll", "WaitForMultipleObjects", as_proc( wait_many_fine ) },
	{ "kernel32.dll", "WaitForMultipleObjectsEx", as_proc( wait_many_ex_fine ) },
	{ "kernel32.dll", "CreateWaitableTimerA", as_proc( create_timer_a_fine ) },
	{ "kernel32.dll", "CreateWaitableTimerW", as_proc( create_timer_w_fine ) },
	{ "kernel32.dll", "CreateWaitableTimerExW", as_proc( create_timer_ex_fine ) },
	{ "kernel32.dll", "CancelWaitableTimer", as_proc( cancel_timer_fine ) },
	{ "kernel32.dll", "SetWaitableTimer", as_proc( set_timer_fine ) },
	{ "kernel32.dll", "SetWaitableTimerEx", as_proc( set_timer_ex_fine ) },
	{ "kernel32.dll", "CloseHandle", as_proc( close_handle_fine ) },
	{ "kernel32.dll", "GetTickCount", as_proc( fine_GetTickCount ) },
	{ "kernel32.dll", "GetTickCount64", as_proc( tick_count64_fine ) },
	{ "user32.dll", "MsgWaitForMultipleObjects", as_proc( fine_MsgWaitForMultipleObjects ) },
	{ "user32.dll", "MsgWaitForMultipleObjectsEx", as_proc( msg_wait_ex_fine ) },
	{ "winmm.dll", "timeGetTime", as_proc( fine_timeGetTime ) },
};

}	// namespace

extern "C" {

VOID WINAPI fine_Sleep( DWORD ms )
{
	wait_on_interrupt( ms, []( DWORD t ) { Sleep( t ); return (DWORD)WAIT_TIMEOUT; } );
}

DWORD WINAPI fine_MsgWaitForMultipleObjects( DWORD count, const HANDLE *handles, BOOL all, DWORD ms, DWORD mask )
{
	return wait_on_handles( handles, count, ms, [=]( DWORD t ) { return MsgWaitForMultipleObjects( count, handles, all, t, mask ); } );
}

DWORD WINAPI fine_timeGetTime( void )
{
	static MsClock clock = {};
	return (DWORD)stepped( model_time_get_time64(), last_interrupt( now_units() ), &clock );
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
	if ( strcmp( name, "HspTestHighResRefused" ) == 0 ) return as_proc( test_high_res_refused );
	if ( strcmp( name, "HspTestPreempt" ) == 0 ) return as_proc( test_preempt );
	FARPROC replaced = model_lookup( module, name, found, replacements, sizeof replacements / sizeof replacements[0] );
	if ( replaced != found || found == NULL ) return replaced;
	return found;
}

}	// extern "C"
