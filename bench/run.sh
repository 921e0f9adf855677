#!/usr/bin/env bash
# Converts the benchmark tables in every style and compares each with the I/O
# floor, pinned to one CPU: bash bench/run.sh [RUNS]   (tables are made once,
# in build-release/bench-data; BENCH_CPU chooses the CPU, default 1). The
# outputs go to /dev/shm where there is one, so that the disk's writeback
# does not blur the figures.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
cpu=${BENCH_CPU:-1}
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DDBSCRIBE_TESTS=OFF -DDBSCRIBE_BENCH=ON >/dev/null
cmake --build build-release -j "$(nproc)" >/dev/null
bin=build-release
data=$bin/bench-data
mkdir -p "$data/small"
[ -f "$data/schema/with/T1999.VAL" ] || $bin/bench/make_tables "$data"
[ -f "$data/small/X.MB" ] || $bin/bench/make_tables "$data/small" 10000
out=$data
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    out=$(mktemp -d /dev/shm/dbscribe-bench.XXXXXX)
    trap 'rm -rf "$out"' EXIT
fi

# One run of a command on the chosen CPU: "wall cpu" in seconds, and its
# peak RSS in KiB written to $data/rss.
timed() {
    /usr/bin/time -f '%e %U %S %M' -o "$data/time" taskset -c "$cpu" "$@" >/dev/null
    awk -v rss="$data/rss" '{ print $1, $2 + $3; print $4 > rss }' "$data/time"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Two commands (each one string, split into words) in turn, $runs times; a
# row of LABEL, FORMAT, the medians of A's and B's seconds, the ratios of
# their wall and cpu times, and A's peak RSS.
paired_row() {
    local label=$1 format=$2 a=$3 b=$4 aw ac bw bc rss
    : > "$data/runs"
    for ((i = 0; i < runs; i++)); do
        read -r aw ac < <(timed $a)
        rss=$(cat "$data/rss")
        read -r bw bc < <(timed $b)
        echo "$aw $ac $bw $bc" >> "$data/runs"
    done
    aw=$(awk '{ print $1 }' "$data/runs" | median); ac=$(awk '{ print $2 }' "$data/runs" | median)
    bw=$(awk '{ print $3 }' "$data/runs" | median); bc=$(awk '{ print $4 }' "$data/runs" | median)
    awk -v l="$label" -v f="$format" -v aw="$aw" -v ac="$ac" -v bw="$bw" -v bc="$bc" -v r="$rss" \
        'BEGIN { printf "%-6s %-6s %9.3f %9.3f %7.2f %7.2f %9d\n", l, f, aw, bw, aw / (bw > 0 ? bw : 0.01), ac / (bc > 0 ? bc : 0.01), r }'
}

# Layouts M and N are 3.x tables; L is a Paradox 7 table of the later types;
# X has a MEMO field, and its floor reads X.MB too.
printf '%-6s %-6s %9s %11s %9s %7s %7s %9s\n' layout style seconds records/s MB/s wall× cpu× 'RSS KiB'
for layout in M N L X; do
    records=$(od -An -tu4 -j6 -N4 "$data/$layout.DB" | tr -d ' ')
    memo=()
    [ -f "$data/$layout.MB" ] && memo=("$data/$layout.MB")
    for style in "" O1 O2 O3 O4; do
        : > "$data/runs"
        for ((i = 0; i < runs; i++)); do
            read -r cw cc < <(timed $bin/dbscribe "$data/$layout" "$out/out.txt" $style)
            rss=$(cat "$data/rss")
            bytes=$(stat -c %s "$out/out.txt")
            read -r fw fc < <(timed $bin/bench/io_floor "$data/$layout.DB" "$out/floor.txt" "$bytes" "${memo[@]}")
            echo "$cw $cc $fw $fc" >> "$data/runs"
        done
        cw=$(awk '{ print $1 }' "$data/runs" | median); cc=$(awk '{ print $2 }' "$data/runs" | median)
        fw=$(awk '{ print $3 }' "$data/runs" | median); fc=$(awk '{ print $4 }' "$data/runs" | median)
        awk -v l="$layout" -v s="${style:-fixed}" -v cw="$cw" -v cc="$cc" -v fw="$fw" -v fc="$fc" -v n="$records" \
            -v b="$bytes" -v r="$rss" 'BEGIN { printf "%-6s %-6s %9.3f %11.0f %9.1f %7.2f %7.2f %9d\n",
                l, s, cw, n / cw, b / cw / 1e6, cw / fw, cc / (fc > 0 ? fc : 0.01), r }'
    done
