// Registration and the three handlers against a fake host and the fake clocks: the
// order of every host entry and clock call, and the errors raised, as tables.
#include <gtest/gtest.h>

#include <cstring>

#include "chronolap/lap_timer.h"
#include "tests/fake/fake_clock.h"
#include "tests/fake/fake_host.h"

namespace {

// Each pair is one element of the script's code, its type first and its value second, as the
// handlers see them through the host's two cursor integers.
typedef std::vector<std::pair<int32_t, int32_t>> Elements;
const Elements variableArgument = {{codeTypeVariable, 0}};
const Elements emptyParentheses = {openParen(), closeParen()};

// A registered plug-in on a linked lap ring (mark at counter 0, 1 count = 1 us).
void registered(Elements elements = {}) {
    // The resets come first because the registration and the initialisation below run on the
    // fakes' default settings. The function returns void because gtest's ASSERT macros need that.
    fakeClockReset();
    fakeHostReset();
    ASSERT_TRUE(hostRegister());
    fakeClock().counterValues = {0};
    ASSERT_EQ(initHRPCounter(), 0);
    fakeHostSetElements(std::move(elements));
    // Only the log is emptied, so a test's expected calls start after the setup while the request
    // and the mark stay in place.
    fakeClock().calls.clear();
}

}  // namespace

