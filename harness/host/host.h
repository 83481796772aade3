// The stand-in HSP 3 host: what its parts share. It lays out the host's two records as
// raw, sentinel-filled bytes for this build's pointer size, provides the four host
// entries and a scripted code stream, and calls the shipped library as a runtime does.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "harness/record_layout.h"
#include "harness/script_variable.h"

typedef std::pair<int32_t, int32_t> Element;  // a code element: type number, value
typedef std::vector<Element> Elements;

// records.cpp: the records, the host entries and the code stream.
extern uint8_t registration[recordLayout.registrationBytes];
extern ScriptVariable argumentVariable;  // the statement's argument
extern size_t codeCursor;                // elements consumed by hostNextCode
extern std::string hostCalls;            // host entries used during one call into the plug-in
extern bool errorsReturn;                // false: the error entry leaves the plug-in's frames
// How hostCalls notes an error raised or the host's own: "error N".
inline std::string errorNote(int32_t error) { return "error " + std::to_string(error); }
void layOutRecords();
// Bytes that changed since the last report; registering allows the handler slots.
std::string sentinelReport(bool registering);
void presentElements(const Elements& stream);

// One call into the plug-in: 'returned' is false when an error left its frames.
struct PluginCall {
    bool returned;
    intptr_t result;    // an int32_t result sits in the low 32 bits
    std::string fault;  // the calling convention broken, empty when it held
};
struct HandlerCall {
    bool returned;
    int32_t result;  // statement: its result; value: the cell's contents
    int32_t type;
    const void* cell;
    std::string fault;
};
HandlerCall callStatement(int32_t code, const Elements& stream);
HandlerCall callValue(int32_t code, const Elements& stream);
PluginCall callRegister();
PluginCall callTerminate();

// The platform's side (plugin_windows.cpp, plugin_linux.cpp).
// What the callee takes and returns, for the targets that call through exact prototypes.
enum CallShape { noArguments, onePointer, registrationRecord, oneCode, typeAndCode, fourWords };
extern const char* chronolapPath;
bool loadChronolap();     // also binds the exports the host uses
void unloadChronolap();
bool loadChronotick();    // false where Chronotick does not ship
// An export by its plain name and argument bytes: "_name@N" on Windows, "name" on Linux.
const void* chronolapExport(const char* name, int argumentBytes);
const void* chronotickExport(const char* name);
PluginCall callPlugin(const void* fn, CallShape shape, std::initializer_list<uintptr_t> args, int calleeRemoves);
[[noreturn]] void leavePlugin();  // the runtime's non-returning error entry
// The counter moves one second per read and every clock call is logged; false (with
// the reason) when the library's clock imports cannot be scripted.
bool scriptClocks(std::string* error);
// On Windows, also the 1 ms request's answers: timeGetDevCaps' result and minimum,
// timeBeginPeriod's and timeEndPeriod's results. Not where they cannot fail (Linux).
bool timerScriptable();
bool scriptTimer(uint32_t devCapsResult, uint32_t periodMin, uint32_t beginResult, uint32_t endResult);
void realClocks();
std::string& clockCalls();
size_t privateBytes();  // committed private memory on Windows, private writable mappings on Linux
void sleepMilliseconds(int ms);

// script.cpp, sweep.cpp, soak.cpp
int runScript(const char* file);
int checkCases(const char* file);
int sweep(uint32_t seed);
int soak(long total);
