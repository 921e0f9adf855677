#!/usr/bin/env bash
# The README's Install section followed word for word on a fresh copy of the
# source (into a temporary prefix and root, not the machine's own), lintian on
# the Debian package, and the release archives listed:
#   package_test.sh SOURCE_DIR [WINDOWS_BUILD_DIR [WEB_BUILD_DIR]]
set -euo pipefail
source=$(cd "$1" && pwd)
windows=${2:-}
web=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sh blocks of the README's Install section, one a line.
install_commands() {
    awk '/^## Install/ { on = 1; next } /^## / { on = 0 } on && /^```sh/ { block = 1; next }
         block && /^```/ { block = 0; next } block { print }' "$source/README.md"
}

mkdir "$work/src"
(cd "$source" && git ls-files -z --cached --others --exclude-standard | xargs -0 tar cf -) | (cd "$work/src" && tar xf -)
mapfile -t commands < <(install_commands)
[ "${#commands[@]}" -ge 2 ] || { echo "the README's Install section has no commands"; exit 1; }

# Into a prefix, and as a package unpacked into a root: sudo and the
# machine's own places are all that change.
prefix_command=${commands[0]//sudo /}
prefix_command=${prefix_command//\/usr\/local/$work/prefix}
package_command=${commands[1]//sudo dpkg -i/dpkg -x}
(cd "$work/src" && eval "$prefix_command" > "$work/prefix.log" 2>&1) || { cat "$work/prefix.log"; exit 1; }
(cd "$work/src" && eval "$package_command $work/root" > "$work/package.log" 2>&1) || { cat "$work/package.log"; exit 1; }
for root in "$work/prefix" "$work/root/usr"; do
    (cd "$work" && "$root/bin/dbscribe" "$source/examples/SAMPLE" OUT.TXT O4 > /dev/null)
    grep -q '1001,"Abernathy, Ruth","03/15/1992",1250.75,14,"Portland"' "$work/OUT.TXT"
    "$root/bin/dbscribe-export" -f jsonl "$source/examples/SAMPLE" |
        grep -q '^{"Customer No":1001,"Name":"Abernathy, Ruth","Since":"1992-03-15"'
    if [ -n "${DBSCRIBE_REQUIRE_SQLITE:-}" ]; then
        rm -f "$work/sample.db"
        "$root/bin/dbscribe-export" -q --sqlite "$work/sample.db" "$source/examples/SAMPLE"
        [ -s "$work/sample.db" ] || { echo "$root/bin/dbscribe-export wrote no database"; exit 1; }
    fi
done
deb=$work/src/build/dbscribe_1.05_amd64.deb
# Those commands build the program, not the tests.
[ ! -e "$work/src/build/tests" ] || { echo "the README's Install commands built the tests"; exit 1; }

# Without GoogleTest, configuring says that the tests are left out and the program is built.
cmake -S "$work/src" -B "$work/no-gtest" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON > "$work/no-gtest.log" 2>&1 ||
    { cat "$work/no-gtest.log"; exit 1; }
grep -q "GoogleTest was not found, so the tests are left out" "$work/no-gtest.log" ||
    { echo "configuring without GoogleTest does not say that the tests are left out"; exit 1; }
cmake --build "$work/no-gtest" -j > "$work/no-gtest.log" 2>&1 || { cat "$work/no-gtest.log"; exit 1; }
[ -x "$work/no-gtest/dbscribe" ] || { echo "no program built without GoogleTest"; exit 1; }
echo "built without GoogleTest: the program alone"

if [ -n "${DBSCRIBE_REQUIRE_SQLITE:-}" ]; then
    dpkg-deb -f "$deb" Depends | grep -q libsqlite3 || { echo "the package does not depend on libsqlite3"; exit 1; }
fi
if [ -n "${DBSCRIBE_REQUIRE_POSTGRESQL:-}" ]; then
    dpkg-deb -f "$deb" Depends | grep -q libpq5 || { echo "the package does not depend on libpq5"; exit 1; }
fi
if [ -n "${DBSCRIBE_REQUIRE_XLSX:-}" ]; then
    dpkg-deb -f "$deb" Depends | grep -q libxlsxwriter || { echo "the package does not depend on libxlsxwriter"; exit 1; }
fi

# The library's packages, where it is built.
debs=("$deb")
for package in libdbscribe1 libdbscribe-dev libdbscribe-sqlite; do
    [ ! -f "$work/src/build/${package}_1.05_amd64.deb" ] || debs+=("$work/src/build/${package}_1.05_amd64.deb")
done
echo "lintian on ${debs[*]##*/}:"
if command -v lintian > /dev/null; then
    lintian --fail-on error,warning "${debs[@]}"
    echo "  no error and no warning"
elif [ -n "${DBSCRIBE_REQUIRE_LINTIAN:-}" ]; then
    echo "lintian is not installed"; exit 1
fi

echo "the manual pages under mandoc -Tlint:"
if command -v mandoc > /dev/null; then
    lint=$(mandoc -Tlint "$source/man/dbscribe.1" "$source/man/dbscribe-export.1" "$source/man/libdbscribe.3" 2>&1 || true)
    [ -z "$lint" ] || { echo "$lint"; exit 1; }
    echo "  clean"
elif [ -n "${DBSCRIBE_REQUIRE_LINTIAN:-}" ]; then
    echo "mandoc is not installed"; exit 1
fi

(cd "$work/src/build" && cpack -G TGZ > /dev/null)
echo "$(basename "$work"/src/build/dbscribe-*.tar.gz):"
# Each listing is read whole first: grep -q stops reading at its match,
# which under pipefail would fail the listing command.
listing=$(tar tzf "$work"/src/build/dbscribe-*.tar.gz)
sed 's/^/  /' <<< "$listing"
for file in bin/dbscribe bin/dbscribe-export share/man/man1/dbscribe.1.gz share/man/man1/dbscribe-export.1.gz \
    share/doc/dbscribe/README.md share/doc/dbscribe/LICENSE; do
    grep -q "/$file\$" <<< "$listing" || { echo "missing: $file"; exit 1; }
done

if [ -n "$windows" ]; then
    (cd "$windows" && rm -f dbscribe-*.zip && cpack > /dev/null)
    zip=$(ls "$windows"/dbscribe-*.zip)
    echo "$(basename "$zip"):"
    listing=$(unzip -l "$zip")
    sed 's/^/  /' <<< "$listing"
    files=(dbscribe.exe dbscribe.txt dbscribe-export.exe dbscribe-export.txt README.md LICENSE)
    [ ! -f "$windows/paradox.dll" ] || files+=(paradox.dll)
    for file in "${files[@]}"; do
        grep -q "/$file\$" <<< "$listing" || { echo "missing: $file"; exit 1; }
    done
fi
if [ -n "$web" ]; then
    (cd "$web" && rm -f dbscribe-web-*.zip && cpack > /dev/null)
    zip=$(ls "$web"/dbscribe-web-*.zip)
    echo "$(basename "$zip"):"
    listing=$(unzip -l "$zip")
    sed 's/^/  /' <<< "$listing"
    for file in index.html page.js worker.js style.css dbscribe-export.mjs dbscribe-export.wasm vendor/sqlite3.mjs \
        vendor/sqlite3.wasm vendor/fflate.js README.md LICENSE; do
        grep -q "/$file\$" <<< "$listing" || { echo "missing: $file"; exit 1; }
    done
fi
echo "README install, package and archives: ok"
