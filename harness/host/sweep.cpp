// Every code, with random element streams, checked against the handlers' rules rather
// than transcripts. The clocks are scripted (the counter moves one second per read,
// which converts exactly), so "no clock read" and "the mark stays" are exact. Each
// call runs again with an error entry that does not return: it must leave the plug-in
// at its first error, through every frame in between, and the plug-in must go on.
#include <stdio.h>

#include <random>

#include "harness/host/host.h"

static size_t countOf(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

static bool handledOperation(int32_t op) {
    return op == keywordMilliseconds || op == keywordTickCount || op == keywordTakeLap || op == keywordPeekLap;
}

// What the host sees when the error entry leaves at the first error: the calls up to it.
static std::string upToFirstError(const std::string& all) {
    const size_t at = all.find("error ");
    if (at == std::string::npos) return all;
    const size_t end = all.find(' ', at + 6);
    return end == std::string::npos ? all : all.substr(0, end);
}

static int32_t peekExport() {
    return static_cast<int32_t>(callPlugin(chronolapExport("aqueryHRPmicrosec_n_cfunc", 0), noArguments, {}, 0).result);
}

int sweep(uint32_t seed) {
    if (!loadChronolap()) return 1;
    std::string error;
    if (!scriptClocks(&error)) {
        printf("cannot script the clocks: %s\n", error.c_str());
        return 1;
    }
    const uint32_t second = 1000000;  // one counter second in microseconds
    callRegister();
    sentinelReport(true);  // takes the installed handlers as the expected bytes
    callPlugin(chronolapExport("initHRPCounter", 0), noArguments, {}, 0);
    std::mt19937 random(seed);
    std::vector<int32_t> codes;
    for (int32_t c = -4096; c <= 8191; ++c) codes.push_back(c);
    for (int i = 0; i < 4000; ++i) codes.push_back(static_cast<int32_t>(random()));
    const Element open = {codeTypeMark, markOpeningParenthesis}, close = {codeTypeMark, markClosingParenthesis};
    const std::string unsupported = errorNote(errorUnsupportedFunction), malformed = errorNote(errorInvalidFunctionParameter),
                      intStore = "store " + std::to_string(varTypeInt);
    long checks = 0, failures = 0, failedCases = 0, lastFailedCheck = -1;
    auto fail = [&](int32_t code, const char* form, const std::string& why) {
        if (lastFailedCheck != checks) ++failedCases;
        lastFailedCheck = checks;
        if (++failures <= 20) printf("FAIL code %ld (%s), seed %lu: %s\n", (long)code, form, (unsigned long)seed, why.c_str());
    };
    for (int32_t code : codes) {
        for (int form = 0; form < 2; ++form) {
            const char* formName = form ? "value" : "statement";
            // A random stream: right, missing or wrong parentheses, an argument inside, junk.
            Elements stream;
            switch (random() % 6) {
            case 0: stream = {open, close}; break;
            case 1: break;
            case 2: stream = {open}; break;
            case 3: stream = {open, {codeTypeInt, static_cast<int32_t>(random() % 100)}, close}; break;
            case 4: stream = {close, open}; break;
            default:
                // Junk: a mark, a variable or a string, valued from just below '(' to ')'.
                for (int k = random() % 4; k > 0; --k)
                    stream.push_back({static_cast<int32_t>(random() % 3), static_cast<int32_t>(random() % 3 + markOpeningParenthesis - 1)});
            }
            errorsReturn = true;
            const int32_t markBefore = peekExport();
            const int32_t cellBefore = callValue(keywordBare + 0x100, {}).result;  // bare, no operation: reads the cell only
            clockCalls().clear();
            argumentVariable = ScriptVariable{};
            argumentVariable.ints[0] = 0x5EED;
            ++checks;
            const bool bare = form == 1 && (code & keywordBare) != 0;
            bool handled;
            HandlerCall h;
            if (form == 0) {
                handled = handledOperation(code);
                h = callStatement(code, stream);
                if (!h.returned || h.result != 0) fail(code, formName, "did not return 0");
                if (codeCursor != 1) fail(code, formName, "cursor moved " + std::to_string(codeCursor) + " times");
                if (countOf(hostCalls, unsupported) != (handled ? 0u : 1u) || countOf(hostCalls, "error") != countOf(hostCalls, unsupported))
                    fail(code, formName, "errors [" + hostCalls + "]");
                if (!handled && (argumentVariable.ints[0] != 0x5EED || countOf(hostCalls, "var") || countOf(hostCalls, "store") ||
                                 !clockCalls().empty()))
                    fail(code, formName, "an unhandled code touched the variable or a clock");
                if (handled && (countOf(hostCalls, "var") != 1 || countOf(hostCalls, intStore) != 1 || argumentVariable.ints[0] == 0x5EED))
                    fail(code, formName, "a handled code did not store");
            } else {
                handled = handledOperation(code - (bare ? keywordBare : keywordFunction));
                h = callValue(code, stream);
                size_t expected32 = 0;
                if (!bare) {
                    const Element first = stream.size() > 0 ? stream[0] : Element(-1, -1);
                    const Element second = stream.size() > 1 ? stream[1] : Element(-1, -1);
                    expected32 = (first.first != codeTypeMark) + (first.second != markOpeningParenthesis) +
                                 (second.first != codeTypeMark) + (second.second != markClosingParenthesis);
                }
                if (!h.returned || h.type != varTypeInt) fail(code, formName, "result type " + std::to_string(h.type));
                if (codeCursor != (bare ? 0u : 2u)) fail(code, formName, "cursor moved " + std::to_string(codeCursor) + " times");
                if (countOf(hostCalls, malformed) != expected32) fail(code, formName, "errors [" + hostCalls + "]");
                if (countOf(hostCalls, unsupported) != (handled ? 0u : 1u)) fail(code, formName, "errors [" + hostCalls + "]");
                if (countOf(hostCalls, "var") || countOf(hostCalls, "store")) fail(code, formName, "fetched a variable");
                if (!handled && (h.result != cellBefore || !clockCalls().empty()))
                    fail(code, formName, "an unhandled code changed the cell or read a clock");
            }
            const std::string returningCalls = hostCalls;
            if (!h.fault.empty()) fail(code, formName, h.fault);
            std::string sentinel = sentinelReport(false);
            if (!sentinel.empty()) fail(code, formName, sentinel);
            // The mark: one peek read before, none or one by the code, one by this peek.
            const bool lapCode = handled && ((code & 0xFF) == keywordTakeLap || (code & 0xFF) == keywordPeekLap);
            const bool takes = handled && (code & 0xFF) == keywordTakeLap;
            const int32_t markAfter = peekExport();
            const uint32_t moved = static_cast<uint32_t>(markAfter) - static_cast<uint32_t>(markBefore);
            if (takes ? static_cast<uint32_t>(markAfter) != second : moved != second * (lapCode ? 2 : 1))
                fail(code, formName, "the mark moved: peek " + std::to_string(markBefore) + " then " + std::to_string(markAfter));

            // Again with the error entry leaving: the same calls up to the first error.
            const std::string expectedCalls = upToFirstError(returningCalls);
            const bool raises = returningCalls.find("error ") != std::string::npos;
            errorsReturn = false;
            const HandlerCall left = form == 0 ? callStatement(code, stream) : callValue(code, stream);
            errorsReturn = true;
            if (left.returned == raises || hostCalls != expectedCalls)
                fail(code, formName, "with errors leaving: [" + hostCalls + "]" + (left.returned ? " returned" : " left") +
                                         ", expected [" + expectedCalls + "]" + (raises ? " left" : " returned"));
            if (left.returned && !left.fault.empty()) fail(code, formName, left.fault);
            sentinel = sentinelReport(false);
            if (!sentinel.empty()) fail(code, formName, sentinel);
        }
    }
    realClocks();
    printf("sweep: %ld codes and forms checked with seed %lu, each with errors returning and leaving\n", checks,
           (unsigned long)seed);
    printf("%ld passed, %ld failed\n", checks - failedCases, failedCases);
    return failedCases ? 1 : 0;
}
