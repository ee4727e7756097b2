// Writes the window's logo and icon as PNG files to the paths named on the command line. Run by
// the build.
#include <cstdio>

#include "WindowArt.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <logo file> <icon file>\n", argv[0]);
        return 2;
    }
    if (!Arc4Art::WritePng(Arc4Art::DrawLogo(), argv[1]) || !Arc4Art::WritePng(Arc4Art::DrawIcon(), argv[2])) {
        std::fprintf(stderr, "%s: cannot write the pictures\n", argv[0]);
        return 1;
    }
    return 0;
}
