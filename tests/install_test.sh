#!/usr/bin/env bash
# Installs the build into a temporary prefix and, as a Debian package, into a
# temporary root, and runs each installed program on the sample table.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

expect_file() { [ -f "$1" ] || { echo "missing: $1"; exit 1; }; }

convert_sample() {  # PROGRAM NAME: converts the sample, leaves NAME.TXT and NAME.STR in $work
    (cd "$work" && "$1" "$source/examples/SAMPLE" "$2.TXT" O1 > "$2.console")
}

cmake --install "$build" --prefix "$work/prefix" > /dev/null
for program in dbscribe dbscribe-export; do
    expect_file "$work/prefix/bin/$program"
    expect_file "$work/prefix/share/man/man1/$program.1.gz"
done
for doc in copyright changelog.gz README.md LICENSE; do
    expect_file "$work/prefix/share/doc/dbscribe/$doc"
done

(cd "$build" && cpack -G DEB -B "$work/package" > /dev/null)
deb=$work/package/dbscribe_1.05_amd64.deb
dpkg -x "$deb" "$work/root"
for program in dbscribe dbscribe-export; do
    expect_file "$work/root/usr/bin/$program"
    expect_file "$work/root/usr/share/man/man1/$program.1.gz"
done
expect_file "$work/root/usr/share/doc/dbscribe/copyright"
[ "$(dpkg-deb -f "$deb" Package)" = dbscribe ]

convert_sample "$build/dbscribe" BUILT
convert_sample "$work/prefix/bin/dbscribe" PREFIX
convert_sample "$work/root/usr/bin/dbscribe" PACKAGE
for name in PREFIX PACKAGE; do
    cmp "$work/BUILT.TXT" "$work/$name.TXT"
    cmp "$work/BUILT.STR" "$work/$name.STR"
    cmp "$work/BUILT.console" "$work/$name.console"
done
grep -q '"1001","Abernathy, Ruth","03/15/1992"' "$work/PACKAGE.TXT"
for program in "$build/dbscribe-export" "$work/prefix/bin/dbscribe-export" "$work/root/usr/bin/dbscribe-export"; do
    "$program" "$source/examples/SAMPLE" | grep -q '^1001,"Abernathy, Ruth",1992-03-15,1250.75,14,Portland'
done

# The manual page renders without a warning.
for program in dbscribe dbscribe-export; do
    warnings=$(zcat "$work/root/usr/share/man/man1/$program.1.gz" | groff -ww -z -man 2>&1)
    [ -z "$warnings" ] || { echo "$warnings"; exit 1; }
done