TEST(Registration, InstallsHandlersFirstAndRaises38PerFailedTimerStep) {
    // A failed capability read costs two errors even though periodMin is 1, while a wrong minimum
    // after a good read costs one. When errors return, timeBeginPeriod(1) is still called after
    // either; when they do not, the first error ends the registration and nothing follows it in
    // the log.
    const struct {
        uint32_t devCapsResult;
        uint32_t periodMin;
        uint32_t beginResult;
        bool errorsReturn;
        const char* calls;
    } cases[] = {
        {0, 1, 0, true, "timeGetDevCaps timeBeginPeriod(1)"},
        {5, 1, 0, true, "timeGetDevCaps hostRaiseError(38) hostRaiseError(38) timeBeginPeriod(1)"},
        {0, 0, 0, true, "timeGetDevCaps hostRaiseError(38) timeBeginPeriod(1)"},
        {0, 2, 0, true, "timeGetDevCaps hostRaiseError(38) timeBeginPeriod(1)"},
        {0, 1, 97, true, "timeGetDevCaps timeBeginPeriod(1) hostRaiseError(38)"},
        {5, 1, 97, true, "timeGetDevCaps hostRaiseError(38) hostRaiseError(38) timeBeginPeriod(1) hostRaiseError(38)"},
        {5, 1, 0, false, "timeGetDevCaps hostRaiseError(38)"},
        {0, 2, 0, false, "timeGetDevCaps hostRaiseError(38)"},
        {0, 1, 97, false, "timeGetDevCaps timeBeginPeriod(1) hostRaiseError(38)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calls);
        fakeClockReset();
        fakeHostReset();
        fakeHost().errorsReturn = c.errorsReturn;
        fakeClock().devCapsResult = c.devCapsResult;
        fakeClock().periodMin = c.periodMin;
        fakeClock().beginResult = c.beginResult;
        // The fields in front of the plug-in's part belong to the host. Filling them with a known
        // byte before the call lets the loop below find a write to any one of them.
        std::memset(fakeHost().registration.hostFieldsBefore, 0xCD, sizeof fakeHost().registration.hostFieldsBefore);
        const HostServiceRecord serviceBefore = fakeHost().service;

        // This equality holds because each row with errorsReturn false raises at least one error.
        // A new row without an error would need true here whatever its flag says.
        EXPECT_EQ(hostRegister(), c.errorsReturn);
        EXPECT_EQ(fakeClockCalls(), c.calls);
        EXPECT_EQ(fakeClock().devCapsSizeSeen, 8u);
        // These are checked in the rows where an error leaves the registration as well, so the
        // handlers must be stored before the first timer step that can raise.
        EXPECT_NE(fakeHost().registration.statementHandler, nullptr);
        EXPECT_NE(fakeHost().registration.valueHandler, nullptr);
        EXPECT_NE(fakeHost().registration.terminateHandler, nullptr);
        EXPECT_EQ(fakeHost().registration.serviceRecord, &fakeHost().service);
        const uint8_t* before = reinterpret_cast<const uint8_t*>(fakeHost().registration.hostFieldsBefore);
        for (size_t i = 0; i < sizeof fakeHost().registration.hostFieldsBefore; ++i) EXPECT_EQ(before[i], 0xCD);
        EXPECT_EQ(std::memcmp(&serviceBefore, &fakeHost().service, sizeof serviceBefore), 0);
    }
}

TEST(Registration, LeavesTheLapTimerAlone) {
    registered();
    // The mark is at 0, so a peek at 40 must read 40; a registration that restarted the timer at
    // this counter would make it 0.
    fakeClock().counterValues = {40};
    ASSERT_TRUE(hostRegister());
    EXPECT_EQ(fakeClockCalls(), "") << "a registration again reads no clock";
    EXPECT_EQ(peekLap(), 40) << "the mark is still the one initHRPCounter took";
}

TEST(Registration, AgainWhileHeldTakesTheNewCopiesAndRequestsNothingMore) {
    registered();
    EXPECT_EQ(fakeClock().outstandingRequests, 1);
    // A second host record at other addresses: the handlers must use its entries and cursor.
    static FakeHost second;
    // The copy still points at the first host's service record and cursor integers, so the lines
    // below redirect those pointers before the plug-in sees it.
    second = fakeHost();
    second.service = fakeHost().service;
    int32_t secondType = 0, secondValue = 40;
    second.service.nextCodeType = &secondType;
    second.service.nextCodeValue = &secondValue;
    second.registration.serviceRecord = &second.service;
    // The copy already carries the handler from the first registration. Clearing it makes the
    // later check prove that this registration stored one.
    second.registration.statementHandler = nullptr;
    // The entry is called directly because hostRegister works on the first host's registration,
    // not on this copy.
    hsp3cmdinit(&second.registration);
    EXPECT_EQ(fakeClock().outstandingRequests, 1);
    EXPECT_EQ(fakeClockCalls(), "") << "no timer step while the request is held";
    EXPECT_NE(second.registration.statementHandler, nullptr);
    int32_t type = 0;
    // The opening test reads the second host's integers (0, 40), the closing one too.
    second.registration.valueHandler(&type, 0x110);
    // The copied hostNextCode does not change the second host's integers, so the closing test
    // reads (0, 40) again: the type fits and the value does not, which makes one error 32. Reading
    // the first host's empty list instead would have raised 32 twice before the first
    // hostNextCode.
    EXPECT_EQ(fakeClockCalls(), "hostNextCode GetTickCount hostRaiseError(32) hostNextCode");
}

TEST(Registration, HoldsAtMostOneRequestAcrossRegistrationsAndTeardowns) {
    // Each row: what timeBeginPeriod answers at this registration, then whether the
    // runtime tears down after it; the OS's count of requests after each step.
    const struct {
        uint32_t beginResult;
        bool terminate;
        const char* calls;
        int outstanding;
    } steps[] = {
        {97, false, "timeGetDevCaps timeBeginPeriod(1) hostRaiseError(38)", 0},  // refused: nothing held
        {0, false, "timeGetDevCaps timeBeginPeriod(1)", 1},                      // so this one asks again
        {0, false, "", 1},                                                       // held: asks for nothing
        {0, true, "timeEndPeriod(1)", 0},                                        // released once
        {0, true, "", 0},                                                        // a second teardown releases nothing
        {0, false, "timeGetDevCaps timeBeginPeriod(1)", 1},                      // after teardown it asks again
    };
    fakeClockReset();
    fakeHostReset();
    // The rows form one sequence and must stay in this order, because each starts from the held or
    // released request the row before it left. That is why the resets stand outside the loop.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.calls);
        fakeClock().calls.clear();
        fakeClock().beginResult = s.beginResult;
        // The handler must store 0 itself; starting from -5 shows if it stores nothing.
        int32_t result = -5;
        if (s.terminate) {
            ASSERT_TRUE(hostTerminate(&result));
            EXPECT_EQ(result, 0);
        } else {
            ASSERT_TRUE(hostRegister());
        }
        EXPECT_EQ(fakeClockCalls(), s.calls);
        EXPECT_EQ(fakeClock().outstandingRequests, s.outstanding);
    }
}

