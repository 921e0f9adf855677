// The platform's files: opening the table as DOS would, opening the text
// file without harm, telling whether two names are one file, and the
// process's standard descriptors and signals.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Each of descriptors 0 to 2 that is closed is opened on the null device, so
// that no file the program opens takes the place of the console. With
// output_must_work, a closed standard output is opened for reading only, so
// that every write to it fails as a write to a closed output does.
void open_standard_descriptors(bool output_must_work = false);

// Opens the table for binary reading. DOS ignored case in file names, so
// where no file has exactly this name, the first name in byte order in the
// same directory that differs only in the case of its letters is opened.
// Anything but a regular file (a directory, a FIFO, a device) is not
// opened, and a FIFO is not waited on.
FILE* open_table(const std::string& path);

// As open_table, with the names of the table's directory (in byte order)
// given, read once for many tables.
FILE* open_table_among(const std::string& path, const std::vector<std::string>& names);

// The names of the entries of the directory (empty: the current one) but
// . and .., in byte order; none where it cannot be read.
std::vector<std::string> directory_names(const std::string& directory);

// Whether path names a directory, or a link to one.
bool is_directory(const std::string& path);

// The argument, or on Windows, whose command shell leaves them to the
// program, the files that its * and ? match without regard to case, in
// name order (the argument itself where none does).
std::vector<std::string> expand_wildcards(const std::string& argument);

// Opens name for binary writing without emptying it, creating it if need
// be; created tells whether there was no file of that name before.
FILE* open_text_file(const char* name, bool& created);

// Empties a regular file opened for writing; false when that fails.
bool empty_file(FILE* stream);

// Closes a text file the run has refused; one that it created is removed.
void drop_text_file(FILE* stream, const char* name, bool created);

// Reads n bytes; false when the stream ends first.
bool read_bytes(FILE* stream, uint8_t* bytes, size_t n);

// Reads up to n bytes; gives how many there were before the stream ended.
size_t read_up_to(FILE* stream, uint8_t* bytes, size_t n);

// Reads the first bytes of the file at path, at most most of them, into
// bytes, whole telling whether that was all of it, in as few calls as can
// be (small files beside a table, many of them). A file that is no regular
// one is never waited for: it reads as what it gives at once. False, with
// errno set, where it cannot be opened or read.
bool read_file_start(const std::string& path, size_t most, std::vector<uint8_t>& bytes, bool& whole);

// Opens path for binary writing, emptied or created; null when that fails.
FILE* create_file(const char* path);

// Has stream buffer fully in the size bytes at buffer; false when that fails.
bool use_buffer(FILE* stream, char* buffer, size_t size);

// Closes a stream that was only read.
void close_file(FILE* stream);

// Moves stream to offset from the start of its file; false when that fails.
bool seek_to(FILE* stream, uint64_t offset);

// Standard output is a terminal, where a line shows only once flushed.
bool console_is_terminal();

// Flushes and closes a stream that was written; false when any of its
// writes failed. Not every C library reports a failed last write from
// fclose alone.
bool flush_and_close(FILE* stream);

// Bytes in the file under stream, or 0 when that cannot be told.
uint64_t file_size(FILE* stream);

// Writes n bytes straight to the file under stream, past its buffer (which
// must hold nothing); gives how many reached the file, n unless a write failed.
size_t write_through(FILE* stream, const void* bytes, size_t n);

// Cuts the regular file under stream back to size bytes.
void cut_file(FILE* stream, uint64_t size);

// What joins a folder and a name in the paths the platform itself writes.
#if defined(_WIN32)
constexpr char native_separator = '\\';
#else
constexpr char native_separator = '/';
#endif

struct FileId {
    bool known;    // false when there is no such file
    bool regular;  // only regular files can be overwritten by mistake
    uint64_t device;
    uint64_t index;
};

FileId file_id(const char* path);
FileId stream_file_id(FILE* stream);

// Both are one regular file.
bool same_file(const FileId& a, const FileId& b);

// Where a write to a name lands, as an output's write resolves it through
// symbolic links, dangling ones too: the file there, or where there is
// none, a name in a directory.
struct WriteTarget {
    FileId file;       // known where the file exists
    FileId directory;  // where it does not: the directory the file will be made in
    std::string name;  // its name there
};
WriteTarget write_target(const std::string& name);

// Both writes land in one file: the same regular file, or the same new name in one directory.
bool same_target(const WriteTarget& a, const WriteTarget& b);

// The names are equal as the platform compares them (without regard to case on Windows).
bool same_name(const std::string& a, const std::string& b);

// An output written as a temporary file beside the file it replaces and
// put in its place once complete: the target is the file the name leads to
// through its symbolic links, so that a link stays and its target is
// replaced, keeping the replaced file's mode (and its owner where the run
// may set it). A FIFO or a device at the name is written straight into,
// with no temporary.
struct OutputFile {
    std::string target;
    std::string temporary;  // empty: written straight into the target
};

// Opens the output of name for writing; null when that fails. Without
// through_links, whatever is at the name is replaced, a link or a FIFO too.
FILE* create_output_file(const std::string& name, OutputFile& file, bool through_links = true);

// Renames the temporary over its target; false when that fails, the
// temporary then removed.
bool place_output_file(const OutputFile& file);

// Removes the temporary of an output that is not put in place.
void drop_output_file(const OutputFile& file);

// Creates path, which must not exist, for a database to make there: 1 when
// it was made, 0 when a file was there already (or a symbolic link to one),
// -1 when it could not be made. A dangling link's target is made and given
// in made, else path.
int create_new_file(const std::string& path, std::string& made);

// Removes the file path names.
void remove_file(const std::string& path);

// Makes the directory unless there is one; false when there is none after.
bool make_directory(const std::string& path);

// Standard output takes bytes as they are, no line end turned into CR LF.
void console_in_binary();

// Standard error is a terminal.
bool errors_are_terminal();

// The last write to stream failed because nothing reads it any more: a
// pipe whose reader has gone.
bool reader_is_gone(FILE* stream);

// The system's reason for the last failed call.
const char* system_reason();

// Ignores the signals of a closed pipe and of a file-size limit, so that
// they show as failed writes.
void ignore_broken_pipes();

// Has SIGINT, SIGTERM and SIGHUP set stop_signal (system/process.h) instead
// of ending the program, from the conversion of the records on; until then
// they end it at once. One that was ignored when the program started stays
// ignored.
void catch_interruptions();
