// Script lines: register, terminate, errors return|jump, statement|function|bare CODE
// [ELEMENTS: ( ) var T:V], init/take/peek (the lap exports), var N, sleep MS.
// A stand-in HSP 3 host for Chronolap.dll, run under Wine. It lays out both host records
// as raw bytes at the host's offsets (not through the plug-in's declarations), provides
// the four host entries and a scripted code stream, and prints what it sees.
//   hsp3_host [--dll PATH] SCRIPT   runs a script and prints its transcript
//   hsp3_host --check CASES   runs each case on a freshly loaded DLL, compares transcripts
//   hsp3_host --soak N        N calls over every export and handler code, invariants checked
//   hsp3_host --sweep SEED    every code from -4096 to 8191 and random ones, random streams
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "tests/win32/import_patch.h"

// Drives the plug-in through its entry points and records what it does to its host. Elements are
// presented, callPlugin enters the DLL through callCounted, which reports the argument bytes
// popped, and the host entries log themselves in calls while they move the cursor. sentinelReport
// then compares both records with saved copies. This state is global, so one call is observed at a
// time. Scripts and cases work on transcript text, the sweep scripts the clocks to get exact
// expectations, and the soak uses the real clocks.
extern "C" int32_t callCounted(const void* fn, const uint32_t* args, int32_t n, int32_t* popped);

namespace {

// The host's record layouts, as byte offsets.
const int registrationSize = 64, serviceSize = 160;
// These offsets are for 32-bit pointers, which is why the three handler slots lie four bytes apart
// at 12, 16 and 20.
const int offServiceRecord = 8, offStatement = 12, offValue = 16, offTerminate = 20;
const int offNextCodeType = 24, offNextCodeValue = 28, offGetVarStorage = 40, offRaiseError = 96, offNextCode = 108;

uint8_t registration[registrationSize];
uint8_t service[serviceSize];
// What the records should contain. layOutRecords takes these copies, and sentinelReport(true)
// later adopts the handler slots that registration wrote.
uint8_t registrationExpected[registrationSize];
uint8_t serviceExpected[serviceSize];

// The service record holds the addresses of these variables, so a new element is shown by changing
// them in place.
int32_t codeType, codeValue, variable;
std::vector<std::pair<int32_t, int32_t>> elements;
// Counts the steps taken, even past the end of elements, so it also tells how often the plug-in
// advanced.
size_t cursor;
std::string calls;       // host entries called during one call into the plug-in
// True lets hostRaiseError return, so the plug-in carries on after an error; false makes the error
// abandon the call.
bool errorsReturn = true;
// The five words that __builtin_setjmp needs. There is one buffer, so calls through callPlugin
// must not nest.
void* jumpBuffer[5];

HMODULE dll;
const char* dllPath = "Chronolap.dll";
const void* entryInit;
const void* entryTake;
const void* entryPeek;
const void* entryCmdInit;

void note(const std::string& s) {
    if (!calls.empty()) calls += ' ';
    calls += s;
}

// Past the last element both values read -1, so streams need no end marker and an empty one shows
// -1 at once.
void showElement() {
    codeType = cursor < elements.size() ? elements[cursor].first : -1;
    codeValue = cursor < elements.size() ? elements[cursor].second : -1;
}

int32_t* __cdecl hostGetVarStorage() {
    note("storage");
    return &variable;
}

void __cdecl hostRaiseError(int32_t error) {
    // Noted before the jump, so the transcript lists the error whichever way it leaves.
    note("error " + std::to_string(error));
    if (!errorsReturn) __builtin_longjmp(jumpBuffer, 1);  // as the runtime's exception leaves the plug-in
}

void __cdecl hostNextCode() {
    note("next");
    ++cursor;
    showElement();
}

// Stores an address as four bytes, which holds a whole pointer in a 32-bit build. memcpy avoids
// any demand on the alignment of the byte array.
void put32(uint8_t* record, int offset, const void* value) {
    const uint32_t v = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
    memcpy(record + offset, &v, 4);
}

const void* get32(const uint8_t* record, int offset) {
    uint32_t v;
    memcpy(&v, record + offset, 4);
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(v));
}

