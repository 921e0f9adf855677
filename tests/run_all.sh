#!/usr/bin/env bash
# Builds and runs every test: the normal build, a fuzzing run of the whole
# conversion, and the suite again under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure

CXX=clang++-14 cmake -S . -B build-fuzz -DDBSCRIBE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz -j "$jobs" --target fuzz_conversion make_seeds
rm -rf build-fuzz/seeds && mkdir -p build-fuzz/seeds build-fuzz/corpus
build-fuzz/fuzz/make_seeds build-fuzz/seeds
build-fuzz/fuzz/fuzz_conversion -max_total_time="${FUZZ_SECONDS:-60}" -max_len=40000 -print_final_stats=1 \
    build-fuzz/corpus build-fuzz/seeds

cmake -S . -B build-asan -DDBSCRIBE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan -j "$jobs" --output-on-failure
