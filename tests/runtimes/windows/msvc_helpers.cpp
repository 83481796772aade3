// msvc_helpers.cpp - the seven helpers of Microsoft's compiler that the DirectX 8 SDK's
// d3dx8.lib (built by Visual C++, linked by HSP3Dish for Windows) calls and msvcrt.dll does
// not export, for our MinGW i686 build of hsp3dish.exe: operator new and delete, the
// array construction and destruction loops, the stack probe, the 64-bit shift and the
// thread's exception-list offset. Each does what Visual C++'s own does.

#include <cstddef>
#include <new>

namespace {

using Structor = void( __attribute__( ( thiscall ) ) * )( void * );

}	// namespace

// The names are quoted for the assembler, which takes ? and @ only so.
// operator new(size_t) and operator delete(void *): Visual C++ 6's new gave null on
// failure, which is what the library checks for.
extern "C" void *msvc_new( std::size_t size ) __asm__( "\"??2@YAPAXI@Z\"" );
extern "C" void msvc_delete( void *p ) __asm__( "\"??3@YAXPAX@Z\"" );

void *msvc_new( std::size_t size )
{
	return ::operator new( size, std::nothrow );
}

void msvc_delete( void *p )
{
	::operator delete( p );
}

// The "eh vector constructor iterator" and "eh vector destructor iterator" (__stdcall):
// construct count objects of size bytes in order, destroy them in reverse order.
extern "C" void __attribute__( ( stdcall ) ) msvc_construct_array( void *first, unsigned size, int count,
	Structor construct, Structor destroy ) __asm__( "\"??_L@YGXPAXIHP6EX0@Z1@Z\"" );
extern "C" void __attribute__( ( stdcall ) ) msvc_destroy_array( void *first, unsigned size, int count,
	Structor destroy ) __asm__( "\"??_M@YGXPAXIHP6EX0@Z@Z\"" );

void __attribute__( ( stdcall ) ) msvc_construct_array( void *first, unsigned size, int count,
	Structor construct, Structor )
{
	char *at = static_cast<char *>( first );
	for ( int i = 0; i < count; ++i ) construct( at + i * size );
}

void __attribute__( ( stdcall ) ) msvc_destroy_array( void *first, unsigned size, int count, Structor destroy )
{
	char *at = static_cast<char *>( first );
	for ( int i = count - 1; i >= 0; --i ) destroy( at + i * size );
}

// _alloca_probe (eax bytes taken from the stack, each page touched in turn) is libgcc's
// ___chkstk under another name; _aullshr shifts edx:eax right by cl, unsigned; and
// _except_list is the offset of the exception list in the thread block (fs:0).
__asm__(
	".text\n"
	".globl __alloca_probe\n"
	"__alloca_probe:\n"
	"	jmp ___chkstk\n"
	".globl __aullshr\n"
	"__aullshr:\n"
	"	cmpb $64, %cl\n"
	"	jae 2f\n"
	"	cmpb $32, %cl\n"
	"	jae 1f\n"
	"	shrdl %cl, %edx, %eax\n"
	"	shrl %cl, %edx\n"
	"	ret\n"
	"1:	movl %edx, %eax\n"
	"	xorl %edx, %edx\n"
	"	andb $31, %cl\n"
	"	shrl %cl, %eax\n"
	"	ret\n"
	"2:	xorl %eax, %eax\n"
	"	xorl %edx, %edx\n"
	"	ret\n"
	".globl __except_list\n"
	".set __except_list, 0\n" );
