#!/usr/bin/env bash
# SQLite for the Windows build, from Debian's source package: its headers,
# which paradox.dll is compiled against, and a sqlite3.exe that loads it,
# for the tests under wine, into PREFIX (include/, bin/):
#   bash cmake/build_sqlite.sh PREFIX
# The sources come from `apt-get source`, which needs deb-src lines (.ci/run
# adds them); making the amalgamation needs tclsh. A PREFIX that holds both
# already is kept.
set -euo pipefail
prefix=$(realpath -m "$1")
[ -f "$prefix/include/sqlite3ext.h" ] && [ -f "$prefix/bin/sqlite3.exe" ] && exit 0
work="$prefix/work"
mkdir -p "$work" "$prefix/include" "$prefix/bin"
cd "$work"
[ -d sqlite-src ] || { apt-get source -qq sqlite3 && mv sqlite3-[0-9]*/ sqlite-src; }
mkdir -p amalgamation
(cd amalgamation && ../sqlite-src/configure --disable-tcl > configure.log && make -j "$(nproc)" sqlite3.c shell.c > make.log)
cp amalgamation/sqlite3.h amalgamation/sqlite3ext.h "$prefix/include/"
x86_64-w64-mingw32-gcc -O1 -DSQLITE_ENABLE_LOAD_EXTENSION -o "$prefix/bin/sqlite3.exe" amalgamation/shell.c \
    amalgamation/sqlite3.c