namespace {
// A second set of host entries, swapped in after registration.
void otherRaiseError(int32_t error) { fakeClock().calls.push_back("otherRaiseError(" + std::to_string(error) + ")"); }
void otherNextCode() { fakeClock().calls.push_back("otherNextCode"); }
ScriptVariable otherVariable;
int32_t otherGetVarArray(HostVariable** variable) {
    fakeClock().calls.push_back("otherGetVarArray");
    *variable = reinterpret_cast<HostVariable*>(&otherVariable);
    return 0;
}
void otherSetVarArray(HostVariable*, int32_t, int32_t, const void*) { fakeClock().calls.push_back("otherSetVarArray"); }
}  // namespace

TEST(Registration, HostEntriesAreLookedUpAtEachCallNotKept) {
    registered(variableArgument);
    // The swap comes after registration, so a plug-in that had kept its own copies of the entries
    // would still log the host... names instead of the other... ones.
    fakeHost().service.hostNextCode = otherNextCode;
    fakeHost().service.hostGetVarArray = otherGetVarArray;
    fakeHost().service.hostSetVarArray = otherSetVarArray;
    fakeHost().service.hostRaiseError = otherRaiseError;
    int32_t result = 0, type = 0, *cell = nullptr;
    ASSERT_TRUE(hostStatement(0x010, &result));
    // 0x010 exercises the next, fetch and store entries but raises nothing. This unhandled code
    // reaches the error entry from the statement handler, and the bare 0x500 below reaches it from
    // the value handler.
    ASSERT_TRUE(hostStatement(0x001, &result));
    ASSERT_TRUE(hostValue(0x500, &type, &cell));
    // The replacement error entry returns, so both handlers run to their end and both errors 21
    // are logged.
    EXPECT_EQ(fakeClockCalls(),
              "otherNextCode otherGetVarArray GetTickCount otherSetVarArray otherNextCode otherRaiseError(21) "
              "otherRaiseError(21)");
}

TEST(StatementHandler, AdvancesFirstThenFetchesAndReadsInTheCodesOrder) {
    // The millisecond codes read their clock after the variable is fetched, the lap codes before
    // it. A lap therefore leaves out the time the host spends on the fetch, which changing the
    // order would add.
    const struct {
        int32_t code;
        const char* calls;
        int32_t variable;  // 777 means left alone
    } cases[] = {
        {0x000, "hostNextCode hostGetVarArray timeGetTime hostSetVarArray(4)", -1},
        {0x010, "hostNextCode hostGetVarArray GetTickCount hostSetVarArray(4)", INT32_MIN},
        {0x020, "hostNextCode QueryPerformanceCounter hostGetVarArray hostSetVarArray(4)", 250},
        {0x021, "hostNextCode QueryPerformanceCounter hostGetVarArray hostSetVarArray(4)", 250},
        {0x001, "hostNextCode hostRaiseError(21)", 777},
        {0x011, "hostNextCode hostRaiseError(21)", 777},
        {0x022, "hostNextCode hostRaiseError(21)", 777},
        {0x100, "hostNextCode hostRaiseError(21)", 777},
        {0x120, "hostNextCode hostRaiseError(21)", 777},
        {0x400, "hostNextCode hostRaiseError(21)", 777},
        {0x420, "hostNextCode hostRaiseError(21)", 777},
        {-1, "hostNextCode hostRaiseError(21)", 777},
        {INT32_MIN, "hostNextCode hostRaiseError(21)", 777},
    };
    for (bool errorsReturn : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << "code " << c.code << (errorsReturn ? "" : ", error leaves"));
            registered(variableArgument);
            fakeHost().errorsReturn = errorsReturn;
            // No handled code stores 777 with the clock values below, so finding it afterwards
            // means that nothing was stored.
            fakeHost().variable.ints[0] = 777;
            // The unsigned readings reach the script as signed integers with the same bits:
            // 0xFFFFFFFF is stored as -1 and 0x80000000 as INT32_MIN. The counter at 250, with the
            // mark at 0, gives a lap of 250.
            fakeClock().mmTime = 0xFFFFFFFFu;
            fakeClock().tickCount = 0x80000000u;
            fakeClock().counterValues = {250};
            int32_t result = -5;
            const bool returned = hostStatement(c.code, &result);
            EXPECT_EQ(fakeClockCalls(), c.calls);
            EXPECT_EQ(fakeHost().variable.ints[0], c.variable);
            // The cursor has moved by one even for a code that raises an error, since the advance
            // comes before the code is looked at.
            EXPECT_EQ(fakeHost().cursor, 1u);
            if (returned) {
                EXPECT_EQ(result, 0);
            }
            // In this table 777 marks the codes that raise error 21. Those return only when errors
            // return; the handled ones return in both passes.
            EXPECT_EQ(returned, errorsReturn || c.variable != 777);
            // The mark moved only for 0x020.
            fakeClock().counterValues = {300};
            // After 0x020 the mark is 250, so the lap at 300 is 50. After 0x021, which only peeks,
            // and after the other codes it is still 0, so the lap is 300.
            EXPECT_EQ(peekLap(), c.code == 0x020 ? 50 : 300);
        }
    }
}

