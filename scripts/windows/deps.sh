#!/usr/bin/env bash
# Builds the libraries that the Windows build links, once per machine, into a folder outside the
# tree: GoogleTest from the sources that Debian's googletest package installs, and the toolkit's
# base library from Debian's own source package. Each is kept under a name made of its source
# version and the cross compiler's, so that a new version of either builds anew and an old build
# is never taken for it. Prints the install prefixes, one a line, for CMAKE_FIND_ROOT_PATH.
#
# Usage: deps.sh   (ARC4_WINDOWS_CACHE names the folder; by default ~/.cache/arc4-update/windows)
set -euo pipefail

home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
cache=${ARC4_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$home/.cache}/arc4-update/windows}
toolchain=$(cd "$(dirname "$0")/../../cmake" && pwd)/mingw-w64.cmake
jobs=$(nproc)
compiler=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)
mkdir -p "$cache"

# One build at a time per cache: a second caller waits, then finds the first one's result.
exec 9>"$cache/.lock"
flock 9

# Builds $1 into $cache/$1 through the function $2 unless it is there. The function configures for
# that prefix and installs into a staging folder (DESTDIR), which is moved into place only once the
# whole build has worked: a build that stops half way leaves only its scratch folder, which the
# next attempt clears.
cached() {
    local name=$1 build=$2
    local prefix=$cache/$name
    if [ ! -d "$prefix" ]; then
        local scratch=$cache/.scratch-$name
        rm -rf "$scratch" && mkdir -p "$scratch"
        echo "Building $name for Windows (once per machine) ..." >&2
        (export DESTDIR=$scratch/stage && "$build" "$scratch" "$prefix") >"$scratch/build.log" 2>&1 || {
            tail -30 "$scratch/build.log" >&2
            echo "deps.sh: building $name failed; the whole log is $scratch/build.log" >&2
            exit 1
        }
        mv "$scratch/stage$prefix" "$prefix"
        rm -rf "$scratch"
    fi
    echo "$prefix"
}

build_googletest() {
    local scratch=$1 prefix=$2
    cmake -S /usr/src/googletest -B "$scratch/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
          -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
    cmake --build "$scratch/build" -j"$jobs"
    cmake --install "$scratch/build"
}

# Debian's source package through a list of deb-src entries of its own, made from the machine's
# apt sources (the same archives and suites), so that neither the system's apt setup nor this
# tree names an archive.
fetch_source() {
    local package=$1 dir=$2
    mkdir -p "$dir/apt/parts" "$dir/apt/lists/partial"
    local list
    for list in /etc/apt/sources.list.d/*.sources; do
        [ -e "$list" ] || continue
        sed 's/^Types: .*/Types: deb-src/' "$list"
        echo
    done >"$dir/apt/parts/source.sources"
    if [ -e /etc/apt/sources.list ]; then
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$dir/apt/parts/source.list"
    fi
    local options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$dir/apt/parts"
                   -o "Dir::State::Lists=$dir/apt/lists" -o APT::Sandbox::User=root)
    apt-get "${options[@]}" update
    (cd "$dir" && apt-get "${options[@]}" source --download-only "$package")
}

# The base library alone (no windows): the framing core's timers and events, and the test entry
# point's event loop. Debian's tarball strips the zlib that the toolkit bundles; the system's
# mingw-w64 zlib stands in.
build_wxbase() {
    local scratch=$1 prefix=$2
    fetch_source "wxwidgets3.2=$wxwidgets" "$scratch"
    tar -C "$scratch" -xf "$scratch"/wxwidgets3.2_*.orig.tar.xz
    mkdir -p "$scratch/build"
    cd "$scratch/build"
    "$scratch"/wxWidgets-*/configure --host=x86_64-w64-mingw32 --build="$(gcc -dumpmachine)" \
        --prefix="$prefix" CC=x86_64-w64-mingw32-gcc-posix CXX=x86_64-w64-mingw32-g++-posix \
        --with-msw --disable-gui --disable-shared --enable-cxx11 \
        --with-zlib=sys --with-regex=builtin --without-expat --without-liblzma \
        --disable-sockets --disable-webrequest --disable-secretstore
    make -j"$jobs"
    make install DESTDIR="$DESTDIR"
    # wx/init.h includes wx/msw/init.h on Windows, but the toolkit's makefile lists that header
    # with the windows' headers only, so a base-only build leaves it out.
    local source=("$scratch"/wxWidgets-*)
    install -m 644 "${source[0]}/include/wx/msw/init.h" "$DESTDIR$prefix/include/wx-3.2/wx/msw/"
}

googletest=$(dpkg-query -W -f='${Version}' googletest)
# The toolkit's source at the version of the Linux build's toolkit.
wxwidgets=$(dpkg-query -W -f='${source:Version}' libwxbase3.2-1)
cached "googletest-$googletest-mingw-$compiler" build_googletest
cached "wxbase-$wxwidgets-mingw-$compiler" build_wxbase