// Fills each record with a pattern in which neighbouring bytes differ (0xA5, 0xA4, 0xA7 and so
// on), then puts the real fields over it. The copies are taken last, so they include those fields.
// The handler slots hold pattern bytes until registration.
void layOutRecords() {
    for (int i = 0; i < registrationSize; ++i) registration[i] = static_cast<uint8_t>(0xA5 ^ i);
    for (int i = 0; i < serviceSize; ++i) service[i] = static_cast<uint8_t>(0x5A ^ i);
    put32(registration, offServiceRecord, service);
    put32(service, offNextCodeType, &codeType);
    put32(service, offNextCodeValue, &codeValue);
    put32(service, offGetVarStorage, reinterpret_cast<const void*>(hostGetVarStorage));
    put32(service, offRaiseError, reinterpret_cast<const void*>(hostRaiseError));
    put32(service, offNextCode, reinterpret_cast<const void*>(hostNextCode));
    memcpy(registrationExpected, registration, registrationSize);
    memcpy(serviceExpected, service, serviceSize);
}

// Registration may write bytes 12 to 23 of its record; nothing else may change, ever.
std::string sentinelReport(bool registering) {
    std::string out;
    for (int i = 0; i < registrationSize; ++i) {
        if (registering && i >= offStatement && i < offTerminate + 4) continue;
        if (registration[i] != registrationExpected[i]) out += " reg+" + std::to_string(i);
    }
    for (int i = 0; i < serviceSize; ++i)
        if (service[i] != serviceExpected[i]) out += " svc+" + std::to_string(i);
    // Adopts the 12 bytes of the handler slots as expected. From then on a check with registering
    // false also notices a handler pointer that changes.
    if (registering) memcpy(registrationExpected + offStatement, registration + offStatement, 12);
    return out.empty() ? "" : " | SENTINEL changed" + out;
}

// One call into the plug-in with the host's error handling around it; false when an
// error left the plug-in's frames.
__attribute__((noinline)) bool callPlugin(const void* fn, const uint32_t* args, int n, int expectedPop,
                                          int32_t* result, std::string* stackNote) {
    // Gives 0 when the buffer is set up and nonzero when hostRaiseError jumps back here. In that
    // second case result and stackNote keep what the caller put in them, because the call never
    // finished.
    if (__builtin_setjmp(jumpBuffer)) return false;
    int32_t popped = -1;
    *result = callCounted(fn, args, n, &popped);
    // Counted in bytes: an export marked @4 must pop 4, while the cdecl handlers pop nothing and
    // leave the arguments to the caller.
    if (popped != expectedPop)
        *stackNote = " | STACK popped " + std::to_string(popped) + " expected " + std::to_string(expectedPop);
    return true;
}

