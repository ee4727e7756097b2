// Another process that takes the lock at the path it is given, says on its output whether it
// holds it ('y' or 'n'), and keeps it until its input ends or it is killed.
#include <cstdio>

#include "app/lock/UpdaterLock.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        return 2;
    }
    const CUpdaterLock lock(argv[1]);
    std::fputc(lock.IsHeld() ? 'y' : 'n', stdout);
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    return 0;
}