TEST(ValueHandler, FormsTestAndConsumeExactlyTheirElements) {
    // The opening element fits and is passed, so the closing test meets (4, 5). Type and value are
    // both wrong, which makes two errors, and the one advance that follows leaves the real closing
    // element unread with the cursor at 2.
    const Elements argumentInside = {openParen(), {4, 5}, closeParen()};
    // Past the end of the list neither the type nor the value fits, so each parenthesis test
    // raises 32 twice. The cursor still moves on both times.
    const Elements nothing = {};
    // At the opening test this element has the right type and the wrong value, so 32 is raised
    // once. The closing test is then past the end and raises it twice.
    const Elements onlyClosing = {closeParen()};
    // The values 40 and 41 are those of the two parentheses but the types are not, so each test
    // raises 32 once.
    const Elements wrongTypes = {{1, 40}, {2, 41}};
    const struct {
        // Bit 0x400 alone chooses the form. With it the handler touches no elements, even for
        // 0x500; without it both parentheses are tested and passed, even for a code such as 0x000
        // that ends in error 21 between them.
        int32_t code;
        Elements elements;
        const char* calls;
        size_t cursor;
        bool setsResult;
    } cases[] = {
        {0x400, emptyParentheses, "timeGetTime", 0, true},
        {0x410, emptyParentheses, "GetTickCount", 0, true},  // parentheses after a bare name are not ours
        {0x420, nothing, "QueryPerformanceCounter", 0, true},
        {0x421, nothing, "QueryPerformanceCounter", 0, true},
        {0x422, emptyParentheses, "hostRaiseError(21)", 0, false},
        {0x500, emptyParentheses, "hostRaiseError(21)", 0, false},
        {0xC00, nothing, "hostRaiseError(21)", 0, false},
        {-1, nothing, "hostRaiseError(21)", 0, false},  // bit 0x400 set: bare form
        {0x100, emptyParentheses, "hostNextCode timeGetTime hostNextCode", 2, true},
        {0x110, emptyParentheses, "hostNextCode GetTickCount hostNextCode", 2, true},
        {0x120, emptyParentheses, "hostNextCode QueryPerformanceCounter hostNextCode", 2, true},
        {0x121, emptyParentheses, "hostNextCode QueryPerformanceCounter hostNextCode", 2, true},
        {0x122, emptyParentheses, "hostNextCode hostRaiseError(21) hostNextCode", 2, false},
        {0x000, emptyParentheses, "hostNextCode hostRaiseError(21) hostNextCode", 2, false},
        {0x800, emptyParentheses, "hostNextCode hostRaiseError(21) hostNextCode", 2, false},
        {0x110, argumentInside,
         "hostNextCode GetTickCount hostRaiseError(32) hostRaiseError(32) hostNextCode", 2, true},
        {0x100, nothing,
         "hostRaiseError(32) hostRaiseError(32) hostNextCode timeGetTime hostRaiseError(32) hostRaiseError(32) "
         "hostNextCode",
         2, true},
        {0x100, onlyClosing,
         "hostRaiseError(32) hostNextCode timeGetTime hostRaiseError(32) hostRaiseError(32) hostNextCode", 2, true},
        {0x100, wrongTypes, "hostRaiseError(32) hostNextCode timeGetTime hostRaiseError(32) hostNextCode", 2, true},
        {0x122, nothing,
         "hostRaiseError(32) hostRaiseError(32) hostNextCode hostRaiseError(21) hostRaiseError(32) "
         "hostRaiseError(32) hostNextCode",
         2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "code " << c.code << ": " << c.calls);
        registered(c.elements);
        fakeClock().mmTime = 1111;
        fakeClock().tickCount = 2222;
        fakeClock().counterValues = {3333};
        int32_t type = 0;
        int32_t* result = nullptr;
        // Leave a known value in the cell first, through the bare tick count.
        fakeClock().tickCount = 4444;
        // This code suits the purpose because the bare form leaves the cursor at 0 and a tick
        // count does not move the lap mark, so the case below still starts from a fresh state.
        ASSERT_TRUE(hostValue(0x410, &type, &result));
        fakeClock().tickCount = 2222;
        fakeClock().calls.clear();
        // The type is cleared so that the 4 expected below has to be written by the second call,
        // also when that call raises errors.
        type = 0;
        int32_t* again = nullptr;
        ASSERT_TRUE(hostValue(c.code, &type, &again));
        EXPECT_EQ(fakeClockCalls(), c.calls);
        EXPECT_EQ(fakeHost().cursor, c.cursor);
        EXPECT_EQ(type, 4);
        EXPECT_EQ(again, result) << "always the one static cell";
        // The low byte selects the clock: 1111 for timeGetTime, 2222 for the tick count and 3333
        // for a lap from the mark at 0. The value chosen for an unhandled code is not used.
        const int32_t expected = (c.code & 0xFF) == 0x00 ? 1111 : (c.code & 0xFF) == 0x10 ? 2222 : 3333;
        // An unhandled code must leave the cell alone, so the host then reads the 4444 of the
        // earlier call again.
        EXPECT_EQ(*again, c.setsResult ? expected : 4444);
    }
}

