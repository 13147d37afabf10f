// main.cpp: qv_example_media, the generator of the example shows' own material.
#include "media.h"

#include <cstdio>

int main(int argc, char **argv) {
    if (argc == 2 && argv[1][0] != '-') return media_write(argv[1]) ? 0 : 1;
    fprintf(stderr, "usage: qv_example_media OUTDIR\n");
    return 2;
}
