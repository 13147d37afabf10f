// main.cpp: qv_assets, the command-line front of the asset generator.
#include "assets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    if ((argc == 4 || argc == 6) && !strcmp(argv[1], "--contact-sheet")) {
        // Without FIRST and LAST the range is -1 to 168: the frame picture, then every slot up to
        // 168.
        int first = argc == 6 ? atoi(argv[4]) : -1, last = argc == 6 ? atoi(argv[5]) : 168;
        return assets_contact_sheet(argv[2], argv[3], first, last) ? 0 : 1;
    }
    if (argc == 2 && !strcmp(argv[1], "--text-rows")) {
        fputs(assets_text_rows().c_str(), stdout);
        return 0;
    }
    // A single argument not starting with '-' is the output directory. Exit codes: 0 for success,
    // 1 for failure, 2 for usage.
    if (argc == 2 && argv[1][0] != '-') return assets_write(argv[1]) ? 0 : 1;
    fprintf(stderr, "usage: qv_assets OUTDIR\n"
                    "       qv_assets --contact-sheet DATADIR OUT.png [FIRST LAST]\n"
                    "       qv_assets --text-rows   (where the scroller pictures' words sit)\n");
    return 2;
}