# The library where it is built: its files in the prefix and in its two
# packages, and the README's C and Python examples on the sample table,
# through the installed header, pkg-config file, library and module.
# (Not in a sanitizer's build: its library needs the sanitizer's runtime loaded first.)
if [ -f "$build/libdbscribe.so.1" ] && ! grep -q '^DBSCRIBE_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
    libdir=$(dirname "$(find "$work/prefix" -name libdbscribe.so.1)")
    expect_file "$work/prefix/include/dbscribe.h"
    expect_file "$libdir/pkgconfig/dbscribe.pc"
    expect_file "$work/prefix/share/man/man3/libdbscribe.3.gz"
    [ ! -f "$build/paradox.so" ] || expect_file "$libdir/sqlite3/paradox.so"
    modules=$(dirname "$(dirname "$(find "$work/prefix" -path '*/dist-packages/dbscribe/__init__.py')")")
    expect_file "$modules/dbscribe/_installed.py"
    for package in libdbscribe1 libdbscribe-dev; do
        [ "$(dpkg-deb -f "$work/package/${package}_1.05_amd64.deb" Package)" = "$package" ]
        dpkg -x "$work/package/${package}_1.05_amd64.deb" "$work/root"
    done
    [ -n "$(find "$work/root/usr/lib" -name libdbscribe.so.1)" ] || { echo "libdbscribe1 has no libdbscribe.so.1"; exit 1; }
    expect_file "$work/root/usr/include/dbscribe.h"
    readme_block() {  # LANGUAGE: the README's example of it in "As a library"
        awk -v fence="\`\`\`$1" '/^## As a library/ { on = 1; next } /^## / { on = 0 }
            on && $0 == fence { block = 1; next } block && /^```/ { block = 0; next } block { print }' "$source/README.md"
    }
    if [ -f "$build/paradox.so" ]; then
        # The README's Python example of the extension, on the one the package holds.
        [ "$(dpkg-deb -f "$work/package/libdbscribe-sqlite_1.05_amd64.deb" Package)" = libdbscribe-sqlite ]
        dpkg -x "$work/package/libdbscribe-sqlite_1.05_amd64.deb" "$work/root"
        extension=$(find "$work/root/usr/lib" -name paradox.so)
        [ -n "$extension" ] || { echo "libdbscribe-sqlite has no paradox.so"; exit 1; }
        readme_block py | sed "s|/usr/lib/[^\"]*/sqlite3/paradox|${extension%.so}|" > "$work/extension.py"
        (cd "$source" && LD_LIBRARY_PATH=$(dirname "$(find "$work/root/usr/lib" -name libdbscribe.so.1)") \
            /usr/bin/python3 "$work/extension.py") > "$work/extension.txt"
        [ "$(cat "$work/extension.txt")" = "(12, 1234567.89)" ] || { cat "$work/extension.txt"; exit 1; }
    fi
    readme_block c > "$work/names.c"
    export PKG_CONFIG_PATH="$libdir/pkgconfig"
    # shellcheck disable=SC2046
    cc -Wall -Werror -o "$work/names" "$work/names.c" $(pkg-config --cflags --libs dbscribe)
    LD_LIBRARY_PATH="$libdir" "$work/names" "$source/examples/SAMPLE.DB" > "$work/names.txt"
    [ "$(head -n 1 "$work/names.txt")" = "Name: Abernathy, Ruth" ] || { cat "$work/names.txt"; exit 1; }
    [ "$(wc -l < "$work/names.txt")" -eq 12 ]
    # The tests' own reader of every type, built on the installed files alone,
    # reads the tests' tables as the one built in the tree does.
    # shellcheck disable=SC2046
    cc -Wall -Werror -o "$work/dump_table" "$source/tests/library/dump_table.c" $(pkg-config --cflags --libs dbscribe)
    mkdir "$work/tables"
    "$build/tests/make_library_tables" "$work/tables"
    cp "$work/tables/EVERY.DB" "$work/tables/LONE.DB"  # without its memo file
    tables=(EVERY.DB SECRET.DB MIXED.DB BROKEN.DB NOTES.DB LONE.DB)
    (cd "$work/tables" && LD_LIBRARY_PATH="$libdir" "$work/dump_table" "${tables[@]}" > "$work/installed.txt" || true)
    (cd "$work/tables" && "$build/tests/dump_table" "${tables[@]}" > "$work/built.txt" || true)
    cmp "$work/installed.txt" "$work/built.txt"
    grep -q "^error 5 (the table is damaged): BROKEN.DB: damaged block chain after 60 of 100 records$" "$work/installed.txt"
    grep -q "^error 2 (not a Paradox table): NOTES.DB: invalid table header$" "$work/installed.txt"
    grep -q "^error 6: LONE.MB: memo file missing or damaged at record 3 of 3$" "$work/installed.txt"
    if /usr/bin/python3 -c "import pandas" 2> /dev/null; then
        readme_block python > "$work/example.py"
        env -u DBSCRIBE_LIBRARY PYTHONPATH="$modules" \
            /usr/bin/python3 "$work/example.py" "$source/examples/SAMPLE.DB" > "$work/example.txt"
        grep -qx "3.0 12 \['Customer No', 'Name', 'Since', 'Balance', 'Visits', 'City'\]" "$work/example.txt"
        grep -qx "Abernathy, Ruth 1992-03-15 1250.75" "$work/example.txt"
        grep -qx "Int64 2250981.395" "$work/example.txt" || { cat "$work/example.txt"; exit 1; }
    fi
    echo "installed library, header, pkg-config file, Python module and their packages: ok"
fi
echo "installed program, package and manual page: ok"