TEST(ValueHandler, AnErrorThatDoesNotReturnLeavesNothingHalfDone) {
    registered(Elements{});  // no parentheses at all
    fakeHost().errorsReturn = false;
    int32_t type = 0;
    int32_t* result = nullptr;
    EXPECT_FALSE(hostValue(0x120, &type, &result));
    // With errors that return, a missing opening parenthesis gives two errors 32 and the call goes
    // on. Here the first one ends it, before any advance or counter read.
    EXPECT_EQ(fakeClockCalls(), "hostRaiseError(32)");
    // The next call works as usual, and the mark was not moved by the abandoned one.
    fakeHostSetElements(emptyParentheses);
    fakeHost().errorsReturn = true;
    fakeClock().counterValues = {90};
    ASSERT_TRUE(hostValue(0x121, &type, &result));
    EXPECT_EQ(*result, 90);
    EXPECT_EQ(type, 4);
}

TEST(LapCodes, ShareOneMarkWithEachOtherAndTheExports) {
    enum Via { Statement, Function, Bare, ExportTake, ExportPeek };
    // Codes 0x020, 0x120 and 0x420 and the first export take a lap and move the mark; 0x021, 0x121
    // and 0x421 and the second export only peek. The marks run 0, 500, 900, 1000, 1100, so 0x121
    // at 800 gives 300 and the 0x020 at 900 still gives 400.
    const struct {
        Via via;
        int32_t code;
        int64_t counter;
        int32_t micros;
    } steps[] = {
        {Bare, 0x420, 500, 500},
        {Function, 0x121, 800, 300},  // since that 0x420
        {Statement, 0x020, 900, 400},
        {Statement, 0x021, 950, 50},
        {Statement, 0x021, 990, 90},  // same mark, not smaller
        {ExportTake, 0, 1000, 100},
        {Bare, 0x421, 1010, 10},
        {Function, 0x120, 1100, 100},
        {ExportPeek, 0, 1150, 50},
    };
    // The setup runs once, outside the loop, because each step measures from the mark that the
    // earlier steps left.
    registered();
    for (const auto& s : steps) {
        SCOPED_TRACE(s.counter);
        fakeClock().counterValues = {s.counter};
        int32_t got = 0, type = 0, *cell = nullptr, status = 0;
        switch (s.via) {
        case Statement:
            // Statements and parenthesised calls use up their elements, so these are supplied
            // again at each such step. The bare form needs none.
            fakeHostSetElements(variableArgument);
            ASSERT_TRUE(hostStatement(s.code, &status));
            got = fakeHost().variable.ints[0];
            break;
        case Function:
            fakeHostSetElements(emptyParentheses);
            ASSERT_TRUE(hostValue(s.code, &type, &cell));
            got = *cell;
            break;
        case Bare:
            ASSERT_TRUE(hostValue(s.code, &type, &cell));
            got = *cell;
            break;
        case ExportTake: got = aqueryHRPmicrosec_cfunc(); break;
        case ExportPeek: got = aqueryHRPmicrosec_n_cfunc(); break;
        }
        EXPECT_EQ(got, s.micros);
        EXPECT_TRUE(fakeHost().errors.empty());
    }
}

