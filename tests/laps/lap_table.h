// One table of scripted counter sequences for the lap arithmetic, run through every
// shipped library and compared with one file of expected laps: every target must give
// the same laps to the bit, under each rounding mode.
#pragma once
#include <stdint.h>

struct LapRow {
    const char* name;
    int64_t frequency;      // what the frequency read answers
    int64_t mark;           // the counter read by the initialisation
    const char* queries;    // T takes a lap, P peeks one; one per reading
    int64_t readings[8];    // what each query's counter read answers
};

constexpr int64_t p2(int n) { return INT64_C(1) << n; }
constexpr int64_t gigahertz = 1000000000;

const LapRow lapRows[] = {
    {"1 MHz, divided before multiplied", 1000000, 0, "TTTTPT", {249, 500, 751, 761, 1011, 1011}},
    {"10 MHz, under a microsecond and negative", 10000000, 100, "TTTP", {109, 92, 87, 0}},
    {"10 MHz, a minute", 10000000, 0, "TP", {600000000, 600000010}},
    {"3.579545 MHz", 3579545, 5, "TTT", {3579550, 3579551, 3579551 + 123456789}},
    {"1 Hz", 1, 0, "TTTT", {1, 3, 3 + p2(33), 3 + p2(33) + 9223372036855}},
    {"1 Hz, negative past int64", 1, 0, "PP", {-9223372036855, -9223372036854}},
    {"1 kHz past 2^31 us", 1000, 0, "TT", {1, 2147485}},
    {"2.4 GHz", 2400000000, 0, "TTT", {2400, 4799, 4799 + p2(40)}},
    {"2^32 + 1 Hz", p2(32) + 1, 0, "TTP", {p2(32) + 1, p2(32) + 12346, p2(62)}},
    {"2^53 + 1 Hz, not a binary64", p2(53) + 1, 0, "TTTP", {p2(53) + 1, p2(53) + 4, p2(62), -p2(61)}},
    {"2^62 Hz", p2(62), 0, "PPP", {p2(62), p2(61) + 3, -p2(62)}},
    {"zero frequency", 0, 0, "TPT", {12345, -7, 12345}},
    {"1 MHz, the counter wraps", 1000000, INT64_MAX - 9, "TP", {INT64_MIN + 10, INT64_MIN + 11}},
    {"1 MHz, around 2^31 us", 1000000, 0, "PPPPPP", {p2(31) - 1, p2(31), p2(31) + 1, p2(32) - 1, p2(32), p2(32) + 1}},
    {"1 MHz, around 2^53 us", 1000000, 0, "PPPPP", {p2(53) - 1, p2(53), p2(53) + 1, p2(53) + 3, -(p2(53) + 1)}},
    {"1 GHz", gigahertz, 0, "TTTTP", {250000, 250999, 251000, 501001000, 501001999}},
    {"1 GHz, negative", gigahertz, 10 * gigahertz, "TTP", {10 * gigahertz - 1700, 10 * gigahertz - 2200, 0}},
    {"1 GHz, around 2^31 us", gigahertz, gigahertz, "PPPP",
     {gigahertz + (p2(31) - 1) * 1000, gigahertz + p2(31) * 1000, gigahertz + p2(32) * 1000 + 999, gigahertz + p2(32) * 1000 - 1}},
    {"1 GHz, around 2^53 us", gigahertz, -p2(62), "PPP", {-p2(62) + p2(53) * 1000, -p2(62) + p2(53) * 1000 + 999, INT64_MAX}},
    {"1 GHz, the counter wraps", gigahertz, INT64_MAX - 999, "TP", {INT64_MIN + 1000, INT64_MIN + 2001}},
    // Where a division by zero, a NaN or an out-of-range conversion would trap a thread
    // that unmasks them, and the edges of the quick path's ranges.
    {"zero frequency, 64-bit differences", 0, 0, "PPPT", {p2(40), INT64_MIN, INT64_MAX, 0}},
    {"2^53 + 1 Hz, zero and wide differences", p2(53) + 1, 5, "PPPT", {5, p2(40), INT64_MIN + 5, 4}},
    {"-1 MHz", -1000000, 0, "TTP", {250, 0, -p2(31)}},
    {"999999 Hz, the widest 32-bit differences", 999999, 0, "PPPP", {p2(31) - 1, -p2(31), 999999, -1}},
    {"1 MHz, the widest 32-bit differences", 1000000, 0, "PPP", {p2(31) - 1, -p2(31), -p2(31) + 1}},
    {"1 MHz, around 2^62 and 2^63 counts", 1000000, 0, "PPPPPP",
     {p2(62) - 1, p2(62), -p2(62), -p2(62) - 1, INT64_MAX, INT64_MIN}},
    {"1 GHz, around 2^62 counts", gigahertz, 0, "PPPP", {p2(62) - 1, p2(62), -p2(62), -p2(62) - 1}},
};
