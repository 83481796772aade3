// Sustained load on the real clocks: calls spread over every export of the shipped
// libraries and every handler code, with registration and shutdown among them, each
// checked for its calling convention, errors and lap order; memory must not grow.
#include <stdio.h>

#include "harness/host/host.h"

namespace {

// One entry of the round that soak repeats. The kind decides how the entry is called and which lap
// check follows.
struct Operation {
    const char* name;
    const void* fn;
    CallShape shape;
    int argumentBytes;
    // A peek must not fall below the previous one, and a take starts that comparison again from 0.
    // A plain call has no lap check, and the last two kinds go through the host's own helpers, so
    // their fn stays null.
    enum { call, peek, take, handler, reRegister } kind;
    int32_t code;  // handler operations
    bool returnsZero;
};

}  // namespace

// Builds a fixed list of operations, then makes total calls by cycling through it. Returns 0 only
// if no check failed.
int soak(long total) {
    if (!loadChronolap()) return 1;
    const bool withChronotick = loadChronotick();
    std::vector<Operation> operations;
    // Three forms times four operations give 12 handler codes, each the sum of its form and its
    // operation.
    for (int32_t form : {keywordStatement, keywordFunction, keywordBare})
        for (int32_t operation : {keywordMilliseconds, keywordTickCount, keywordTakeLap, keywordPeekLap})
            operations.push_back({"handler", nullptr, noArguments, 0, Operation::handler, form + operation, false});
    for (const char* name : {"mmtGetTime", "getTickCount", "queryHRPFrequency", "queryHRPCounter"})
        operations.push_back({name, chronolapExport(name, 4), onePointer, 4, Operation::call, 0, true});
    if (withChronotick) {
        for (const char* name : {"_mmtGetTime@16", "_tGetTickCount@16", "_tQueryPerformanceFrequency@16",
                                 "_tQueryPerformanceCounter@16", "_mmtInit@16", "_mmtFinal@16"})
            operations.push_back({name, chronotickExport(name), fourWords, 16, Operation::call, 0, true});
        operations.push_back({"_v3cQueryPerformanceCounter@16", chronotickExport("_v3cQueryPerformanceCounter@16"),
                              fourWords, 16, Operation::call, 0, false});
    }
    // Nine peeks in a row let the order check compare readings taken directly after each other
    // within one lap.
    for (int i = 0; i < 9; ++i)
        operations.push_back({"aqueryHRPmicrosec_n_cfunc", chronolapExport("aqueryHRPmicrosec_n_cfunc", 0), noArguments, 0,
                              Operation::peek, 0, false});
    operations.push_back({"aqueryHRPmicrosec_cfunc", chronolapExport("aqueryHRPmicrosec_cfunc", 0), noArguments, 0,
                          Operation::take, 0, false});
    operations.push_back({"aqueryHRPmicrosec", chronolapExport("aqueryHRPmicrosec", 4), onePointer, 4, Operation::take, 0, true});
    operations.push_back({"initHRPCounter", chronolapExport("initHRPCounter", 0), noArguments, 0, Operation::take, 0, true});
    operations.push_back({"register and terminate", nullptr, noArguments, 0, Operation::reRegister, 0, false});
    // A missing export is reported before any call is made, so the loop can use fn without testing
    // it.
    for (const Operation& o : operations)
        if (o.kind != Operation::handler && o.kind != Operation::reRegister && !o.fn) {
            printf("FAIL: %s is not exported\n", o.name);
            return 1;
        }

    // Registration must come first, since the handler calls read their addresses from the record
    // it fills.
    callRegister();
    // The report is discarded; the call is made to accept the installed handlers as expected
    // bytes. Without it every later sentinelReport(false) would list them as changed.
    sentinelReport(true);
    callPlugin(chronolapExport("initHRPCounter", 0), noArguments, {}, 0);
    const Elements variableArgument = {{codeTypeVariable, 0}}, none,
                   parentheses = {{codeTypeMark, markOpeningParenthesis}, {codeTypeMark, markClosingParenthesis}};
    size_t memoryAt1000 = 0;
    long failures = 0;
    int32_t lastPeek = 0;
    alignas(8) uint32_t words[2];
    auto fail = [&](long i, const std::string& why) {
        // All failures count, but only the first 20 are printed.
        if (++failures <= 20) printf("FAIL call %ld: %s\n", i, why.c_str());
    };
    for (long i = 0; i < total; ++i) {
        // Read before call 1000, so calls 0 to 999 have run every operation many times and their
        // first-use allocations are not taken for growth.
        if (i == 1000) memoryAt1000 = privateBytes();
        const Operation& o = operations[i % operations.size()];
        int32_t value = 0;
        if (o.kind == Operation::handler) {
            const bool statement = o.code < keywordFunction;
            // Statements get a variable to store into, function codes get "( )", and bare codes
            // get no elements.
            const HandlerCall h = statement ? callStatement(o.code, variableArgument)
                                            : callValue(o.code, (o.code & keywordBare) ? none : parentheses);
            // Errors return to the plug-in in this mode, so a call that raised one can still come
            // back normally. The recorded host calls are searched for it.
            if (!h.returned || !h.fault.empty() || hostCalls.find("error") != std::string::npos)
                fail(i, "handler code " + std::to_string(o.code) + " [" + hostCalls + "]" + h.fault);
            value = statement ? argumentVariable.ints[0] : h.result;
            // The low byte holds the operation, so this matches peeks in all three forms. They
            // share lastPeek with the exported peek.
            if ((o.code & 0xFF) == keywordPeekLap) {
                if (value < lastPeek) fail(i, "a peek went back from " + std::to_string(lastPeek) + " to " + std::to_string(value));
                lastPeek = value;
            }
            // After peeks of 500 and 900, a take lets the next peek be 40 without counting as a
            // step back.
            if ((o.code & 0xFF) == keywordTakeLap) lastPeek = 0;
        } else if (o.kind == Operation::reRegister) {
            // Re-registration and shutdown, as a runtime that restarts would do.
            const PluginCall r = callRegister(), t = callTerminate();
            if (!r.fault.empty() || !t.fault.empty() || !hostCalls.empty()) fail(i, "register and terminate [" + hostCalls + "]" + r.fault + t.fault);
        } else {
            // A take through a pointer gets value as its target; other calls get the eight-byte
            // buffer.
            const void* argument = o.kind == Operation::take && o.shape == onePointer ? static_cast<void*>(&value) : words;
            // Four words are passed whatever the shape, the last three being filler. argumentBytes
            // tells the convention check how much the callee must remove.
            const PluginCall c = callPlugin(o.fn, o.shape, {reinterpret_cast<uintptr_t>(argument), 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF},
                                            o.argumentBytes);
            const int32_t result = static_cast<int32_t>(c.result);
            if (!c.fault.empty()) fail(i, std::string(o.name) + ": " + c.fault);
            if (o.returnsZero && result != 0) fail(i, std::string(o.name) + " returned " + std::to_string(result));
            if (o.kind == Operation::peek) {
                if (result < lastPeek) fail(i, "a peek went back from " + std::to_string(lastPeek) + " to " + std::to_string(result));
                lastPeek = result;
            }
            if (o.kind == Operation::take) lastPeek = 0;
        }
        // The handler slots are compared here as well, so a repeated registration must write the
        // same addresses as the first.
        const std::string sentinel = sentinelReport(false);
        if (!sentinel.empty()) fail(i, sentinel);
    }
    const size_t memoryAtEnd = privateBytes();
    // The match must be exact. With 1000 calls or fewer the first reading was never taken, so
    // nothing is compared.
    if (total > 1000 && memoryAtEnd != memoryAt1000)
        fail(total, "private memory went from " + std::to_string(memoryAt1000) + " to " + std::to_string(memoryAtEnd));
    callTerminate();
    printf("soak: %ld calls over %zu operations, private memory %zu bytes at call 1000 and %zu at the end\n", total,
           operations.size(), memoryAt1000, memoryAtEnd);
    // The whole run counts as one test, however many calls failed.
    printf("%d passed, %d failed\n", failures ? 0 : 1, failures ? 1 : 0);
    return failures ? 1 : 0;
}
