#!/usr/bin/env bash
# The strip of the package's programs, as Debian's packaging helpers strip theirs: the symbols
# that nothing needs, and the compilers' notes (.comment) and the old-style .note section, which
# the program never reads. CMake calls it with the installed file alone.
exec strip --remove-section=.comment --remove-section=.note --strip-unneeded "$@"
