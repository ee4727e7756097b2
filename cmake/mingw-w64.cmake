# The cross toolchain of the Windows build: 64-bit Windows through Debian's mingw-w64 with POSIX
# threads (std::thread and std::mutex need them), every program linked statically so that it needs
# no DLL beside it, and the tests run under wine (scripts/windows/wine.sh).
#
# ARC4_WINDOWS_PREFIXES: the install prefixes of the cross-built libraries (scripts/windows/deps.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Libraries and headers come from the cross prefixes only; programs (wx-config among them) from
# the build machine. The prefixes reach the compiler checks' own projects too.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ARC4_WINDOWS_PREFIXES)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${ARC4_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows/wine.sh)
