#!/usr/bin/env bash
# The committed code page tables are what table/make_code_pages.py makes of
# the system's character maps: bash code_pages_check.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
charmaps=/usr/share/i18n/charmaps
if [ ! -d "$charmaps" ]; then
    echo "glibc's character maps are not installed (the locales package)"
    exit 77
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
python3 "$source_dir/table/make_code_pages.py" "$charmaps" "$out"
status=0
for made in "$out"/*.cpp; do
    diff -u "$source_dir/table/$(basename "$made")" "$made" | head -40 || status=1
done
exit $status
