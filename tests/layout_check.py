#!/usr/bin/env python3
"""Checks the house's floors: python3 tests/layout_check.py [SOURCE_DIR]

Every file of a room includes only its own room and the rooms below it,
no two files include each other round a cycle, only system/ calls the
platform, and no program file is over 400 lines. Prints each breach and
exits 1 when there is any."""

import pathlib
import re
import sys

# The rooms, bottom up: the number is the floor. Rooms on one floor do not
# include each other.
FLOORS = {"system": 0, "table": 1, "output": 2, "formats": 2, "driver": 3, "export": 3, "library": 3}

# The record stream calls the field writers through the planned record pass.
EXCEPTIONS = {("table/records.cpp", "output")}

# What only system/ may use: the platform's headers and the C library's
# calls that open, read, buffer, seek or close files, or end the process.
PLATFORM_HEADERS = re.compile(r"#include <(unistd|fcntl|dirent|windows|io|iconv|signal|limits)\.h>|#include <sys/")
PLATFORM_CALLS = re.compile(
    r"\b(std::)?(fopen|freopen|fdopen|fread|fread_unlocked|fseeko?|ftello?|_fseeki64|fclose|setvbuf|"
    r"rename|remove|unlink|exit|_exit|abort|signal|raise|sigaction|isatty|_isatty|iconv_open|iconv)\s*\(")

MAX_LINES = 400

INCLUDE = re.compile(r'^#include "([a-z_]+)/([^"]+)"', re.MULTILINE)


def code_of(text):
    """The text without its comments and string literals, so that words in them do not count."""
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.DOTALL)
    return re.sub(r'"(\\.|[^"\\\n])*"', '""', text)


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    files = {}
    for room in FLOORS:
        for path in sorted((root / room).glob("*")):
            if path.suffix in (".cpp", ".h"):
                files[f"{room}/{path.name}"] = path.read_text()
    faults = []
    graph = {}
    for name, text in files.items():
        room = name.split("/")[0]
        graph[name] = []
        for included_room, header in INCLUDE.findall(text):
            included = f"{included_room}/{header}"
            graph[name].append(included)
            if included_room not in FLOORS:
                faults.append(f"{name}: includes {included}, which is in no room")
            elif included_room != room and FLOORS[included_room] >= FLOORS[room] and \
                    (name, included_room) not in EXCEPTIONS:
                faults.append(f"{name}: includes {included}, which is not below {room}/")
        if room != "system":
            code = code_of(text)
            for match in PLATFORM_HEADERS.finditer(text):
                faults.append(f"{name}: {match.group(0)}: the platform's headers are system/'s")
            for match in PLATFORM_CALLS.finditer(code):
                faults.append(f"{name}: calls {match.group(2)}(): the platform's calls are system/'s")
        lines = text.count("\n")
        if name.endswith(".cpp") and lines > MAX_LINES:
            faults.append(f"{name}: {lines} lines, more than {MAX_LINES}")

    # Cycles, by a depth-first walk over the includes that name a file of the house.
    state = {}

    def walk(name, trail):
        state[name] = "open"
        for included in graph.get(name, []):
            if included not in graph:
                continue
            if state.get(included) == "open":
                cycle = trail[trail.index(included):] + [included]
                faults.append("include cycle: " + " -> ".join(cycle))
            elif included not in state:
                walk(included, trail + [included])
        state[name] = "done"

    for name in graph:
        if name not in state:
            walk(name, [name])

    for fault in faults:
        print(fault)
    if not files:
        print(f"no room found below {root}")
        return 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
