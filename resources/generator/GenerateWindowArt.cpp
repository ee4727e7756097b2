// Writes the window's logo and icon as PNG files to the paths named on the command line, and,
// for the Windows program's resources, the icon as a Windows icon file to a third path when one
// is named. Run by the build.
#include <cstdio>

#include "IcoWriter.h"
#include "WindowArt.h"

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s <logo file> <icon file> [<Windows icon file>]\n", argv[0]);
        return 2;
    }
    const Arc4Art::CPicture icon = Arc4Art::DrawIcon();
    if (!Arc4Art::WritePng(Arc4Art::DrawLogo(), argv[1]) || !Arc4Art::WritePng(icon, argv[2]) ||
        (argc == 4 && !Arc4Art::WriteIco(icon, argv[3]))) {
        std::fprintf(stderr, "%s: cannot write the pictures\n", argv[0]);
        return 1;
    }
    return 0;
}
