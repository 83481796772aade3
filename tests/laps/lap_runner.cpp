// The lap table's runner, shared by every target's program.
#include "tests/laps/lap_runner.h"

#include <fenv.h>
#include <stdio.h>

#include <map>

// Plays each row of the lap table into a target's clock under four rounding modes and writes the
// answers as one text line per mode and row. A second step looks those lines up in an expected
// file by the text before the colon. The progress record is set before each call into the target,
// so a trap handler can tell which one was under way.
LapProgress lapProgress;

const char* const roundingModeNames[4] = {"nearest", "down", "up", "toward-zero"};
// Same order as the names above: one index picks from both arrays.
const int roundingModes[4] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};

namespace {

// After a call made with the flags clear: " (raised ...)" naming the ones it raised.
std::string raisedFlags() {
    // Inexact is left out, since ordinary rounded division raises it.
    const int raised = fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    if (!raised) return "";
    std::string note = " (raised";
    if (raised & FE_INVALID) note += " invalid";
    if (raised & FE_DIVBYZERO) note += " zero-divide";
    if (raised & FE_OVERFLOW) note += " overflow";
    return note + ")";
}

}  // namespace

std::vector<std::string> lapLines(const LapTarget& target) {
    std::vector<std::string> lines;
    const int originalMode = fegetround();
    for (int m = 0; m < 4; ++m) {
        for (const LapRow& row : lapRows) {
            if (!target.canScript(row)) continue;
            // Initialised under the default mode, queried under another: the thread's
            // mode counts at each query, whatever it was when the frequency was read.
            lapProgress = {roundingModeNames[m], &row, -1};
            target.script(row.frequency, row.mark);
            // The flags are sticky; without this, one raised earlier would be blamed on the
            // initialisation.
            feclearexcept(FE_ALL_EXCEPT);
            const int32_t status = target.init();
            const std::string initFlags = raisedFlags();
            fesetround(roundingModes[m]);
            std::string line = std::string(roundingModeNames[m]) + " " + row.name + ":";
            if (status != 0) line += " init " + std::to_string(status);
            line += initFlags;
            // The string's terminator ends the row, so a row needs as many readings as letters.
            for (int i = 0; row.queries[i]; ++i) {
                lapProgress.query = i;
                target.script(row.frequency, row.readings[i]);
                feclearexcept(FE_ALL_EXCEPT);
                const int32_t lap = row.queries[i] == 'T' ? target.take() : target.peek();
                line += " " + std::to_string(lap) + raisedFlags();
            }
            // Put back before the next row, whose initialisation must run under the original mode.
            fesetround(originalMode);
            lines.push_back(line);
        }
    }
    return lines;
}

int compareWithExpected(const std::vector<std::string>& lines, const char* expectedFile) {
    FILE* f = fopen(expectedFile, "rb");
    if (!f) {
        printf("cannot read %s\n", expectedFile);
        return 1;
    }
    std::map<std::string, std::string> expected;  // "MODE ROW" -> the whole line
    char buffer[512];
    while (fgets(buffer, sizeof buffer, f)) {
        std::string s(buffer);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        // The key stops at the first colon, "nearest 1 Hz" for example, so a row name must not
        // contain one.
        const size_t colon = s.find(':');
        if (s.empty() || s[0] == '#' || colon == std::string::npos) continue;
        expected[s.substr(0, colon)] = s;
    }
    fclose(f);
    int differing = 0;
    for (const std::string& line : lines) {
        const auto it = expected.find(line.substr(0, line.find(':')));
        if (it != expected.end() && it->second == line) continue;
        ++differing;
        printf("got      %s\nexpected %s\n", line.c_str(), it == expected.end() ? "(no such row)" : it->second.c_str());
    }
    printf("%zu of %zu expected lap lines run, %d differ\n", lines.size(), expected.size(), differing);
    // Expected rows that this target did not run are no failure and show only in the printed
    // counts. Running no line at all is a failure, as nothing was compared.
    return differing || lines.empty() ? 1 : 0;
}
