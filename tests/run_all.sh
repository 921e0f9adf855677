#!/usr/bin/env bash
# Builds and runs every test: the normal build; the Windows build under wine
# (when MinGW-w64 and wine64 are installed); the WebAssembly build under
# node and the page in headless Chromium (when emscripten and node are); the
# suite again built with clang and libc++; the README's install commands,
# the Debian package under lintian and the release archives; a fuzzing run
# of the whole conversion; and the suite again under AddressSanitizer and
# UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# pxlib (an independent Paradox library) gives the tests a second opinion where installed.
checks=()
if [ -n "${DBSCRIBE_REQUIRE_PXLIB:-}" ]; then
    checks=(-DDBSCRIBE_REQUIRE_PXLIB=ON)
fi
# dbscribe-export's database output needs libsqlite3; its tests also read SQL into PostgreSQL where a server runs.
if [ -n "${DBSCRIBE_REQUIRE_SQLITE:-}" ]; then
    checks+=(-DDBSCRIBE_REQUIRE_SQLITE=ON)
fi
# --postgresql needs libpq.
if [ -n "${DBSCRIBE_REQUIRE_POSTGRESQL:-}" ]; then
    checks+=(-DDBSCRIBE_REQUIRE_POSTGRESQL=ON)
fi
if [ -n "${DBSCRIBE_REQUIRE_XLSX:-}" ]; then
    checks+=(-DDBSCRIBE_REQUIRE_XLSX=ON)
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${checks[@]}"
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure --no-tests=error

# libxlsxwriter and zlib for a cross build (windows or web), built from
# Debian's sources where apt-get source has them, into build-TARGET-deps:
# the CMake option that names them, in xlsx.
cross_xlsxwriter() {
    xlsx=()
    if bash cmake/build_xlsxwriter.sh "$1" "build-$1-deps"; then
        xlsx=(-DDBSCRIBE_XLSXWRITER_PREFIX="$PWD/build-$1-deps")
    elif [ -n "${DBSCRIBE_REQUIRE_XLSX:-}" ]; then
        echo "the $1 build's libxlsxwriter could not be built from Debian's sources" >&2
        exit 1
    fi
}

