// Script lines for the stand-in host, one thing a script or runtime does per line:
//   register | terminate | errors return|jump | var N|double|string [at ELEMENT]
//   sleep MS | init | take | peek
//   statement|function|bare CODE [ELEMENTS: ( ) var T:V]
//   timer CAPS MIN BEGIN END   (Windows: the 1 ms request's answers, scripted clocks)
// Each line prints what the host saw; a case file pairs scripts with expected lines.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "harness/host/host.h"

// Reads the whole word as one integer in any base strtoll detects by prefix, so "0x10" gives 16
// and "010" gives 8. Returns false for an empty word or trailing text such as "12x", and leaves
// *out untouched then.
static bool parseInt(const char* s, int32_t* out) {
    char* end = nullptr;
    const long long v = strtoll(s, &end, 0);
    // strtoll reports no error for an empty string, so that case is tested on s. A character left
    // at end means the number did not fill the word.
    if (!*s || *end) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// Turns one word of a script line into a code stream element. The named forms come first; anything
// else must be two integers around a colon, so "4:7" gives type 4 and value 7.
static bool parseElement(const char* s, Element* out) {
    if (!strcmp(s, "(")) *out = {codeTypeMark, markOpeningParenthesis};
    else if (!strcmp(s, ")")) *out = {codeTypeMark, markClosingParenthesis};
    else if (!strcmp(s, "var")) *out = {codeTypeVariable, 0};
    else {
        std::string t(s);
        const size_t colon = t.find(':');
        if (colon == std::string::npos) return false;
        // The type is stored before the value is parsed, so *out may be half written when this
        // fails. The caller drops the element in that case.
        if (!parseInt(t.substr(0, colon).c_str(), &out->first) || !parseInt(t.substr(colon + 1).c_str(), &out->second))
            return false;
    }
    return true;
}

// Splits at runs of spaces, tabs and carriage returns and never yields an empty word. A line of
// blanks alone gives an empty vector.
static std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        // Trailing blanks leave i at the end of the line with j equal to i, and this test keeps
        // that from adding an empty word.
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// "int N" (the named element), plus every element when the statement named one past
// the first; otherwise the variable's type alone.
static std::string describeVariable() {
    switch (argumentVariable.type) {
    case varTypeInt: break;
    case varTypeDouble: return "double";
    case varTypeString: return "string";
    default: return "type " + std::to_string(argumentVariable.type);
    }
    std::string out = "int " + std::to_string(argumentVariable.ints[argumentVariable.element]);
    if (argumentVariable.element == 0) return out;
    out += " at " + std::to_string(argumentVariable.element) + ", elements";
    for (int32_t v : argumentVariable.ints) out += " " + std::to_string(v);
    return out;
}

static std::string faultNote(const std::string& fault) { return fault.empty() ? "" : " | CONVENTION " + fault; }

// Runs one script line; returns its transcript line ("" for blank and comment lines).
static std::string runLine(const std::string& line) {
    const std::vector<std::string> w = words(line);
    if (w.empty() || w[0][0] == '#') return "";
    const std::string& action = w[0];
    // Lines that do not call into the plug-in must not leave an earlier line's host calls behind.
    hostCalls.clear();
    int32_t n = 0;
    if (action == "errors" && w.size() == 2 && (w[1] == "return" || w[1] == "jump")) {
        errorsReturn = w[1] == "return";
        return "errors " + w[1];
    }
    if (action == "var" && (w.size() == 2 || (w.size() == 4 && w[2] == "at"))) {
        int32_t element = 0;
        // The element indexes ints below and in describeVariable, so it is held to 0 to 3 before
        // the variable is touched.
        if (w.size() == 4 && (!parseInt(w[3].c_str(), &element) || element < 0 || element > 3)) return "BAD LINE " + line;
        // Starting from a fresh variable drops the type and values of earlier lines: "var 7 at 2"
        // sets ints[2] to 7 and leaves the other elements at their defaults.
        argumentVariable = ScriptVariable{};
        argumentVariable.element = element;
        if (w[1] == "double") argumentVariable.type = varTypeDouble;
        else if (w[1] == "string") argumentVariable.type = varTypeString;
        else if (parseInt(w[1].c_str(), &n)) argumentVariable.ints[element] = n;
        else return "BAD LINE " + line;
        // Echoes the line from its first word on, without leading blanks.
        return line.substr(line.find("var"));
    }
    if (action == "sleep" && w.size() == 2 && parseInt(w[1].c_str(), &n)) {
        sleepMilliseconds(n);
        return "sleep " + w[1];
    }
    int32_t steps[4];
    if (action == "timer" && w.size() == 5 && parseInt(w[1].c_str(), &steps[0]) && parseInt(w[2].c_str(), &steps[1]) &&
        parseInt(w[3].c_str(), &steps[2]) && parseInt(w[4].c_str(), &steps[3])) {
        if (!scriptTimer(steps[0], steps[1], steps[2], steps[3])) return "timer: cannot be scripted here";
        return "timer " + w[1] + " " + w[2] + " " + w[3] + " " + w[4];
    }
    if ((action == "init" || action == "take" || action == "peek") && w.size() == 1) {
        const char* name = action == "init" ? "initHRPCounter" : action == "take" ? "aqueryHRPmicrosec_cfunc"
                                                                               : "aqueryHRPmicrosec_n_cfunc";
        // These exports are called directly, not through the handler slots, so they work before
        // any "register" line has run.
        const PluginCall c = callPlugin(chronolapExport(name, 0), noArguments, {}, 0);
        return action + ": result " + std::to_string(static_cast<int32_t>(c.result)) + faultNote(c.fault);
    }
    if (action == "register" && w.size() == 1) {
        const PluginCall c = callRegister();
        // The slots are read back from the raw record after the call, which shows what the plug-in
        // wrote rather than what it returned.
        const bool installed = getPointer(registration, recordLayout.statementHandler) &&
                               getPointer(registration, recordLayout.valueHandler) &&
                               getPointer(registration, recordLayout.terminateHandler);
        // Passing true exempts the three handler slots from the comparison and takes their new
        // bytes as expected. Later lines pass false and so check those slots too.
        return "register: calls [" + hostCalls + "]" + (c.returned ? "" : " | left by error") +
               (installed ? " | handlers installed" : " | HANDLERS MISSING") + faultNote(c.fault) + sentinelReport(true);
    }
    if (action == "terminate" && w.size() == 1) {
        const PluginCall c = callTerminate();
        return "terminate: calls [" + hostCalls + "]" +
               (c.returned ? " | result " + std::to_string(static_cast<int32_t>(c.result)) : " | left by error") +
               faultNote(c.fault) + sentinelReport(false);
    }
    int32_t code;
    if ((action == "statement" || action == "function" || action == "bare") && w.size() >= 2 &&
        parseInt(w[1].c_str(), &code)) {
        // The whole stream is parsed before the call, so a bad element ends the line without
        // entering the plug-in.
        Elements stream;
        for (size_t i = 2; i < w.size(); ++i) {
            Element e;
            if (!parseElement(w[i].c_str(), &e)) return "BAD ELEMENT " + w[i];
            stream.push_back(e);
        }
        const bool isStatement = action == "statement";
        // "function" and "bare" take the same path here, and the word only labels the output. The
        // code number itself tells the handler which form is meant.
        const HandlerCall h = isStatement ? callStatement(code, stream) : callValue(code, stream);
        std::string out = action + " " + w[1] + ": calls [" + hostCalls + "]";
        if (!h.returned) out += " | left by error";
        else if (isStatement) out += " | result " + std::to_string(h.result);
        else out += " | type " + std::to_string(h.type) + " | value " + std::to_string(h.result);
        if (isStatement) out += " | var " + describeVariable();
        // The cursor is the number of times the plug-in asked for the next element, which may
        // exceed the stream's length.
        return out + " | cursor " + std::to_string(codeCursor) + faultNote(h.fault) + sentinelReport(false);
    }
    return "BAD LINE " + line;
}

static std::vector<std::string> readLines(const char* file) {
    std::vector<std::string> lines;
    FILE* f = fopen(file, "rb");
    // A file that cannot be opened gives the same empty list as an empty file. checkCases treats
    // both as failure, while runScript just has nothing to run.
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
static bool tokenMatches(const std::string& want, const std::string& got) {
    if (want == "*") return true;
    if (want.size() > 4 && want.front() == '{' && want.back() == '}') {
        // For "{5..20}" dots is 2, so lo comes from "5" and hi from "20}", where atoll stops at
        // the brace.
        const size_t dots = want.find("..");
        const long long lo = atoll(want.substr(1, dots - 1).c_str()), hi = atoll(want.substr(dots + 2).c_str());
        char* end = nullptr;
        const long long v = strtoll(got.c_str(), &end, 10);
        // The token must be a decimal integer to its end, so "12us" fails even if 12 is in range.
        // Both bounds are included.
        return !got.empty() && !*end && v >= lo && v <= hi;
    }
    return want == got;
}

// Compares word by word, so spacing does not matter. The word counts must agree, which means "*"
// stands for exactly one word and cannot cover a missing or extra one.
static bool lineMatches(const std::string& want, const std::string& got) {
    const std::vector<std::string> a = words(want), b = words(got);
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!tokenMatches(a[i], b[i])) return false;
    return true;
}

// Prints the transcript without judging it: the exit code is 1 only when the library or its
// exports cannot be bound. All lines run against one load, so state carries from line to line.
int runScript(const char* file) {
    if (!loadChronolap()) {
        fprintf(stderr, "hsp3_host: cannot load %s and bind its exports\n", chronolapPath);
        return 1;
    }
    for (const std::string& line : readLines(file)) {
        // Blank and comment lines are echoed without the prompt, and runLine returns nothing for
        // them, so they pass through to the output unchanged.
        printf("%s%s\n", line.empty() || line[0] == '#' ? "" : "> ", line.c_str());
        const std::string t = runLine(line);
        if (!t.empty()) printf("  %s\n", t.c_str());
    }
    return 0;
}

// Cases: "=== name", script lines, "---", expected transcript lines. A name starting
// with "[windows]" needs the 1 ms request scripted, which only the DLLs' imports allow.
int checkCases(const char* file) {
    const std::vector<std::string> lines = readLines(file);
    if (lines.empty()) {
        printf("cannot read %s\n", file);
        return 1;
    }
    int cases = 0, failed = 0, skipped = 0;
    size_t i = 0;
    while (i < lines.size()) {
        // rfind with position 0 can only match at the start of the line, so this is a prefix test.
        // Text before the first header is ignored.
        if (lines[i].rfind("=== ", 0) != 0) {
            ++i;
            continue;
        }
        const std::string name = lines[i].substr(4);
        std::vector<std::string> script, expected;
        // Each case needs its "---" line, since this loop does not stop at a "=== " header.
        for (++i; i < lines.size() && lines[i] != "---"; ++i) script.push_back(lines[i]);
        // Stops on the next header without consuming it, so the outer loop finds that case at i.
        // Blank expected lines are dropped because runLine's empty results are dropped too.
        for (++i; i < lines.size() && lines[i].rfind("=== ", 0) != 0; ++i)
            if (!words(lines[i]).empty()) expected.push_back(lines[i]);
        // The test comes after both sections are read, so skipping a case still leaves i at the
        // next one.
        if (name.rfind("[windows]", 0) == 0 && !timerScriptable()) {
            ++skipped;
            continue;
        }
        ++cases;
        // Each case gets its own load, which lays out the records again and resets the variable
        // and the error mode. The unload after the script puts the real clocks back, so a "timer"
        // line cannot affect the next case.
        if (!loadChronolap()) {
            printf("FAIL %s: cannot load %s\n", name.c_str(), chronolapPath);
            ++failed;
            continue;
        }
        std::vector<std::string> got;
        for (const std::string& s : script) {
            const std::string t = runLine(s);
            if (!t.empty()) got.push_back(t);
        }
        unloadChronolap();
        // The counts are compared first, so k stays within both lists, and the loop ends at the
        // first mismatch.
        bool ok = got.size() == expected.size();
        for (size_t k = 0; ok && k < got.size(); ++k) ok = lineMatches(expected[k], got[k]);
        if (ok) continue;
        ++failed;
        printf("FAIL %s\n  expected:\n", name.c_str());
        for (const std::string& e : expected) printf("    %s\n", e.c_str());
        printf("  got:\n");
        for (const std::string& g : got) printf("    %s\n", g.c_str());
    }
    // Skipped cases are in neither figure: with 10 cases in the file, 2 skipped and 1 failing,
    // this prints 7 passed and 1 failed.
    printf("%d passed, %d failed", cases - failed, failed);
    if (skipped) printf(", %d skipped (the 1 ms request cannot fail here)", skipped);
    printf("\n");
    return failed ? 1 : 0;
}
