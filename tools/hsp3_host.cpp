// Script lines: register, terminate, errors return|jump, statement|function|bare CODE
// [ELEMENTS: ( ) var T:V], init/take/peek (the lap exports), var N, sleep MS.
// A stand-in HSP 3 host for Chronolap.dll, run under Wine. It lays out both host records
// as raw bytes at the host's offsets (not through the plug-in's declarations), provides
// the four host entries and a scripted code stream, and prints what it sees.
//   hsp3_host [--dll PATH] SCRIPT   runs a script and prints its transcript
//   hsp3_host --check CASES   runs each case on a freshly loaded DLL, compares transcripts
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

extern "C" int32_t callCounted(const void* fn, const uint32_t* args, int32_t n, int32_t* popped);

namespace {

// The host's record layouts, as byte offsets.
const int registrationSize = 64, serviceSize = 160;
const int offServiceRecord = 8, offStatement = 12, offValue = 16, offTerminate = 20;
const int offNextCodeType = 24, offNextCodeValue = 28, offGetVarStorage = 40, offRaiseError = 96, offNextCode = 108;

uint8_t registration[registrationSize];
uint8_t service[serviceSize];
uint8_t registrationExpected[registrationSize];
uint8_t serviceExpected[serviceSize];

int32_t codeType, codeValue, variable;
std::vector<std::pair<int32_t, int32_t>> elements;
size_t cursor;
std::string calls;       // host entries called during one call into the plug-in
bool errorsReturn = true;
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

void showElement() {
    codeType = cursor < elements.size() ? elements[cursor].first : -1;
    codeValue = cursor < elements.size() ? elements[cursor].second : -1;
}

int32_t* __cdecl hostGetVarStorage() {
    note("storage");
    return &variable;
}

void __cdecl hostRaiseError(int32_t error) {
    note("error " + std::to_string(error));
    if (!errorsReturn) __builtin_longjmp(jumpBuffer, 1);  // as the runtime's exception leaves the plug-in
}

void __cdecl hostNextCode() {
    note("next");
    ++cursor;
    showElement();
}

void put32(uint8_t* record, int offset, const void* value) {
    const uint32_t v = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
    memcpy(record + offset, &v, 4);
}

const void* get32(const uint8_t* record, int offset) {
    uint32_t v;
    memcpy(&v, record + offset, 4);
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(v));
}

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
    if (registering) memcpy(registrationExpected + offStatement, registration + offStatement, 12);
    return out.empty() ? "" : " | SENTINEL changed" + out;
}

// One call into the plug-in with the host's error handling around it; false when an
// error left the plug-in's frames.
__attribute__((noinline)) bool callPlugin(const void* fn, const uint32_t* args, int n, int expectedPop,
                                          int32_t* result, std::string* stackNote) {
    if (__builtin_setjmp(jumpBuffer)) return false;
    int32_t popped = -1;
    *result = callCounted(fn, args, n, &popped);
    if (popped != expectedPop)
        *stackNote = " | STACK popped " + std::to_string(popped) + " expected " + std::to_string(expectedPop);
    return true;
}

bool parseInt(const char* s, int32_t* out) {
    char* end = nullptr;
    const long long v = strtoll(s, &end, 0);
    if (!*s || *end) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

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

// Runs one script line; returns its transcript line ("" for blank and comment lines).
std::string runLine(const std::string& line) {
    const std::vector<std::string> w = words(line);
    if (w.empty() || w[0][0] == '#') return "";
    const std::string& action = w[0];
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
        elements.clear();
        for (size_t i = 2; i < w.size(); ++i) {
            std::pair<int32_t, int32_t> e;
            if (!parseElement(w[i].c_str(), &e)) return "BAD ELEMENT " + w[i];
            elements.push_back(e);
        }
        cursor = 0;
        showElement();
        std::string out = action + " " + w[1] + ": calls [";
        bool returned;
        if (action == "statement") {
            const uint32_t arg = static_cast<uint32_t>(code);
            returned = callPlugin(get32(registration, offStatement), &arg, 1, 0, &result, &stack);
            out += calls + "]" + (returned ? " | result " + std::to_string(result) : " | left by error");
            out += " | var " + std::to_string(variable);
        } else {
            int32_t type = -1;
            const uint32_t args[2] = {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&type)), static_cast<uint32_t>(code)};
            returned = callPlugin(get32(registration, offValue), args, 2, 0, &result, &stack);
            out += calls + "]";
            if (returned) {
                const int32_t* cell = reinterpret_cast<const int32_t*>(static_cast<uintptr_t>(static_cast<uint32_t>(result)));
                out += " | type " + std::to_string(type) + " | value " + std::to_string(*cell);
            } else {
                out += " | left by error";
            }
        }
        return out + " | cursor " + std::to_string(cursor) + stack + sentinelReport(false);
    }
    return "BAD LINE " + line;
}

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
        long long lo = atoll(want.substr(1, dots - 1).c_str()), hi = atoll(want.substr(dots + 2).c_str()), v;
        char* end = nullptr;
        v = strtoll(got.c_str(), &end, 10);
        return !got.empty() && !*end && v >= lo && v <= hi;
    }
    return want == got;
}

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
        if (lines[i].rfind("=== ", 0) != 0) {
            ++i;
            continue;
        }
        const std::string name = lines[i].substr(4);
        std::vector<std::string> script, expected;
        for (++i; i < lines.size() && lines[i] != "---"; ++i) script.push_back(lines[i]);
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
        FreeLibrary(dll);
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

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc == 3 && !strcmp(argv[1], "--check")) return check(argv[2]);
    if (argc == 4 && !strcmp(argv[1], "--dll")) {
        dllPath = argv[2];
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
    for (const std::string& line : readLines(argv[1])) {
        printf("%s%s\n", line.empty() || line[0] == '#' ? "" : "> ", line.c_str());
        const std::string t = runLine(line);
        if (!t.empty()) printf("  %s\n", t.c_str());
    }
    return 0;
}
