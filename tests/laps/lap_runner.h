// Runs the lap table through one target's lap queries under each rounding mode and
// compares the laps with the expected file, line for line.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "tests/laps/lap_table.h"

struct LapTarget {
    // False for a row this target's clock cannot answer (the Linux counter runs at 1 GHz).
    bool (*canScript)(const LapRow& row);
    void (*script)(int64_t frequency, int64_t counter);  // what the next reads answer
    int32_t (*init)();
    int32_t (*take)();
    int32_t (*peek)();
};

// The call under way, for a target that reports a floating-point trap: the rounding
// mode, the row, and the query's index (-1: the initialisation).
struct LapProgress {
    const char* mode = "";
    const LapRow* row = nullptr;
    int query = -1;
};
extern LapProgress lapProgress;

extern const char* const roundingModeNames[4];
extern const int roundingModes[4];

// "MODE ROW: lap lap ..." for every row the target can script, in table order. A call
// that leaves the invalid, zero-divide or overflow flag raised (none may: a host thread
// can unmask them) adds a note to its line, so the line differs from the expected one.
std::vector<std::string> lapLines(const LapTarget& target);
// Prints the lines that differ from the expected file; the process's exit status.
int compareWithExpected(const std::vector<std::string>& lines, const char* expectedFile);