done
# dbscribe-export against dbscribe's own O1 run of the same table, in turn.
printf '%-6s %-6s %9s %9s %7s %7s %9s\n' layout format seconds 'O1 s' wall× cpu× 'RSS KiB'
for layout in M N; do
    for format in csv jsonl; do
        paired_row "$layout" "$format" "$bin/dbscribe-export -q -f $format -o $out/out.$format $data/$layout" \
            "$bin/dbscribe $data/$layout $out/out.txt O1"
    done
done

# -f xlsx against the csv of the same table, in turn.
printf '%-6s %-6s %9s %9s %7s %7s %9s\n' layout format 'xlsx s' 'csv s' wall× cpu× 'RSS KiB'
for layout in M N; do
    paired_row "$layout" xlsx "$bin/dbscribe-export -q -f xlsx -o $out/out.xlsx $data/$layout" \
        "$bin/dbscribe-export -q -o $out/out.csv $data/$layout"
done
# Layout M's 2,000,000 records pass Excel's rows: the sheets of the workbook.
$bin/dbscribe-export -f xlsx -o "$out/out.xlsx" "$data/M" 2>&1 | sed 's/^/layout M as xlsx: /'
if command -v python3 > /dev/null && python3 -c 'import openpyxl' 2> /dev/null; then
    python3 -c 'import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
print("sheets:", ", ".join(f"{s.title} ({s.max_row} rows)" for s in book.worksheets))' "$out/out.xlsx"
fi

# The SQLite extension where the build has it: a sum of layout M's amounts
# through paradox.so against the same sum on --sqlite's table, in turn.
if [ -f "$bin/paradox.so" ] && command -v sqlite3 > /dev/null; then
    rm -f "$data/M.sqlite"
    $bin/dbscribe-export -q --sqlite "$data/M.sqlite" "$data/M"
    printf '.load %s\nCREATE VIRTUAL TABLE m USING paradox(%s);\nSELECT sum(Balance) FROM m;\n' \
        "$bin/paradox" "'$data/M.DB'" > "$data/extension.sql"
    printf 'SELECT sum(Balance) FROM M;\n' > "$data/table.sql"
    printf '%-6s %-6s %9s %9s %7s %7s %9s\n' layout query 'ext s' 'table s' wall× cpu× 'RSS KiB'
    paired_row M sum "sqlite3 :memory: -init $data/extension.sql .quit" "sqlite3 $data/M.sqlite -init $data/table.sql .quit"
    # count(*) reads no value: against reading the file, and against SQLite's
    # own floor for a scan of as many rows of a virtual table that does nothing.
    sed 's/sum(Balance)/count(*)/' "$data/extension.sql" > "$data/count.sql"
    printf 'SELECT count(*) FROM generate_series(1, %s);\n' \
        "$(od -An -tu4 -j6 -N4 "$data/M.DB" | tr -d ' ')" > "$data/series.sql"
    printf '%-6s %-6s %9s %9s %7s %7s %9s\n' layout query 'ext s' 'read s' wall× cpu× 'RSS KiB'
    paired_row M count "sqlite3 :memory: -init $data/count.sql .quit" "dd if=$data/M.DB of=/dev/null bs=256k status=none"
    printf '%-6s %-6s %9s %9s %7s %7s %9s\n' layout query 'ext s' 'series s' wall× cpu× 'RSS KiB'
    paired_row M count "sqlite3 :memory: -init $data/count.sql .quit" "sqlite3 :memory: -init $data/series.sql .quit"
    rm -f "$data/M.sqlite" "$data/extension.sql" "$data/table.sql" "$data/count.sql" "$data/series.sql"
