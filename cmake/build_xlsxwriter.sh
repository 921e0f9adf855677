#!/usr/bin/env bash
# Builds libxlsxwriter and zlib from Debian's source packages as static
# libraries for a cross build, into PREFIX (include/, lib/):
#   bash cmake/build_xlsxwriter.sh windows|web PREFIX
# The sources come from `apt-get source`, which needs deb-src lines (.ci/run
# adds them); a PREFIX that holds both libraries already is kept.
set -euo pipefail
target=$1
prefix=$(realpath -m "$2")
[ -f "$prefix/lib/libxlsxwriter.a" ] && [ -f "$prefix/lib/libz.a" ] && exit 0
root=$(cd "$(dirname "$0")/.." && pwd)
work="$prefix/work"
mkdir -p "$work" "$prefix/lib" "$prefix/include"
cd "$work"
[ -d zlib-src ] || { apt-get source -qq zlib && mv zlib-[0-9]*/ zlib-src; }
[ -d xlsxwriter-src ] || { apt-get source -qq libxlsxwriter && mv libxlsxwriter-[0-9]*/ xlsxwriter-src; }
case $target in
    windows) configure=(cmake -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake") ;;
    web) configure=(emcmake cmake) ;;
    *) echo "usage: build_xlsxwriter.sh windows|web PREFIX" >&2; exit 2 ;;
esac
# zlib's static library alone: Debian's sources leave out the resource file
# of its shared one, which CMake asks for all the same.
mkdir -p zlib-src/win32
[ -f zlib-src/win32/zlib1.rc ] || : > zlib-src/win32/zlib1.rc
"${configure[@]}" -S zlib-src -B zlib-build -DCMAKE_BUILD_TYPE=Release > zlib.log
cmake --build zlib-build -j "$(nproc)" --target zlibstatic >> zlib.log
# Named libzlibstatic.a for Windows, libz.a elsewhere.
cp "$(ls zlib-build/libzlibstatic.a zlib-build/libz.a 2> /dev/null | head -1)" "$prefix/lib/libz.a"
cp zlib-build/zconf.h zlib-src/zlib.h "$prefix/include/"
"${configure[@]}" -S xlsxwriter-src -B xlsxwriter-build -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" \
    > xlsxwriter.log
cmake --build xlsxwriter-build -j "$(nproc)" >> xlsxwriter.log
cmake --install xlsxwriter-build >> xlsxwriter.log
