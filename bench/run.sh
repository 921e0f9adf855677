#!/usr/bin/env bash
# Converts the benchmark tables in every style and compares each with the I/O
# floor: bash bench/run.sh [RUNS]   (tables are made once, in build-release/bench-data)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DDBSCRIBE_TESTS=OFF -DDBSCRIBE_BENCH=ON >/dev/null
cmake --build build-release -j "$(nproc)" >/dev/null
bin=build-release
data=$bin/bench-data
mkdir -p "$data/small"
[ -f "$data/M.DB" ] || $bin/bench/make_tables "$data"
[ -f "$data/small/M.DB" ] || $bin/bench/make_tables "$data/small" 10000

# Wall seconds of one run of a command, with its peak RSS in KiB written to $data/rss.
timed() {
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$data/rss" "$@" >/dev/null
    end=$(date +%s%N)
    echo $(( (end - start) / 1000 ))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-6s %-6s %9s %11s %9s %8s %9s\n' layout style seconds records/s MB/s floor× 'RSS KiB'
for layout in M N; do
    records=$(od -An -tu4 -j6 -N4 "$data/$layout.DB" | tr -d ' ')
    for style in "" O1 O2 O3 O4; do
        convert_times=() floor_times=() rss=0
        for ((i = 0; i < runs; i++)); do
            convert_times+=("$(timed $bin/dbscribe "$data/$layout" "$data/out.txt" $style)")
            rss=$(cat "$data/rss")
            bytes=$(stat -c %s "$data/out.txt")
            floor_times+=("$(timed $bin/bench/io_floor "$data/$layout.DB" "$data/floor.txt" "$bytes")")
        done
        c=$(printf '%s\n' "${convert_times[@]}" | median)
        f=$(printf '%s\n' "${floor_times[@]}" | median)
        awk -v l="$layout" -v s="${style:-fixed}" -v c="$c" -v f="$f" -v n="$records" -v b="$bytes" -v r="$rss" \
            'BEGIN { printf "%-6s %-6s %9.3f %11.0f %9.1f %8.2f %9d\n", l, s, c / 1e6, n / (c / 1e6), b / c, c / f, r }'
    done
done
small_rss=$( (timed $bin/dbscribe "$data/small/M" "$data/out.txt" >/dev/null); cat "$data/rss")
echo "peak RSS of the 10,000-record layout M table: $small_rss KiB"
