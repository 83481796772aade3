// vsync_model.cpp - win32-hgimg4's swap on a modelled display, called by gameplay's
// Platform::swapBuffers in our test build (windows-gp-vsync-model.patch). HGIMG4 asks for
// vsync (wglSwapIntervalEXT(1)), which Wine on Xvfb does not give: with HSP_TEST_VSYNC=HZ
// SwapBuffers returns on the next refresh of a display of HZ, the refreshes falling on
// whole multiples of the period on the performance counter. It sleeps until then with
// ntdll's NtDelayExecution, in 100 ns units, and never spins; without the variable it is
// the real SwapBuffers alone.

#include <windows.h>

#include <stdlib.h>

namespace {

constexpr LONGLONG kHundredNanosPerSecond = 10000000;

typedef LONG( NTAPI *DelayExecution )( BOOLEAN alertable, const LARGE_INTEGER *interval );

double period_counts = -1.0;	// -1: not read yet; 0: no model
LARGE_INTEGER frequency;
DelayExecution delay = nullptr;

void read_setting()
{
	const char *hz = getenv( "HSP_TEST_VSYNC" );
	double const rate = hz != nullptr ? strtod( hz, nullptr ) : 0.0;
	period_counts = 0.0;
	if ( rate <= 0.0 || !QueryPerformanceFrequency( &frequency ) ) return;
	delay = reinterpret_cast<DelayExecution>(
		reinterpret_cast<void *>( GetProcAddress( GetModuleHandleA( "ntdll.dll" ), "NtDelayExecution" ) ) );
	if ( delay != nullptr ) period_counts = static_cast<double>( frequency.QuadPart ) / rate;
}

}	// namespace

extern "C" BOOL WINAPI vsync_model_SwapBuffers( HDC dc )
{
	if ( period_counts < 0.0 ) read_setting();
	BOOL const swapped = SwapBuffers( dc );
	if ( period_counts == 0.0 ) return swapped;
	LARGE_INTEGER now;
	QueryPerformanceCounter( &now );
	double const refreshes = static_cast<double>( now.QuadPart ) / period_counts;
	double const next = ( static_cast<double>( static_cast<LONGLONG>( refreshes ) ) + 1.0 ) * period_counts;
	// A negative interval is relative, in 100 ns units.
	LARGE_INTEGER wait;
	wait.QuadPart = -static_cast<LONGLONG>(
		( next - static_cast<double>( now.QuadPart ) ) * kHundredNanosPerSecond / static_cast<double>( frequency.QuadPart ) + 0.5 );
	if ( wait.QuadPart < 0 ) delay( FALSE, &wait );
	return swapped;
}
