// What the files of each platform (posix_files.cpp, windows_files.cpp) and
// the portable files.cpp give each other; for system/ alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The handler of the signals that ask the run to stop.
void ask_to_stop(int signal);

// Writes some of the n bytes straight to the file under stream; gives how
// many, or 0 after a failure.
size_t write_some(FILE* stream, const char* bytes, size_t n);

// A stream on the descriptor, which is closed when none can be made; null
// also for a descriptor below 0.
FILE* stream_on(int fd, const char* mode);

// The directory part of a path with its slash, or an empty text.
std::string directory_part(const std::string& path);

// Cuts the file under stream back to size bytes.
void truncate_file(FILE* stream, uint64_t size);

// Whether the descriptor is a terminal, and the mask of the modes of new
// files, as the process that runs the program sees them (under node,
// node's); for the POSIX files.
bool is_terminal(int fd);
unsigned file_creation_mask();
