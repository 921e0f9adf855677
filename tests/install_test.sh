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
deb=$(ls "$work"/package/*.deb)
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
echo "installed program, package and manual page: ok"