// Base 0 accepts decimal, hexadecimal and octal, so "0x20" is 32 and "010" is 8. Empty text and
// trailing characters are refused. Wider values keep their low 32 bits: "0xFFFFFFFF" becomes -1.
bool parseInt(const char* s, int32_t* out) {
    char* end = nullptr;
    const long long v = strtoll(s, &end, 0);
    if (!*s || *end) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// Turns one script word into a type and value pair: "4:7" gives {4, 7}, and "var" is short for
// "1:0". On failure the output may already hold the type, so callers must not use it.
bool parseElement(const char* s, std::pair<int32_t, int32_t>* out) {
    if (!strcmp(s, "(")) *out = {0, 40};
    else if (!strcmp(s, ")")) *out = {0, 41};
    else if (!strcmp(s, "var")) *out = {1, 0};
    else {
        std::string t(s);
        const size_t colon = t.find(':');
        if (colon == std::string::npos) return false;
        if (!parseInt(t.substr(0, colon).c_str(), &out->first) || !parseInt(t.substr(colon + 1).c_str(), &out->second))
            return false;
    }
    return true;
}

// Splits at spaces, tabs and carriage returns; runs of them yield no empty words.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// Loads the DLL and puts the host back to its starting state: fresh records, a zero variable and
// errors that return. It does not register the plug-in; that remains a separate step for the
// caller.
bool loadPlugin() {
    dll = LoadLibraryA(dllPath);
    if (!dll) return false;
    entryCmdInit = reinterpret_cast<const void*>(GetProcAddress(dll, "_hsp3cmdinit@4"));
    entryInit = reinterpret_cast<const void*>(GetProcAddress(dll, "_initHRPCounter@0"));
    entryTake = reinterpret_cast<const void*>(GetProcAddress(dll, "_aqueryHRPmicrosec_cfunc@0"));
    entryPeek = reinterpret_cast<const void*>(GetProcAddress(dll, "_aqueryHRPmicrosec_n_cfunc@0"));
    layOutRecords();
    variable = 0;
    errorsReturn = true;
    return entryCmdInit && entryInit && entryTake && entryPeek;
}

// Calls one handler with the given code elements after its keyword; 'calls' then lists
// the host entries it used.
struct HandlerCall {
    // False when an error jumped out of the handler; the result fields then keep their initial
    // values.
    bool returned;
    int32_t result;   // statement: its result; value: the cell's contents
    int32_t type;
    const void* cell;
    std::string stack;
};

// Puts the cursor on the first of 'stream' and clears the record of host-entry calls.
void presentElements(const std::vector<std::pair<int32_t, int32_t>>& stream) {
    elements = stream;
    cursor = 0;
    showElement();
    calls.clear();
}

HandlerCall callStatement(int32_t code, const std::vector<std::pair<int32_t, int32_t>>& stream) {
    presentElements(stream);
    HandlerCall h{};
    const uint32_t arg = static_cast<uint32_t>(code);
    // Reads the handler from the record at the time of the call, as a host would, so registration
    // must have run before.
    h.returned = callPlugin(get32(registration, offStatement), &arg, 1, 0, &h.result, &h.stack);
    return h;
}

HandlerCall callValue(int32_t code, const std::vector<std::pair<int32_t, int32_t>>& stream) {
    presentElements(stream);
    HandlerCall h{};
    // Starts at -1, so a handler that leaves the type unset shows up in the result.
    h.type = -1;
    const uint32_t args[2] = {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&h.type)), static_cast<uint32_t>(code)};
    int32_t pointer = 0;
    h.returned = callPlugin(get32(registration, offValue), args, 2, 0, &pointer, &h.stack);
    // The handler returns an address in a 32-bit result. Going through uint32_t keeps a high
    // address from being sign-extended.
    h.cell = reinterpret_cast<const void*>(static_cast<uintptr_t>(static_cast<uint32_t>(pointer)));
    // Copies the contents at once, because a later call may write the same cell. A null address or
    // an abandoned call leaves the result at 0.
    if (h.returned && h.cell) h.result = *static_cast<const int32_t*>(h.cell);
    return h;
}

// Runs one script line; returns its transcript line ("" for blank and comment lines).
std::string runLine(const std::string& line) {
    const std::vector<std::string> w = words(line);
    if (w.empty() || w[0][0] == '#') return "";
    const std::string& action = w[0];
    // Cleared for each line, so the bracketed list in a transcript line covers that line's calls
    // alone.
    calls.clear();
    std::string stack;
    int32_t result = 0;
    if (action == "errors" && w.size() == 2 && (w[1] == "return" || w[1] == "jump")) {
        errorsReturn = w[1] == "return";
        return "errors " + w[1];
    }
    if (action == "var" && w.size() == 2 && parseInt(w[1].c_str(), &result)) {
        variable = result;
        return "var " + w[1];
    }
    if (action == "sleep" && w.size() == 2) {
        Sleep(static_cast<DWORD>(atoi(w[1].c_str())));
        return "sleep " + w[1];
    }
    if ((action == "init" || action == "take" || action == "peek") && w.size() == 1) {
        const void* fn = action == "init" ? entryInit : action == "take" ? entryTake : entryPeek;
        callPlugin(fn, nullptr, 0, 0, &result, &stack);
        return action + ": result " + std::to_string(result) + stack;
    }
    if (action == "register" && w.size() == 1) {
        // Registration is an @4 export, so it must remove four bytes. Its line has to come before
        // any terminate, statement, function or bare line, because those take their handlers from
        // the record.
        const uint32_t arg = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(registration));
        const bool returned = callPlugin(entryCmdInit, &arg, 1, 4, &result, &stack);
        const bool installed = get32(registration, offStatement) && get32(registration, offValue) &&
                               get32(registration, offTerminate);
        return "register: calls [" + calls + "]" + (returned ? "" : " | left by error") +
               (installed ? " | handlers installed" : " | HANDLERS MISSING") + stack + sentinelReport(true);
    }
    if (action == "terminate" && w.size() == 1) {
        const bool returned = callPlugin(get32(registration, offTerminate), nullptr, 0, 0, &result, &stack);
        return "terminate: calls [" + calls + "]" + (returned ? " | result " + std::to_string(result) : " | left by error") +
               stack + sentinelReport(false);
    }
    int32_t code;
    if ((action == "statement" || action == "function" || action == "bare") && w.size() >= 2 &&
        parseInt(w[1].c_str(), &code)) {
        std::vector<std::pair<int32_t, int32_t>> stream;
        for (size_t i = 2; i < w.size(); ++i) {
            std::pair<int32_t, int32_t> e;
            // A bad element ends the line before the plug-in is called.
            if (!parseElement(w[i].c_str(), &e)) return "BAD ELEMENT " + w[i];
            stream.push_back(e);
        }
        const bool isStatement = action == "statement";
        const HandlerCall h = isStatement ? callStatement(code, stream) : callValue(code, stream);
        // For "function 0x120 ( )" the line reads "function 0x120: calls [next next] | type 4 |
        // value N | cursor 2", where N is the lap.
        std::string out = action + " " + w[1] + ": calls [" + calls + "]";
        if (!h.returned) out += " | left by error";
        else if (isStatement) out += " | result " + std::to_string(h.result);
        else out += " | type " + std::to_string(h.type) + " | value " + std::to_string(h.result);
        // Statements deliver into the variable, so its contents belong in their line; the other
        // two forms return a value instead.
        if (isStatement) out += " | var " + std::to_string(variable);
        stack = h.stack;
        return out + " | cursor " + std::to_string(cursor) + stack + sentinelReport(false);
    }
    return "BAD LINE " + line;
}

