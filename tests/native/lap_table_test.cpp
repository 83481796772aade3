// The expected laps of the lap table, proved twice: against plain binary64 arithmetic
// under each rounding mode (the rule itself), and through the lap ring on the fake
// clocks. The shipped libraries are held to the same file on every target.
// CHRONO_WRITE_EXPECTED_LAPS=FILE writes the reference lines to FILE instead.
#include <fenv.h>
#include <stdio.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cmath>

#include "chronolap/lap_timer.h"
#include "tests/fake/fake_clock.h"
#include "tests/laps/lap_runner.h"

namespace {

const char* expectedFile() { return CHRONO_SOURCE_DIR "/tests/laps/expected.txt"; }

// The rule in plain C++: convert, divide, multiply, truncate, -2^63 when out of range.
int64_t referenceMicroseconds(int64_t difference, int64_t frequency) {
    volatile double d = static_cast<double>(difference);
    volatile double f = static_cast<double>(frequency);
    volatile double product = d / f * 1000000.0;
    const double p = product;
    return std::isfinite(p) && p > -9223372036854775808.0 && p < 9223372036854775808.0 ? static_cast<int64_t>(p)
                                                                                      : INT64_MIN;
}

std::vector<std::string> referenceLines() {
    std::vector<std::string> lines;
    for (int m = 0; m < 4; ++m) {
        for (const LapRow& row : lapRows) {
            std::string line = std::string(roundingModeNames[m]) + " " + row.name + ":";
            int64_t mark = row.mark;
            for (int i = 0; row.queries[i]; ++i) {
                const int64_t difference =
                    static_cast<int64_t>(static_cast<uint64_t>(row.readings[i]) - static_cast<uint64_t>(mark));
                fesetround(roundingModes[m]);
                const int64_t micros = referenceMicroseconds(difference, row.frequency);
                fesetround(FE_TONEAREST);
                line += " " + std::to_string(static_cast<int32_t>(static_cast<uint32_t>(micros)));
                if (row.queries[i] == 'T') mark = row.readings[i];
            }
            lines.push_back(line);
        }
    }
    return lines;
}

const LapTarget fakeClockTarget = {
    [](const LapRow&) { return true; },
    [](int64_t frequency, int64_t counter) {
        fakeClock().frequency = frequency;
        fakeClock().counterValues = {counter};
    },
    initHRPCounter, takeLap, peekLap};

}  // namespace

TEST(LapTable, TheExpectedLapsAreTheRuleUnderEachRoundingMode) {
    const std::vector<std::string> lines = referenceLines();
    if (const char* out = getenv("CHRONO_WRITE_EXPECTED_LAPS")) {
        FILE* f = fopen(out, "w");
        ASSERT_NE(f, nullptr);
        fprintf(f, "# Laps of tests/laps/lap_table.h: convert, divide, multiply, truncate, low 32 bits.\n");
        for (const std::string& l : lines) fprintf(f, "%s\n", l.c_str());
        fclose(f);
    }
    EXPECT_EQ(compareWithExpected(lines, expectedFile()), 0);
}

TEST(LapTable, TheLapRingGivesTheExpectedLaps) {
    fakeClockReset();
    EXPECT_EQ(compareWithExpected(lapLines(fakeClockTarget), expectedFile()), 0);
}
