// plugin_relay.cpp - carries the HSP runtime's errors across a plug-in's frames in our
// 32-bit MinGW test build (hooked into hsp3extlib.cpp by windows-plugin-error-relay.patch).
// i686 g++ unwinds exceptions with DWARF tables, which a DLL without a C runtime has none
// of, so a throw cannot pass a plug-in's frames as MSVC's x86 exceptions (the official
// runtime's) do: it would end the program in std::terminate.
//
// So every call into a plug-in goes through a call site that sets a jump point, and every
// host entry a plug-in calls catches what the runtime raises in it and jumps back to that
// site, over the plug-in's frames only; the site then raises the same exception from the
// runtime's own frame. The plug-in's call leaves at its first error, as on the official
// runtime. x86-64 builds never use this: there the throw passes the DLL's .pdata for real.

#include <windows.h>

#include <stdio.h>

#include <exception>
#include <type_traits>
#include <utility>

#include "hsp3struct.h"

int __cdecl call_extfunc( void *proc, int *prm, int prms );	// hsp3extlib.cpp's

namespace {

struct CallSite {
	void *jump[5];				// __builtin_setjmp's buffer
	CallSite *outer;
	bool outer_in_plugin;
	std::exception_ptr raised;
};

CallSite *innermost = nullptr;	// the innermost call into a plug-in still running
bool in_plugin = false;			// plug-in code, not the runtime's, is on top of the stack
HSPEXINFO *entries = nullptr;	// the table of host entries plug-ins call through
HSPEXINFO real;					// what each entry of it pointed at before it was wrapped

void wrap_entries();

// Calls into a plug-in. Not inlined anywhere: a function with a jump point never is.
template <typename Call>
auto call_plugin( Call &&call ) -> decltype( call() )
{
	CallSite site;
	site.outer = innermost;
	site.outer_in_plugin = in_plugin;
	if ( __builtin_setjmp( site.jump ) ) {
		// A host entry caught an error for us: raise it here, in the runtime's frame.
		innermost = site.outer;
		in_plugin = site.outer_in_plugin;
		std::exception_ptr raised = std::move( site.raised );
		std::rethrow_exception( raised );
	}
	wrap_entries();				// the runtime may have set entries since the last call
	innermost = &site;
	in_plugin = true;
	if constexpr ( std::is_void_v<decltype( call() )> ) {
		call();
		innermost = site.outer;
		in_plugin = site.outer_in_plugin;
	} else {
		auto result = call();
		innermost = site.outer;
		in_plugin = site.outer_in_plugin;
		return result;
	}
}

[[noreturn]] void jump_back( CallSite *site )
{
	__builtin_longjmp( site->jump, 1 );
}

// One wrapper per entry of HSPEXINFO. Called by the runtime itself (some of its own code
// goes through the same table) it simply forwards.
template <typename Entry> struct Relay;
template <typename R, typename... A> struct Relay<R (*)( A... )> {
	template <R ( *HSPEXINFO::*slot )( A... )>
	static R entry( A... args )
	{
		if ( !in_plugin ) return ( real.*slot )( args... );
		CallSite *const site = innermost;
		in_plugin = false;
		try {
			if constexpr ( std::is_void_v<R> ) {
				( real.*slot )( args... );
				in_plugin = true;
				return;
			} else {
				R result = ( real.*slot )( args... );
				in_plugin = true;
				return result;
			}
		}
		catch ( ... ) {
			site->raised = std::current_exception();
		}
		// Out of the handler first, so the caught exception is properly released.
		jump_back( site );
	}
};

template <auto slot>
void wrap_entry()
{
	using Entry = std::remove_reference_t<decltype( entries->*slot )>;
	Entry const wrapper = &Relay<Entry>::template entry<slot>;
	Entry const current = entries->*slot;
	if ( current == wrapper ) return;
	real.*slot = current;
	if ( current != nullptr ) entries->*slot = wrapper;
}

void wrap_entries()
{
	if ( entries == nullptr ) return;
#define RELAY_WRAP( name ) wrap_entry<&HSPEXINFO::name>();
	RELAY_WRAP( HspFunc_prm_getv ) RELAY_WRAP( HspFunc_prm_geti ) RELAY_WRAP( HspFunc_prm_getdi )
	RELAY_WRAP( HspFunc_prm_gets ) RELAY_WRAP( HspFunc_prm_getds ) RELAY_WRAP( HspFunc_val_realloc )
	RELAY_WRAP( HspFunc_fread ) RELAY_WRAP( HspFunc_fsize ) RELAY_WRAP( HspFunc_getbmscr )
	RELAY_WRAP( HspFunc_getobj ) RELAY_WRAP( HspFunc_setobj ) RELAY_WRAP( HspFunc_addobj )
	RELAY_WRAP( HspFunc_puterror ) RELAY_WRAP( HspFunc_getproc ) RELAY_WRAP( HspFunc_seekproc )
	RELAY_WRAP( HspFunc_prm_next ) RELAY_WRAP( HspFunc_prm_get ) RELAY_WRAP( HspFunc_prm_getd )
	RELAY_WRAP( HspFunc_prm_getdd ) RELAY_WRAP( HspFunc_prm_getlb ) RELAY_WRAP( HspFunc_prm_getpval )
	RELAY_WRAP( HspFunc_prm_getva ) RELAY_WRAP( HspFunc_prm_setva ) RELAY_WRAP( HspFunc_malloc )
	RELAY_WRAP( HspFunc_free ) RELAY_WRAP( HspFunc_expand ) RELAY_WRAP( HspFunc_addirq )
	RELAY_WRAP( HspFunc_hspevent ) RELAY_WRAP( HspFunc_registvar ) RELAY_WRAP( HspFunc_setpc )
	RELAY_WRAP( HspFunc_call ) RELAY_WRAP( HspFunc_mref ) RELAY_WRAP( HspFunc_dim )
	RELAY_WRAP( HspFunc_redim ) RELAY_WRAP( HspFunc_array ) RELAY_WRAP( HspFunc_varname )
	RELAY_WRAP( HspFunc_seekvar ) RELAY_WRAP( HspFunc_prm_getns ) RELAY_WRAP( HspFunc_prm_getnds )
#undef RELAY_WRAP
}

// The plug-in's own handlers, by type id; the runtime calls a type's handler with no
// word of which type it is, hence one set of thunks per id.
constexpr int kTypes = 64;
HSP3TYPEINFO handlers[kTypes];

template <int T> struct TypeThunks {
	static int cmd( int cmd ) { return call_plugin( [&] { return handlers[T].cmdfunc( cmd ); } ); }
	static void *ref( int *type_res, int arg ) { return call_plugin( [&] { return handlers[T].reffunc( type_res, arg ); } ); }
	static int term( int option ) { return call_plugin( [&] { return handlers[T].termfunc( option ); } ); }
	static int msg( int a, int b, int c ) { return call_plugin( [&] { return handlers[T].msgfunc( a, b, c ); } ); }
	static int event( int event, int a, int b, void *p ) { return call_plugin( [&] { return handlers[T].eventfunc( event, a, b, p ); } ); }
};

template <int... T>
void wrap_handlers( HSP3TYPEINFO *info, std::integer_sequence<int, T...> )
{
	static HSP3_CMDFUNC const cmd[] = { &TypeThunks<T>::cmd... };
	static HSP3_REFFUNC const ref[] = { &TypeThunks<T>::ref... };
	static HSP3_TERMFUNC const term[] = { &TypeThunks<T>::term... };
	static HSP3_MSGFUNC const msg[] = { &TypeThunks<T>::msg... };
	static HSP3_EVENTFUNC const event[] = { &TypeThunks<T>::event... };
	int const id = info->type;
	handlers[id] = *info;
	if ( info->cmdfunc ) info->cmdfunc = cmd[id];
	if ( info->reffunc ) info->reffunc = ref[id];
	if ( info->termfunc ) info->termfunc = term[id];
	if ( info->msgfunc ) info->msgfunc = msg[id];
	if ( info->eventfunc ) info->eventfunc = event[id];
}

}	// namespace

// The registration call (#regcmd's init function), then the handlers it set.
void relay_plugin_init( void *init, HSP3TYPEINFO *info )
{
	typedef void ( CALLBACK *Init )( HSP3TYPEINFO * );
	entries = info->hspexinfo;
	call_plugin( [&] { reinterpret_cast<Init>( init )( info ); } );
	if ( info->type < 0 || info->type >= kTypes ) {
		// Never with a real script: it would take some fifty plug-ins.
		fprintf( stderr, "plugin_relay: type %d left unwrapped: its errors cannot be relayed\n", info->type );
		return;
	}
	wrap_handlers( info, std::make_integer_sequence<int, kTypes>() );
}

// A DLL function called through #uselib/#func (it may be handed the entry table too).
int relay_call_extfunc( void *proc, int *prm, int prms )
{
	return call_plugin( [&] { return call_extfunc( proc, prm, prms ); } );
}
