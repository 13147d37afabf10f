// main.cpp: qv_assets, the command-line front of the asset generator.
#include "assets.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    if (argc == 4 && !strcmp(argv[1], "--contact-sheet"))
        return assets_contact_sheet(argv[2], argv[3]) ? 0 : 1;
    if (argc == 2 && argv[1][0] != '-') return assets_write(argv[1]) ? 0 : 1;
    fprintf(stderr, "usage: qv_assets OUTDIR\n"
                    "       qv_assets --contact-sheet DATADIR OUT.png\n");
    return 2;
}
