/* desktop_run.c - starts a Windows program on a desktop of its own, waits for it and exits
   with its exit status. Under Wine each desktop has its own explorer, which draws with the
   display of the process that opened the desktop: so a GUI test run shows in its own Xvfb
   even while console runs (no display at all) share the Wine prefix and its default desktop.
   The program is in a job that ends with this process, so stopping this one stops it too.
   Usage: desktop-run.exe DESKTOP PROGRAM [ARGS...]   (the rest of the line goes to PROGRAM) */

#include <windows.h>
#include <stdio.h>

/* The command line after its first N arguments, quoting kept (the rules of CommandLineToArgvW
   for where an argument ends: whitespace outside double quotes). */
static WCHAR *skip_arguments( WCHAR *line, int n )
{
	while ( n-- > 0 ) {
		BOOL quoted = FALSE;
		while ( *line == L' ' || *line == L'\t' ) line++;
		while ( *line && ( quoted || ( *line != L' ' && *line != L'\t' ) ) ) {
			if ( *line == L'\\' && line[1] == L'"' ) line++;
			else if ( *line == L'"' ) quoted = !quoted;
			line++;
		}
	}
	while ( *line == L' ' || *line == L'\t' ) line++;
	return line;
}

int main( void )
{
	int argc;
	WCHAR **argv = CommandLineToArgvW( GetCommandLineW(), &argc );
	if ( argv == NULL || argc < 3 ) {
		fprintf( stderr, "usage: desktop-run.exe DESKTOP PROGRAM [ARGS...]\n" );
		return 2;
	}
	HDESK desktop = CreateDesktopW( argv[1], NULL, NULL, 0, GENERIC_ALL, NULL );
	if ( desktop == NULL ) {
		fprintf( stderr, "desktop-run: no desktop (error %lu)\n", GetLastError() );
		return 2;
	}

	HANDLE job = CreateJobObjectW( NULL, NULL );
	JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
	ZeroMemory( &limits, sizeof limits );
	limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
	if ( job == NULL || !SetInformationJobObject( job, JobObjectExtendedLimitInformation, &limits, sizeof limits ) ) {
		fprintf( stderr, "desktop-run: no job object (error %lu)\n", GetLastError() );
		return 2;
	}

	STARTUPINFOW si;
	PROCESS_INFORMATION pi;
	ZeroMemory( &si, sizeof si );
	si.cb = sizeof si;
	si.lpDesktop = argv[1];
	WCHAR *child = skip_arguments( GetCommandLineW(), 2 );
	if ( !CreateProcessW( NULL, child, NULL, NULL, TRUE, CREATE_SUSPENDED, NULL, NULL, &si, &pi ) ) {
		fprintf( stderr, "desktop-run: the program did not start (error %lu)\n", GetLastError() );
		return 2;
	}
	if ( !AssignProcessToJobObject( job, pi.hProcess ) ) {
		fprintf( stderr, "desktop-run: the program is in no job (error %lu)\n", GetLastError() );
		TerminateProcess( pi.hProcess, 2 );
		return 2;
	}
	ResumeThread( pi.hThread );
	WaitForSingleObject( pi.hProcess, INFINITE );
	DWORD status = 1;
	GetExitCodeProcess( pi.hProcess, &status );
	return (int)status;
}