// Returns an empty list for a file that cannot be opened. Blank lines are kept as empty strings,
// and a line over 1023 characters comes back in pieces.
std::vector<std::string> readLines(const char* file) {
    std::vector<std::string> lines;
    FILE* f = fopen(file, "rb");
    if (!f) return lines;
    char buffer[1024];
    while (fgets(buffer, sizeof buffer, f)) {
        std::string s(buffer);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        lines.push_back(s);
    }
    fclose(f);
    return lines;
}

// Expected tokens: "*" matches any token, "{a..b}" any integer from a to b.
bool tokenMatches(const std::string& want, const std::string& got) {
    if (want == "*") return true;
    if (want.size() > 4 && want.front() == '{' && want.back() == '}') {
        const size_t dots = want.find("..");
        // For "{10..20}" this reads 10 and 20; atoll stops at the closing brace, so it need not be
        // cut off.
        long long lo = atoll(want.substr(1, dots - 1).c_str()), hi = atoll(want.substr(dots + 2).c_str()), v;
        char* end = nullptr;
        v = strtoll(got.c_str(), &end, 10);
        // The whole token has to be a number: "15" fits {10..20}, while "15us" and an empty token
        // do not.
        return !got.empty() && !*end && v >= lo && v <= hi;
    }
    return want == got;
}

// Compares token by token, so spacing does not matter but an extra or missing token does.
bool lineMatches(const std::string& want, const std::string& got) {
    const std::vector<std::string> a = words(want), b = words(got);
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!tokenMatches(a[i], b[i])) return false;
    return true;
}

// Cases: "=== name", script lines, "---", expected transcript lines.
int check(const char* file) {
    const std::vector<std::string> lines = readLines(file);
    if (lines.empty()) {
        printf("cannot read %s\n", file);
        return 1;
    }
    int cases = 0, failed = 0;
    size_t i = 0;
    while (i < lines.size()) {
        // Text before the first case heading is skipped, so a file can open with notes.
        if (lines[i].rfind("=== ", 0) != 0) {
            ++i;
            continue;
        }
        const std::string name = lines[i].substr(4);
        std::vector<std::string> script, expected;
        for (++i; i < lines.size() && lines[i] != "---"; ++i) script.push_back(lines[i]);
        // Blank expected lines are dropped because runLine yields nothing for blank or comment
        // lines, and the two lists are matched by position.
        for (++i; i < lines.size() && lines[i].rfind("=== ", 0) != 0; ++i)
            if (!words(lines[i]).empty()) expected.push_back(lines[i]);
        ++cases;
        if (!loadPlugin()) {
            printf("FAIL %s: cannot load Chronolap.dll\n", name.c_str());
            ++failed;
            continue;
        }
        std::vector<std::string> got;
        for (const std::string& s : script) {
            const std::string t = runLine(s);
            if (!t.empty()) got.push_back(t);
        }
        // Unloading between cases makes the next load start from the DLL's initial data, so
        // neither a mark nor a registration carries over.
        FreeLibrary(dll);
        // The counts must agree before any line is compared, which keeps the loop below within
        // both lists.
        bool ok = got.size() == expected.size();
        for (size_t k = 0; ok && k < got.size(); ++k) ok = lineMatches(expected[k], got[k]);
        if (ok) continue;
        ++failed;
        printf("FAIL %s\n  expected:\n", name.c_str());
        for (const std::string& e : expected) printf("    %s\n", e.c_str());
        printf("  got:\n");
        for (const std::string& g : got) printf("    %s\n", g.c_str());
    }
    printf("%d passed, %d failed\n", cases - failed, failed);
    return failed ? 1 : 0;
}

