#!/usr/bin/env python3
"""Checks the writable data of the built objects: python3 tests/globals_check.py BUILD_DIR SOURCE_DIR

libdbscribe's objects outside system/ have none: a table being read keeps
its state in its handle. The commands' objects have no writable data but
what tests/known_globals.txt lists, the state that their handles are still
to gather, so that none is added. Prints each breach and exits 1 when there
is any."""

import pathlib
import re
import subprocess
import sys

# Data that the program may write: .data, .bss and thread-local data, and
# their named forms, but not .data.rel.ro, which is read-only once loaded.
WRITABLE_SECTION = re.compile(r"^\.(data|bss|tdata|tbss)(\..*)?$")
# What the compiler adds of its own.
COMPILER_MADE = re.compile(r"^(guard variable for |__|\.L|_GLOBAL__|completed\.|DW\.ref\.)")


def writable_symbols(obj):
    out = subprocess.run(["objdump", "-t", "-C", str(obj)], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        # "0000000000000000 l     O .bss	0000000000000008 name"
        match = re.match(r"^[0-9a-f]+ ([lgw! ]).{5}(O) (\S+)\s+[0-9a-f]+\s+(.*)$", line)
        section = match.group(3) if match else ""
        if WRITABLE_SECTION.match(section) and not section.startswith(".data.rel.ro"):
            name = re.sub(r"^\.hidden ", "", match.group(4).strip())
            if not COMPILER_MADE.match(name):
                yield plain_name(name)


def plain_name(name):
    """The name without parameter lists and ABI tags, which change with signatures."""
    name = name.replace("[abi:cxx11]", "").replace("(anonymous namespace)::", "")
    while True:
        shorter = re.sub(r"\([^()]*\)", "", name)
        if shorter == name:
            return name
        name = shorter


def room_of(obj, target_dir):
    return obj.relative_to(target_dir).parts[0]


def main():
    build, source = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    known = set()
    for line in (source / "tests" / "known_globals.txt").read_text().splitlines():
        if line and not line.startswith("#"):
            known.add(line.strip())
    faults = []
    library = build / "CMakeFiles" / "dbscribe_library.dir"
    for obj in sorted(library.rglob("*.o")):
        if room_of(obj, library) == "system":
            continue
        for name in writable_symbols(obj):
            faults.append(f"{obj.relative_to(library)}: {name}: writable data in libdbscribe")
    seen = set()
    for target in ("dbscribe_core.dir", "dbscribe_export_core.dir"):
        directory = build / "CMakeFiles" / target
        for obj in sorted(directory.rglob("*.o")):
            if room_of(obj, directory) == "system":
                continue
            for name in writable_symbols(obj):
                entry = f"{obj.relative_to(directory).with_suffix('').with_suffix('')}: {name}"
                seen.add(entry)
                if entry not in known:
                    faults.append(f"{entry}: writable data that tests/known_globals.txt does not list")
    for entry in sorted(known - seen):
        faults.append(f"{entry}: listed in tests/known_globals.txt but gone: take it out of the list")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