fi

# --list of 1,000 tables with their companion files (four indexes and a
# checks file each) against the same tables without them, in turn.
printf '%-6s %-6s %9s %9s %7s %7s %9s\n' folder what 'with s' 'without s' wall× cpu× 'RSS KiB'
paired_row schema list "$bin/dbscribe-export --list $data/schema/with" "$bin/dbscribe-export --list $data/schema/without"

# The WebAssembly build under node against the native one, in turn, where
# build-web has it (emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release).
if [ -f build-web/dbscribe-export.js ] && command -v node > /dev/null; then
    printf '%-6s %-6s %9s %9s %7s %7s %9s\n' layout format 'node s' 'native s' wall× cpu× 'RSS KiB'
    for layout in M N L X; do
        for format in csv jsonl; do
            paired_row "$layout" "$format" "node build-web/dbscribe-export.js -q -f $format -o $out/out.$format $data/$layout" \
                "$bin/dbscribe-export -q -f $format -o $out/out.$format $data/$layout"
        done
    done
fi

# dbscribe-export --sqlite against the usual road, in turn: sqlite3's own
# .import of dbscribe-export's csv into a table of the same columns, made
# beforehand by --schema (which then holds blanks as empty texts). Each run
# writes a fresh database, on the disk beside the tables, since both commit to it.
if command -v sqlite3 > /dev/null && $bin/dbscribe-export -q --sqlite "$data/probe.sqlite" --schema "$data/small/M"; then
    rm -f "$data/probe.sqlite"
    $bin/dbscribe-export -q -o "$data/M.csv" "$data/M"
    : > "$data/runs"
    for ((i = 0; i < runs; i++)); do
        rm -f "$data/direct.sqlite" "$data/import.sqlite"
        read -r dw dc < <(timed $bin/dbscribe-export -q --sqlite "$data/direct.sqlite" "$data/M")
        rss=$(cat "$data/rss")
        $bin/dbscribe-export -q --sqlite "$data/import.sqlite" --schema "$data/M"
        read -r iw ic < <(timed sqlite3 "$data/import.sqlite" ".import --csv --skip 1 $data/M.csv M")
        echo "$dw $dc $iw $ic" >> "$data/runs"
    done
    rm -f "$data/direct.sqlite"
    small=$( (timed $bin/dbscribe-export -q --sqlite "$data/direct.sqlite" "$data/small/M" >/dev/null); cat "$data/rss")
    rm -f "$data/direct.sqlite" "$data/import.sqlite" "$data/M.csv"
    dw=$(awk '{ print $1 }' "$data/runs" | median); dc=$(awk '{ print $2 }' "$data/runs" | median)
    iw=$(awk '{ print $3 }' "$data/runs" | median); ic=$(awk '{ print $4 }' "$data/runs" | median)
    awk -v dw="$dw" -v dc="$dc" -v iw="$iw" -v ic="$ic" -v r="$rss" -v s="$small" 'BEGIN {
        printf "layout M --sqlite: %.3f s (cpu %.3f s) against sqlite3 .import of its csv %.3f s (cpu %.3f s): wall× %.2f, cpu× %.2f\n",
            dw, dc, iw, ic, dw / iw, dc / (ic > 0 ? ic : 0.01)
        printf "peak RSS of --sqlite: %d KiB for 2,000,000 records, %d KiB for 10,000\n", r, s }'
fi