TEST(TerminateHandler, ReleasesAHeldRequestAndNeverRaises) {
    // Teardown runs where an error cannot be delivered: refused or not, it raises nothing.
    const struct {
        // A refused release (97) leaves the system's count at 1 and still raises nothing. A
        // request refused at registration was never held, so the teardown has nothing to release
        // and makes no call.
        uint32_t beginResult;  // at registration: 0 holds the request
        uint32_t endResult;
        const char* calls;
        int outstanding;
    } cases[] = {
        {0, 0, "timeEndPeriod(1)", 0},
        {0, 97, "timeEndPeriod(1)", 1},
        {97, 0, "", 0},
    };
    for (bool errorsReturn : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.calls << (errorsReturn ? "" : ", errors leave"));
            fakeClockReset();
            fakeHostReset();
            fakeClock().beginResult = c.beginResult;
            ASSERT_EQ(hostRegister(), true);
            // This is set only after the registration, which raises error 38 in the refused row
            // and must be able to run to its end.
            fakeHost().errorsReturn = errorsReturn;
            fakeClock().calls.clear();
            // The refused registration has recorded its error 38, which would otherwise fail the
            // check that the teardown raised none.
            fakeHost().errors.clear();
            fakeClock().endResult = c.endResult;
            int32_t result = -5;
            // The handler must return in the pass where errors leave as well, which it could not
            // do if it raised one.
            EXPECT_TRUE(hostTerminate(&result));
            EXPECT_EQ(result, 0);
            EXPECT_EQ(fakeClockCalls(), c.calls);
            EXPECT_TRUE(fakeHost().errors.empty());
            EXPECT_EQ(fakeClock().outstandingRequests, c.outstanding);
            EXPECT_NE(fakeHost().registration.statementHandler, nullptr) << "handlers stay installed";
        }
    }
}

TEST(StatementHandler, StoresAnIntAsTheHostsOwnStatementsDo) {
    // The variable's type and the element the script named, before; after, its type and
    // elements, or the host's error 31 for an element past the first of another type.
    const struct {
        // Only element 0 may change the variable's type. A double stored at element 0 becomes an
        // int with the other elements 0, while element 1 of a double raises 31 and the type stays
        // 3.
        int32_t type, element;
        int32_t code;
        int32_t typeAfter;
        std::vector<int32_t> ints;  // empty: the store raised 31
    } cases[] = {
        {4, 0, 0x000, 4, {1111, 7, 7, 7}},  // an int: its element changes, nothing else
        {4, 2, 0x010, 4, {7, 7, 2222, 7}},
        {4, 3, 0x020, 4, {7, 7, 7, 250}},
        {3, 0, 0x000, 4, {1111, 0, 0, 0}},  // a double becomes an int holding the value
        {2, 0, 0x021, 4, {250, 0, 0, 0}},   // so does a string
        {3, 1, 0x010, 3, {}},
        {2, 2, 0x020, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " element " << c.element << " code " << c.code);
        registered(variableArgument);
        fakeHost().variable.type = c.type;
        fakeHost().variable.element = c.element;
        // Filling with 7 separates elements left alone from elements cleared by a change of type:
        // {1111, 7, 7, 7} against {1111, 0, 0, 0}.
        for (int32_t& v : fakeHost().variable.ints) v = 7;
        fakeClock().mmTime = 1111;
        fakeClock().tickCount = 2222;
        fakeClock().counterValues = {250};
        int32_t result = -5;
        // Error 31 comes from the host's own store and does not return to the handler, so the call
        // counts as left although the setup keeps errors returning.
        EXPECT_EQ(hostStatement(c.code, &result), !c.ints.empty());
        EXPECT_EQ(fakeHost().variable.type, c.typeAfter);
        if (c.ints.empty()) {
            EXPECT_EQ(fakeHost().errors, std::vector<int32_t>{31});
        } else {
            EXPECT_EQ(std::vector<int32_t>(fakeHost().variable.ints, fakeHost().variable.ints + 4), c.ints);
            EXPECT_TRUE(fakeHost().errors.empty());
        }
    }
}
