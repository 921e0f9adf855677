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
expect_file "$work/prefix/bin/dbscribe"
expect_file "$work/prefix/share/man/man1/dbscribe.1.gz"
for doc in copyright changelog.gz README.md LICENSE; do
    expect_file "$work/prefix/share/doc/dbscribe/$doc"
done

(cd "$build" && cpack -G DEB -B "$work/package" > /dev/null)
deb=$(ls "$work"/package/*.deb)
dpkg -x "$deb" "$work/root"
expect_file "$work/root/usr/bin/dbscribe"
expect_file "$work/root/usr/share/man/man1/dbscribe.1.gz"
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

# The manual page renders without a warning.
warnings=$(zcat "$work/root/usr/share/man/man1/dbscribe.1.gz" | groff -ww -z -man 2>&1)
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }
echo "installed program, package and manual page: ok"
