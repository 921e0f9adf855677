// The platform's files: opening the table as DOS would, and telling whether
// two names are one file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Opens the table for binary reading. DOS ignored case in file names, so
// where no file has exactly this name, the first name in byte order in the
// same directory that differs only in the case of its letters is opened.
FILE* open_table(const std::string& path);

struct FileId {
    bool known;  // false when there is no such file
    uint64_t device;
    uint64_t index;
};

FileId file_id(const char* path);
FileId stream_file_id(FILE* stream);
bool same_file(const FileId& a, const FileId& b);
