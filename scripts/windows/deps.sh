#!/usr/bin/env bash
# Builds the libraries that the Windows build links, once per machine, into a folder outside the
# tree: GoogleTest from the sources that Debian's googletest package installs, and the toolkit
# (its Windows port, windows included) with the image and XML libraries it reads through, each
# from Debian's own source package. Each is kept under a name made of its source version and the
# cross compiler's, so that a new version of either builds anew and an old build is never taken
# for it. Prints the install prefixes, one a line, for CMAKE_FIND_ROOT_PATH.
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

# Builds NAME into $cache/NAME through FUNCTION SCRATCH PREFIX ARGS... unless it is there. The
# function configures for that prefix and installs into a staging folder (DESTDIR), which is moved
# into place only once the whole build has worked: a build that stops half way leaves only its
# scratch folder, which the next attempt clears.
cached() {
    local name=$1 build=$2
    shift 2
    local prefix=$cache/$name
    if [ ! -d "$prefix" ]; then
        local scratch=$cache/.scratch-$name
        rm -rf "$scratch" && mkdir -p "$scratch"
        echo "Building $name for Windows (once per machine) ..." >&2
        # Run as a statement of its own: in a condition (|| or if) the shell would not stop the
        # build at its first failing step.
        set +e
        (set -e && export DESTDIR=$scratch/stage && "$build" "$scratch" "$prefix" "$@") >"$scratch/build.log" 2>&1
        local status=$?
        set -e
        if [ "$status" -ne 0 ]; then
            tail -30 "$scratch/build.log" >&2
            echo "deps.sh: building $name failed; the whole log is $scratch/build.log" >&2
            exit 1
        fi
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

# Debian's source package PACKAGE=VERSION, its patches applied, in $2/source. It comes through a
# list of deb-src entries of its own, made from the machine's apt sources (the same archives and
# suites), so that neither the system's apt setup nor this tree names an archive.
unpack_source() {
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
    cd "$dir"
    if ! apt-get "${options[@]}" source --download-only "$package"; then
        echo "deps.sh: the archives no longer have $package; 'apt-get update' brings the machine's lists up to date" >&2
        return 1
    fi
    # The files came by hashes from the archive's signed index: the source's own signature adds
    # nothing, and the machine need have no keyring for it.
    dpkg-source --no-check -x "$dir"/*.dsc "$dir/source"
}

# Configures by CMake the source in $1/source/FOLDER for Windows with the options given, builds it
# and installs it for the prefix $2.
cmake_install() {
    local scratch=$1 prefix=$2 folder=$3
    shift 3
    cmake -S "$scratch/source/$folder" -B "$scratch/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
          -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
    cmake --build "$scratch/build" -j"$jobs"
    cmake --install "$scratch/build"
}

# The image and XML libraries of the toolkit, static, without their programs and tests.
build_libpng() {
    unpack_source "libpng1.6=$png" "$1"
    cmake_install "$1" "$2" . -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
}

# Without the assembler's SIMD routines, which would need nasm: the program decodes no JPEG
# picture, so their speed is of no use to it.
build_libjpeg() {
    unpack_source "libjpeg-turbo=$jpeg" "$1"
    cmake_install "$1" "$2" . -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
}

# Debian builds expat with autotools, whose configuration header defines XML_DTD as 1; the
# fixes that Debian carries test its value, which the CMake header leaves empty. XML_GE is set
# as Debian's own build sets it (the parser's tracking of its memory use).
build_expat() {
    unpack_source "expat=$expat" "$1"
    sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$1/source/expat/expat_config.h.cmake"
    cmake_install "$1" "$2" expat -DCMAKE_C_FLAGS=-DXML_GE=1 -DEXPAT_SHARED_LIBS=OFF \
                  -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF \
                  -DEXPAT_BUILD_DOCS=OFF
}

# The toolkit's Windows port, static, with Debian's mingw-w64 zlib and the image and XML libraries
# built here in place of those that its source package strips, and without the libraries that
# nothing here uses (which saves most of the build). Its assertions keep the names of its source
# files, which the programs linked with it carry: they are written from the scratch folder as ".",
# so that the programs hold no folder of the machine that built the toolkit (docs/releasing.md).
build_wxwidgets() {
    local scratch=$1 prefix=$2
    shift 2
    local includes=() libraries=() library
    for library in "$@"; do
        includes+=("-I$library/include")
        libraries+=("-L$library/lib")
    done
    unpack_source "wxwidgets3.2=$wxwidgets" "$scratch"
    mkdir -p "$scratch/build"
    cd "$scratch/build"
    "$scratch"/source/configure --host=x86_64-w64-mingw32 --build="$(gcc -dumpmachine)" \
        --prefix="$prefix" CC=x86_64-w64-mingw32-gcc-posix CXX=x86_64-w64-mingw32-g++-posix \
        CPPFLAGS="${includes[*]} -ffile-prefix-map=$scratch=." LDFLAGS="${libraries[*]}" \
        --with-msw --disable-shared --enable-cxx11 --disable-tests \
        --with-zlib=sys --with-libpng=sys --with-libjpeg=sys --with-expat=sys --without-libtiff \
        --with-regex=builtin --without-liblzma --without-opengl \
        --disable-sockets --disable-webrequest --disable-secretstore \
        --disable-aui --disable-propgrid --disable-ribbon --disable-richtext --disable-stc \
        --disable-webview --disable-mediactrl --disable-debugreport
    make -j"$jobs"
    make install DESTDIR="$DESTDIR"
}

# The version of a source package that the machine would install now: that of its binary package
# NAME's candidate, read from the machine's own package lists.
candidate_source_version() {
    local record version
    record=$(apt-cache show --no-all-versions "$1" 2>/dev/null) || {
        echo "deps.sh: apt knows no $1; run 'apt-get update'" >&2
        exit 1
    }
    version=$(sed -n 's/^Source: .* (\(.*\))$/\1/p' <<<"$record")
    [ -n "$version" ] || version=$(sed -n 's/^Version: //p' <<<"$record")
    echo "$version"
}

googletest=$(dpkg-query -W -f='${Version}' googletest)
# The toolkit's source at the version of the Linux build's toolkit; the libraries beneath it at
# the versions that the machine's own archives offer now. The folders' names leave out a
# version's epoch: a colon in a path confuses make.
wxwidgets=$(dpkg-query -W -f='${source:Version}' libwxbase3.2-1)
png=$(candidate_source_version libpng-dev)
jpeg=$(candidate_source_version libjpeg62-turbo-dev)
expat=$(candidate_source_version libexpat1-dev)
png_name=libpng-${png#*:}-mingw-$compiler
jpeg_name=libjpeg-turbo-${jpeg#*:}-mingw-$compiler
expat_name=expat-${expat#*:}-mingw-$compiler

cached "googletest-$googletest-mingw-$compiler" build_googletest
cached "$png_name" build_libpng
cached "$jpeg_name" build_libjpeg
cached "$expat_name" build_expat
# The toolkit's wx-config names the folders of the libraries that it was built against: its name
# carries their versions, so that a new one of them builds the toolkit anew, and the count of the
# changes to its build that no version shows (2: its source files' names mapped).
cached "wxmsw-2-$wxwidgets-with-${png#*:}-${jpeg#*:}-${expat#*:}-mingw-$compiler" build_wxwidgets \
       "$cache/$png_name" "$cache/$jpeg_name" "$cache/$expat_name"
