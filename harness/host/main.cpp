// The stand-in HSP 3 host's command line.
//   hsp3_host [--dll PATH] SCRIPT   runs a script and prints its transcript
//   hsp3_host --check CASES         runs each case on a freshly loaded library
//   hsp3_host --sweep SEED          every code from -4096 to 8191 and random ones
//   hsp3_host --soak N              N calls over every export and handler code
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "harness/host/host.h"

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc >= 3 && !strcmp(argv[1], "--dll")) {
        chronolapPath = argv[2];
        argv += 2;
        argc -= 2;
    }
    if (argc == 3 && !strcmp(argv[1], "--check")) return checkCases(argv[2]);
    if (argc == 3 && !strcmp(argv[1], "--soak")) return soak(atol(argv[2]));
    if (argc == 3 && !strcmp(argv[1], "--sweep")) return sweep(static_cast<uint32_t>(strtoul(argv[2], nullptr, 0)));
    if (argc == 2 && argv[1][0] != '-') return runScript(argv[1]);
    fprintf(stderr, "usage: hsp3_host [--dll PATH] SCRIPT | --check CASES | --sweep SEED | --soak N\n");
    return 2;
}