# dbscribe-export --postgresql against the fastest road a user has without
# it, in turn: dbscribe-export's csv, then psql's \copy of it into a table
# made beforehand by --schema (the two times added); and the SQL text piped
# into psql. Against the server psql reaches on its local socket, in a
# database of the benchmark's own.
pg=dbscribe_bench
if command -v psql > /dev/null && dropdb --if-exists "$pg" 2> /dev/null && createdb "$pg" 2> /dev/null &&
    $bin/dbscribe-export -q --postgresql "dbname=$pg" --schema "$data/small/M" 2> /dev/null; then
    : > "$data/runs"
    for ((i = 0; i < runs; i++)); do
        read -r dw dc < <(timed $bin/dbscribe-export -q --postgresql "dbname=$pg" --replace "$data/M")
        rss=$(cat "$data/rss")
        $bin/dbscribe-export -q --postgresql "dbname=$pg" --replace --schema "$data/M"
        read -r ew ec < <(timed $bin/dbscribe-export -q -o "$out/M.csv" "$data/M")
        read -r cw cc < <(timed psql -X -q -d "$pg" -c "\\copy \"M\" FROM '$out/M.csv' WITH (FORMAT csv, HEADER)")
        read -r tw tc < <(timed bash -c "$bin/dbscribe-export -q -f sql --dialect postgresql --replace $data/M |
            psql -X -q -v ON_ERROR_STOP=1 -d $pg")
        echo "$dw $(awk -v a="$ew" -v b="$cw" 'BEGIN { print a + b }') $tw" >> "$data/runs"
    done
    small=$( (timed $bin/dbscribe-export -q --postgresql "dbname=$pg" --replace "$data/small/M" >/dev/null); cat "$data/rss")
    rm -f "$out/M.csv"
    dropdb "$pg"
    dw=$(awk '{ print $1 }' "$data/runs" | median); cw=$(awk '{ print $2 }' "$data/runs" | median)
    tw=$(awk '{ print $3 }' "$data/runs" | median)
    awk -v dw="$dw" -v cw="$cw" -v tw="$tw" -v r="$rss" -v s="$small" 'BEGIN {
        printf "layout M --postgresql: %.3f s against its csv and psql \\copy %.3f s: %.2f×\n", dw, cw, dw / cw
        printf "layout M -f sql --dialect postgresql | psql: %.3f s: %.2f× the csv and \\copy\n", tw, tw / cw
        printf "peak RSS of --postgresql: %d KiB for 2,000,000 records, %d KiB for 10,000\n", r, s }'
fi

# The protected twin of layout M against M itself, in turn: the same records, the blocks enciphered.
printf '%-6s %-6s %9s %9s %7s %7s\n' layout style seconds 'plain s' wall× cpu×
for style in "" O1; do
    : > "$data/runs"
    for ((i = 0; i < runs; i++)); do
        read -r pw pc < <(timed $bin/dbscribe "$data/MP" "$out/out.txt" $style)
        read -r mw mc < <(timed $bin/dbscribe "$data/M" "$out/out.txt" $style)
        echo "$pw $pc $mw $mc" >> "$data/runs"
    done
    pw=$(awk '{ print $1 }' "$data/runs" | median); pc=$(awk '{ print $2 }' "$data/runs" | median)
    mw=$(awk '{ print $3 }' "$data/runs" | median); mc=$(awk '{ print $4 }' "$data/runs" | median)
    awk -v s="${style:-fixed}" -v pw="$pw" -v pc="$pc" -v mw="$mw" -v mc="$mc" \
        'BEGIN { printf "%-6s %-6s %9.3f %9.3f %7.2f %7.2f\n", "MP", s, pw, mw, pw / mw, pc / (mc > 0 ? mc : 0.01) }'
done

# --salvage: on layout M itself against the run without it (the look along
# the chain before the records), and on a copy of M whose chain is broken in
# the middle, read from both ends, against M itself.
if [ ! -f "$data/MD.DB" ]; then
    python3 - "$data/M.DB" "$data/MD.DB" <<'PY'