long stackFaults;  // exports that removed the wrong number of argument bytes

// Calls an export of 'module' (Chronolap unless given) with 'argument' first and garbage
// in the rest of its 'words' arguments.
int32_t callExport(const char* name, const void* argument = nullptr, int words = 0, HMODULE module = nullptr) {
    const void* fn = reinterpret_cast<const void*>(GetProcAddress(module ? module : dll, name));
    // Sets all four slots but passes just 'words' of them on. The recognisable filler stands in
    // the arguments after the first.
    const uint32_t args[4] = {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(argument)), 0xDEADBEEFu, 0xDEADBEEFu,
                              0xDEADBEEFu};
    int32_t result = 0;
    std::string stack;
    callPlugin(fn, args, words, words * 4, &result, &stack);
    // Counts each fault but prints no more than the first 20.
    if (!stack.empty() && ++stackFaults <= 20) printf("FAIL %s%s\n", name, stack.c_str());
    return result;
}

size_t countOf(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

// Takes the operation with its form's base already removed, so 0x420 less 0x400 arrives as 0x20.
bool handledOperation(int32_t op) { return op == 0x00 || op == 0x10 || op == 0x20 || op == 0x21; }

// Every code, with random element streams, checked against the handlers' rules. The
// clock imports are scripted (the counter moves one second per read, which converts
// exactly),
// so "no clock read" and "the mark stays" are exact.
int sweep(uint32_t seed) {
    if (!loadPlugin()) return 1;
    std::string error;
    if (!patchClockImports(dll, &error)) {
        printf("cannot patch the imports: %s\n", error.c_str());
        return 1;
    }
    clockScript = ClockScript{};
    const uint32_t second = 1000000;
    clockScript.frequency = second;
    clockScript.counterStep = second;
    const uint32_t regArg = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(registration));
    int32_t ignored;
    std::string stack;
    callPlugin(entryCmdInit, &regArg, 1, 4, &ignored, &stack);
    // The returned text is not needed here; the call is made for its effect on the saved copy,
    // without which later checks would report the new handler pointers.
    sentinelReport(true);  // takes the installed handlers as the expected bytes
    callExport("_initHRPCounter@0");
    std::mt19937 random(seed);
    std::vector<int32_t> codes;
    for (int32_t c = -4096; c <= 8191; ++c) codes.push_back(c);
    // The conversion to a signed value lets these codes reach far below -4096 and above 8191.
    for (int i = 0; i < 4000; ++i) codes.push_back(static_cast<int32_t>(random()));
    const std::pair<int32_t, int32_t> open = {0, 40}, close = {0, 41};
    long checks = 0, failures = 0, failedCases = 0, lastFailedCheck = -1;
    auto fail = [&](int32_t code, const char* form, const std::string& why) {
        // One check can fail on several counts but adds a single failed case. checks is raised
        // before the tests start, so it never equals the initial -1.
        if (lastFailedCheck != checks) ++failedCases;
        lastFailedCheck = checks;
        if (++failures <= 20) printf("FAIL code %ld (%s), seed %lu: %s\n", (long)code, form, (unsigned long)seed, why.c_str());
    };
    for (int32_t code : codes) {
        for (int form = 0; form < 2; ++form) {
            // A random stream: right, missing or wrong parentheses, an argument inside, junk.
            std::vector<std::pair<int32_t, int32_t>> stream;
            switch (random() % 6) {
            case 0: stream = {open, close}; break;
            case 1: break;
            case 2: stream = {open}; break;
            case 3: stream = {open, {4, static_cast<int32_t>(random() % 100)}, close}; break;
            case 4: stream = {close, open}; break;
            default:
                for (int k = random() % 4; k > 0; --k)
                    stream.push_back({static_cast<int32_t>(random() % 3), static_cast<int32_t>(random() % 3 + 39)});
            }
            const int32_t markBefore = callExport("_aqueryHRPmicrosec_n_cfunc@0");
            clockScript.calls.clear();
            // A recognisable value that shows afterwards whether the code stored anything in the
            // variable.
            variable = 0x5EED;
            const int32_t cellBefore = callValue(0x500, {}).result;  // bare and unhandled: reads the cell only
            // Clears the list again so that setup calls are not blamed on the code under test;
            // from here an entry means a clock read by that code.
            clockScript.calls.clear();
            ++checks;
            if (form == 0) {
                const bool handled = code == 0x000 || code == 0x010 || code == 0x020 || code == 0x021;
                const HandlerCall h = callStatement(code, stream);
                if (!h.returned || h.result != 0) fail(code, "statement", "did not return 0");
                // A statement code steps the stream exactly once, whether it is handled or not and
                // whatever the stream contains.
                if (cursor != 1) fail(code, "statement", "cursor moved " + std::to_string(cursor) + " times");
                // "error" also matches inside "error 21", so equal counts mean that no other error
                // number was raised.
                if (countOf(calls, "error 21") != (handled ? 0u : 1u) || countOf(calls, "error") != countOf(calls, "error 21"))
                    fail(code, "statement", "errors [" + calls + "]");
                if (!handled && (variable != 0x5EED || countOf(calls, "storage") || !clockScript.calls.empty()))
                    fail(code, "statement", "an unhandled code touched the variable or a clock");
                if (handled && (countOf(calls, "storage") != 1 || variable == 0x5EED))
                    fail(code, "statement", "a handled code did not store");
                if (!h.stack.empty()) fail(code, "statement", h.stack);
            } else {
                const bool bare = (code & 0x400) != 0;
                // Removes the base of the form: 0x120 - 0x100 and 0x420 - 0x400 both give 0x20,
                // which is handled. A statement code such as 0x020 in this form gives a negative
                // number and counts as unhandled.
                const bool handled = handledOperation(code - (bare ? 0x400 : 0x100));
                const HandlerCall h = callValue(code, stream);
                size_t expected32 = 0;
                if (!bare) {
                    const std::pair<int32_t, int32_t> first = stream.size() > 0 ? stream[0] : std::make_pair(-1, -1);
                    const std::pair<int32_t, int32_t> second = stream.size() > 1 ? stream[1] : std::make_pair(-1, -1);
                    // Type and value of each parenthesis are judged separately, one error 32 for
                    // each that is wrong. "( )" gives 0, ") (" gives 2 because both values differ,
                    // and an empty stream gives 4 since missing elements read -1.
                    expected32 = (first.first != 0) + (first.second != 40) + (second.first != 0) + (second.second != 41);
                }
                if (!h.returned || h.type != 4) fail(code, "value", "result type " + std::to_string(h.type));
                // Bare codes leave the stream alone; function codes step past two elements even
                // when those are wrong.
                if (cursor != (bare ? 0u : 2u)) fail(code, "value", "cursor moved " + std::to_string(cursor) + " times");
                if (countOf(calls, "error 32") != expected32) fail(code, "value", "errors [" + calls + "]");
                if (countOf(calls, "error 21") != (handled ? 0u : 1u)) fail(code, "value", "errors [" + calls + "]");
                if (countOf(calls, "storage")) fail(code, "value", "fetched a variable");
                if (!handled && (h.result != cellBefore || !clockScript.calls.empty()))
                    fail(code, "value", "an unhandled code changed the cell or read a clock");
                if (!h.stack.empty()) fail(code, "value", h.stack);
            }
            const std::string sentinel = sentinelReport(false);
            if (!sentinel.empty()) fail(code, form ? "value" : "statement", sentinel);
            // The mark: one peek read before, none or one by the code, one by this peek.
            const bool lapCode = form == 0 ? (code == 0x20 || code == 0x21)
                                           : ((code & 0x400) ? (code == 0x420 || code == 0x421) : (code == 0x120 || code == 0x121));
            const bool takes = form == 0 ? code == 0x20 : (code == 0x420 || code == 0x120);
            const int32_t markAfter = callExport("_aqueryHRPmicrosec_n_cfunc@0");
            const uint32_t moved = static_cast<uint32_t>(markAfter) - static_cast<uint32_t>(markBefore);
            // Each counter read adds 1,000,000 us. An unrelated code leaves one read between the
            // peeks, so they differ by 1,000,000; a peek code adds a second read, making
            // 2,000,000. A take resets the mark at its own read, so the peek after it must be
            // exactly 1,000,000. The difference is unsigned so that it stays right across the 2^31
            // boundary.
            if (takes ? static_cast<uint32_t>(markAfter) != second : moved != second * (lapCode ? 2 : 1))
                fail(code, form ? "value" : "statement", "the mark moved: peek " + std::to_string(markBefore) + " then " +
                                                             std::to_string(markAfter));
        }
    }
    restoreClockImports(dll);
    printf("sweep: %ld codes and forms checked with seed %lu\n", checks, (unsigned long)seed);
    // callExport keeps pop faults apart from fail, so they are added to the total here.
    failedCases += stackFaults;
    printf("%ld passed, %ld failed\n", checks - failedCases, failedCases);
    return failedCases ? 1 : 0;
}

