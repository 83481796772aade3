/* vsync_model.c - preloaded into a Linux GUI runtime (HSP3Dish, HGIMG4) when HSP_TEST_VSYNC
   names a display's refresh rate in Hz (60, 59.94, 144, ...): SDL_GL_SwapWindow then returns
   on the next refresh of that display, as a swap with vsync does on a desktop whose GL has
   the default swap interval of 1, which Xvfb's has not. The refreshes fall on whole
   multiples of the period of CLOCK_MONOTONIC; the swap sleeps until the next, it never
   spins. Without the variable the swap is the real one alone. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <time.h>

enum { kNanosPerSecond = 1000000000 };

typedef void (*SwapWindow)( void *window );

static SwapWindow real_swap;
static int64_t period_ns = -1;	/* -1: not read yet; 0: no model */

static int64_t now_ns( void )
{
	struct timespec t;
	clock_gettime( CLOCK_MONOTONIC, &t );
	return (int64_t)t.tv_sec * kNanosPerSecond + t.tv_nsec;
}

static void read_setting( void )
{
	const char *hz = getenv( "HSP_TEST_VSYNC" );
	double rate = hz != NULL ? strtod( hz, NULL ) : 0.0;
	period_ns = rate > 0.0 ? (int64_t)( kNanosPerSecond / rate + 0.5 ) : 0;
}

void SDL_GL_SwapWindow( void *window )
{
	if ( real_swap == NULL ) real_swap = (SwapWindow)dlsym( RTLD_NEXT, "SDL_GL_SwapWindow" );
	if ( period_ns < 0 ) read_setting();
	real_swap( window );
	if ( period_ns == 0 ) return;
	int64_t const next = ( now_ns() / period_ns + 1 ) * period_ns;
	struct timespec const at = { (time_t)( next / kNanosPerSecond ), (long)( next % kNanosPerSecond ) };
	while ( clock_nanosleep( CLOCK_MONOTONIC, TIMER_ABSTIME, &at, NULL ) == EINTR ) {
	}
}