import struct, sys
table = bytearray(open(sys.argv[1], 'rb').read())
start, block = struct.unpack_from('<H', table, 2)[0] or 2048, table[5] * 1024
middle = (len(table) - start) // block // 2
struct.pack_into('<H', table, start + (middle - 1) * block, 0)
open(sys.argv[2], 'wb').write(table)
PY
fi
printf '%-6s %-6s %9s %9s %7s %7s %9s\n' layout format seconds 'plain s' wall× cpu× 'RSS KiB'
paired_row "M" "csv" "$bin/dbscribe-export -q --salvage -o $out/out.csv $data/M" "$bin/dbscribe-export -q -o $out/out.csv $data/M"
paired_row "MD" "csv" "$bin/dbscribe-export -q --salvage -o $out/out.csv $data/MD" "$bin/dbscribe-export -q -o $out/out.csv $data/M"

# -j: a folder of 64 copies of layout M at 100,000 records, converted with
# -j 8 against -j 1 (not pinned: the tables go to eight CPUs), in turn.
[ -f "$data/jobs/M.DB" ] || { mkdir -p "$data/jobs"; $bin/bench/make_tables "$data/jobs" 100000; }
if [ ! -f "$data/folder/M64.DB" ]; then
    mkdir -p "$data/folder"
    for i in $(seq 1 64); do cp "$data/jobs/M.DB" "$data/folder/M$i.DB"; done
fi
: > "$data/runs"
for ((i = 0; i < runs; i++)); do
    rm -rf "$out/jobs8" "$out/jobs1"
    eight=$( { /usr/bin/time -f '%e' $bin/dbscribe-export -q -j 8 -d "$out/jobs8" "$data/folder" >/dev/null; } 2>&1 )
    one=$( { /usr/bin/time -f '%e' $bin/dbscribe-export -q -j 1 -d "$out/jobs1" "$data/folder" >/dev/null; } 2>&1 )
    echo "$eight $one" >> "$data/runs"
done
rm -rf "$out/jobs8" "$out/jobs1"
eight=$(awk '{ print $1 }' "$data/runs" | median); one=$(awk '{ print $2 }' "$data/runs" | median)
awk -v e="$eight" -v o="$one" -v n="$(nproc)" \
    'BEGIN { printf "64 tables of layout M at 100,000 records: -j 8 %.2f s, -j 1 %.2f s, %.1f times faster (%d CPUs)\n", e, o, o / (e > 0 ? e : 0.01), n }'

small_rss=$( (timed $bin/dbscribe "$data/small/M" "$out/out.txt" >/dev/null); cat "$data/rss")
echo "peak RSS of the 10,000-record layout M table: $small_rss KiB"

# On a terminal: the default style under a pty with a reader (script), against the same run redirected.
if command -v script > /dev/null; then
    : > "$data/runs"
    for ((i = 0; i < runs; i++)); do
        read -r tw tc < <(timed script -qec "$bin/dbscribe $data/M $out/out.txt" /dev/null)
        read -r rw rc < <(timed $bin/dbscribe "$data/M" "$out/out.txt")
        echo "$tw $rw" >> "$data/runs"
    done
    tw=$(awk '{ print $1 }' "$data/runs" | median); rw=$(awk '{ print $2 }' "$data/runs" | median)
    awk -v t="$tw" -v r="$rw" 'BEGIN { printf "layout M on a terminal (script): %.3f s against %.3f s redirected, %.2f×\n", t, r, t / r }'
    # What script itself takes to start a shell on a pty and end, with nothing to copy.
    : > "$data/runs"
    for ((i = 0; i < runs; i++)); do
        read -r sw sc < <(timed script -qec true /dev/null)
        echo "$sw" >> "$data/runs"
    done
    echo "script -qec true alone: $(median < "$data/runs") s"
fi