wine=/usr/lib/wine/wine64
if command -v x86_64-w64-mingw32-g++ > /dev/null && [ -x "$wine" ]; then
    cross_xlsxwriter windows
    # SQLite's headers for paradox.dll, and a sqlite3.exe that loads it in the tests.
    sqlite=()
    extension=()
    if bash cmake/build_sqlite.sh build-windows-sqlite; then
        sqlite=(-DDBSCRIBE_SQLITE_PREFIX="$PWD/build-windows-sqlite")
        extension=(DBSCRIBE_EXTENSION="Z:$PWD/build-windows/paradox"
                   DBSCRIBE_SQLITE_COMMAND="$wine $PWD/build-windows-sqlite/bin/sqlite3.exe")
    elif [ -n "${DBSCRIBE_REQUIRE_SQLITE:-}" ]; then
        echo "the Windows build's SQLite could not be built from Debian's sources" >&2
        exit 1
    fi
    cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
        "${xlsx[@]}" "${sqlite[@]}"
    cmake --build build-windows -j "$jobs"
    [ ${#sqlite[@]} -eq 0 ] || [ -f build-windows/paradox.dll ] || { echo "no paradox.dll was built" >&2; exit 1; }
    export WINEPREFIX="$PWD/build-windows/wineprefix" WINEDEBUG=-all
    "$wine" wineboot --init > /dev/null 2>&1 || true
    # The end-to-end tests again, each run of the program being dbscribe.exe under
    # wine. A test that fails is run once more: wine itself now and then fails to
    # start a program on a busy machine.
    env DBSCRIBE_LAUNCHER="$wine" DBSCRIBE_PROGRAM="$PWD/build-windows/dbscribe.exe" \
        DBSCRIBE_EXPORT_PROGRAM="$PWD/build-windows/dbscribe-export.exe" DBSCRIBE_WINDOWS=1 "${extension[@]}" \
        ctest --test-dir build -j "$jobs" --output-on-failure --repeat until-pass:2 \
        -E '^(ParseInt|DecimalPlaces|Options|Paths|StoredValues|DateText|NumberTexts|SampleTable|Install)\.'
elif [ -n "${DBSCRIBE_REQUIRE_WINDOWS:-}" ]; then
    echo "the Windows tests need g++-mingw-w64-x86-64 and wine64" >&2
    exit 1
else
    echo "skipping the Windows tests: g++-mingw-w64-x86-64 and wine64 are not installed"
fi

# The WebAssembly build (emscripten), its commands run by node on the real
# files, and the end-to-end tests again with each run of a program under node.
if command -v emcmake > /dev/null && command -v node > /dev/null; then
    cross_xlsxwriter web
    emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release "${xlsx[@]}"
    cmake --build build-web -j "$jobs"
    DBSCRIBE_LAUNCHER="$(command -v node)" DBSCRIBE_PROGRAM="$PWD/build-web/dbscribe.js" \
        DBSCRIBE_EXPORT_PROGRAM="$PWD/build-web/dbscribe-export.js" DBSCRIBE_NODE=1 \
        ctest --test-dir build -j "$jobs" --output-on-failure \
        -E '^(ParseInt|DecimalPlaces|Options|Paths|StoredValues|DateText|NumberTexts|SampleTable|Install|CodePages)\.'
    # The page in headless Chromium against the native build, with
    # puppeteer-core from npm as web/package-lock.json pins it.
    npm ci --prefix web --no-audit --no-fund
    node tests/web/page_test.mjs "$PWD/build-web/web" "$PWD/build/tests/make_page_tables" \
        "$PWD/build/dbscribe-export" "$PWD/build-web/page-test"
elif [ -n "${DBSCRIBE_REQUIRE_WEB:-}" ]; then
    echo "the WebAssembly tests need emscripten, nodejs, npm and chromium" >&2
    exit 1
else
    echo "skipping the WebAssembly tests: emscripten and node are not installed"
fi

# A second compiler and standard library; GoogleTest is built from its
# sources with them.
CC=clang-14 CXX=clang++-14 cmake -S . -B build-libcxx -DCMAKE_BUILD_TYPE=RelWithDebInfo "${checks[@]}" \
    -DCMAKE_CXX_FLAGS=-stdlib=libc++ -DCMAKE_EXE_LINKER_FLAGS=-stdlib=libc++ -DDBSCRIBE_GTEST_SOURCE=/usr/src/googletest
cmake --build build-libcxx -j "$jobs"
ctest --test-dir build-libcxx -j "$jobs" --output-on-failure --no-tests=error

builds=()
[ -d build-windows ] && builds=(build-windows)
[ -d build-windows ] && [ -d build-web ] && builds+=(build-web)
bash tests/package_test.sh . "${builds[@]}"

CXX=clang++-14 cmake -S . -B build-fuzz -DDBSCRIBE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz -j "$jobs" --target fuzz_conversion fuzz_library fuzz_numbers make_seeds
rm -rf build-fuzz/seeds && mkdir -p build-fuzz/seeds build-fuzz/corpus
build-fuzz/fuzz/make_seeds build-fuzz/seeds
build-fuzz/fuzz/fuzz_conversion -artifact_prefix=build-fuzz/ -max_total_time="${FUZZ_SECONDS:-60}" -max_len=40000 -print_final_stats=1 \
    build-fuzz/corpus build-fuzz/seeds
# The same tables through libdbscribe's C interface, as the SQLite extension reads them.
mkdir -p build-fuzz/library-corpus
build-fuzz/fuzz/fuzz_library -artifact_prefix=build-fuzz/ -max_total_time="${FUZZ_SECONDS:-60}" -max_len=40000 \
    -print_final_stats=1 build-fuzz/library-corpus build-fuzz/seeds
# The number texts against snprintf on arbitrary bit patterns and precisions.
mkdir -p build-fuzz/number-corpus
build-fuzz/fuzz/fuzz_numbers -artifact_prefix=build-fuzz/ -max_total_time="${FUZZ_SECONDS:-60}" -max_len=9 -print_final_stats=1 build-fuzz/number-corpus

cmake -S . -B build-asan -DDBSCRIBE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan -j "$jobs" --output-on-failure --no-tests=error