// Committed private memory of the whole process, from the address space itself.
SIZE_T privateBytes() {
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION m;
    // Walks region by region, each query starting where the last region ended, until VirtualQuery
    // has no more to report.
    for (const char* at = nullptr; VirtualQuery(at, &m, sizeof m) == sizeof m; at = static_cast<const char*>(m.BaseAddress) + m.RegionSize) {
        if (m.State == MEM_COMMIT && m.Type == MEM_PRIVATE) total += m.RegionSize;
        // Stops when the next address wraps round at the top of the address space, where the walk
        // would otherwise begin again.
        if (static_cast<const char*>(m.BaseAddress) + m.RegionSize < at) break;
    }
    return total;
}

// Sustained load on the real clocks: 'total' calls spread over every export of both
// DLLs and every handler code, each checked for its pop count, errors and lap order.
int soak(long total) {
    if (!loadPlugin()) return 1;
    HMODULE tick = LoadLibraryA("Chronotick.dll");
    if (!tick) {
        printf("cannot load Chronotick.dll\n");
        return 1;
    }
    const uint32_t regArg = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(registration));
    int32_t ignored;
    std::string stack;
    callPlugin(entryCmdInit, &regArg, 1, 4, &ignored, &stack);
    sentinelReport(true);
    callExport("_initHRPCounter@0");

    const char* lapExports[] = {"_mmtGetTime@4", "_getTickCount@4", "_queryHRPFrequency@4", "_queryHRPCounter@4"};
    const char* tickExports[] = {"_mmtGetTime@16", "_tGetTickCount@16", "_tQueryPerformanceFrequency@16",
                                 "_tQueryPerformanceCounter@16", "_v3cQueryPerformanceCounter@16"};
    const int32_t handlerCodes[] = {0x000, 0x010, 0x020, 0x021, 0x100, 0x110, 0x120, 0x121, 0x400, 0x410, 0x420, 0x421};
    // The loop's share-out: 12 handler codes, 4 and 5 plain exports, 9 peeks, 2 takes, 1 init, 2
    // for the timer period and 1 re-registration make 36. The limits in the chain below follow
    // from the table sizes, so a new entry shifts those after it.
    const int operations = 36;
    const std::vector<std::pair<int32_t, int32_t>> variableArgument = {{1, 0}}, parentheses = {{0, 40}, {0, 41}}, none;
    SIZE_T memoryAt1000 = 0;
    long failures = 0;
    int32_t lastPeek = 0;
    uint32_t words[2];
    auto fail = [&](long i, const std::string& why) {
        if (++failures <= 20) printf("FAIL call %ld: %s\n", i, why.c_str());
    };
    for (long i = 0; i < total; ++i) {
        // By call 1000 the 36 operations have each run at least 27 times, so memory they allocate
        // on first use is already in this figure.
        if (i == 1000) memoryAt1000 = privateBytes();
        const int op = static_cast<int>(i % operations);
        int32_t value = 0;
        bool peek = false, take = false;
        if (op < 12) {
            const int32_t code = handlerCodes[op];
            const bool statement = code < 0x100;
            const HandlerCall h = statement ? callStatement(code, variableArgument)
                                            : callValue(code, (code & 0x400) ? none : parentheses);
            if (!h.returned || !h.stack.empty() || countOf(calls, "error")) fail(i, "handler code " + std::to_string(code) + " [" + calls + "]" + h.stack);
            value = statement ? variable : h.result;
            // The low byte is the same in all three forms, so 0x021, 0x121 and 0x421 all count as
            // peeks.
            peek = (code & 0xFF) == 0x21;
            take = (code & 0xFF) == 0x20;
        } else if (op < 16) {
            if (callExport(lapExports[op - 12], words, 1) != 0) fail(i, lapExports[op - 12]);
        } else if (op < 21) {
            value = callExport(tickExports[op - 16], words, 4, tick);
            // The last of these exports returns the counter's low word instead of a status, so its
            // result may be anything.
            if (op != 20 && value != 0) fail(i, tickExports[op - 16]);
        } else if (op < 30) {
            value = callExport("_aqueryHRPmicrosec_n_cfunc@0");
            peek = true;
        } else if (op == 30) {
            callExport("_aqueryHRPmicrosec_cfunc@0");
            take = true;
        } else if (op == 31) {
            // The lap goes into value and the return is a status, which must be 0.
            if (callExport("_aqueryHRPmicrosec@4", &value, 1) != 0) fail(i, "_aqueryHRPmicrosec@4");
            take = true;
        } else if (op == 32) {
            if (callExport("_initHRPCounter@0") != 0) fail(i, "_initHRPCounter@0");
            take = true;
        } else if (op < 35) {
            const char* name = op == 33 ? "_mmtInit@16" : "_mmtFinal@16";
            if (callExport(name, nullptr, 4, tick) != 0) fail(i, name);
        } else {
            // Re-registration and shutdown, as a runtime that restarts would do.
            calls.clear();
            std::string s;
            callPlugin(entryCmdInit, &regArg, 1, 4, &ignored, &s);
            callPlugin(get32(registration, offTerminate), nullptr, 0, 0, &value, &s);
            if (!s.empty() || !calls.empty()) fail(i, "register and terminate [" + calls + "]" + s);
        }
        if (peek) {
            // Between two marks the lap can only grow, so a smaller peek is an error. The first
            // peek after a mark is held against 0, which also catches a negative lap.
            if (value < lastPeek) fail(i, "a peek went back from " + std::to_string(lastPeek) + " to " + std::to_string(value));
            lastPeek = value;
        }
        // A take or an init starts a new lap, so the next peek may be smaller than the last one.
        if (take) lastPeek = 0;
        const std::string sentinel = sentinelReport(false);
        if (!sentinel.empty()) fail(i, sentinel);
    }
    const SIZE_T memoryAtEnd = privateBytes();
    // Demands the exact same size, so even a small leak that commits one more page fails. Runs of
    // 1000 calls or fewer have no figure to compare.
    if (total > 1000 && memoryAtEnd != memoryAt1000)
        fail(total, "private memory went from " + std::to_string(memoryAt1000) + " to " + std::to_string(memoryAtEnd));
    callPlugin(get32(registration, offTerminate), nullptr, 0, 0, &ignored, &stack);
    printf("soak: %ld calls over %d operations, private memory %lu bytes at call 1000 and at the end %lu\n", total,
           operations, (unsigned long)memoryAt1000, (unsigned long)memoryAtEnd);
    failures += stackFaults;
    // The whole soak counts as one case, however many calls failed.
    printf("%d passed, %d failed\n", failures ? 0 : 1, failures ? 1 : 0);
    return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Unbuffered, so lines already printed survive if the plug-in brings the process down.
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc == 3 && !strcmp(argv[1], "--check")) return check(argv[2]);
    if (argc == 3 && !strcmp(argv[1], "--soak")) return soak(atol(argv[2]));
    if (argc == 3 && !strcmp(argv[1], "--sweep")) return sweep(static_cast<uint32_t>(strtoul(argv[2], nullptr, 0)));
    if (argc == 4 && !strcmp(argv[1], "--dll")) {
        dllPath = argv[2];
        // Moves past the option so that SCRIPT becomes argv[1], as in the short form; argc goes
        // from 4 to 2.
        argv += 2;
        argc -= 2;
    }
    if (argc != 2) {
        fprintf(stderr, "usage: hsp3_host [--dll PATH] SCRIPT | hsp3_host --check CASES\n");
        return 2;
    }
    if (!loadPlugin()) {
        fprintf(stderr, "hsp3_host: cannot load %s and bind its exports\n", dllPath);
        return 1;
    }
    // The DLL stays loaded for the whole script, so the mark, the variable and the error mode
    // carry over from line to line.
    for (const std::string& line : readLines(argv[1])) {
        // Script lines are echoed after "> ", blank and comment lines as they stand, and the
        // result follows indented by two spaces.
        printf("%s%s\n", line.empty() || line[0] == '#' ? "" : "> ", line.c_str());
        const std::string t = runLine(line);
        if (!t.empty()) printf("  %s\n", t.c_str());
    }
    return 0;
}
