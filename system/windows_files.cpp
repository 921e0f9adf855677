// The files, the console and the signals on Windows.
#include "system/files.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <string>

#include "system/paths.h"
#include "system/platform.h"

bool seek_to(FILE* stream, uint64_t offset)
{
    // The 64-bit call is needed because long has 32 bits on Windows, so plain fseek could not go
    // past 2 GB.
    return _fseeki64(stream, static_cast<__int64>(offset), SEEK_SET) == 0;
}

bool console_is_terminal()
{
    // _isatty is true of character devices in general, not of consoles alone.
    return _isatty(_fileno(stdout)) != 0;
}

bool same_name(const std::string& a, const std::string& b)
{
    return same_but_case(a.c_str(), b.c_str());
}

namespace {

FileId handle_id(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info;
    // An invalid handle and a failed query both give an id that is neither known nor regular, so
    // callers need no error path of their own.
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
        return FileId{false, false, 0, 0};
    bool regular = GetFileType(handle) == FILE_TYPE_DISK && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    // The high half is widened before the shift, or its bits would be lost: halves 1 and 2 give
    // 0x100000002. The index tells files apart only within one volume, so the serial number goes
    // with it.
    return FileId{true, regular, info.dwVolumeSerialNumber,
                  static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

HANDLE stream_handle(FILE* stream)
{
    // The stream still owns this handle, so it must not be closed here. A descriptor without a
    // handle gives -1, which is INVALID_HANDLE_VALUE and is caught in handle_id.
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

}  // namespace

// The C library keeps descriptors 0 to 2 for the standard handles, whether
// the process has them or not, so no file can take their place.
void open_standard_descriptors(bool) {}

bool read_file_start(const std::string& path, size_t most, std::vector<uint8_t>& bytes, bool& whole)
{
    FILE* file = open_table(path);
    if (file == nullptr)
        return false;
    bytes.resize(most + 1);
    size_t held = read_up_to(file, bytes.data(), bytes.size());
    std::fclose(file);
    whole = held <= most;
    bytes.resize(std::min(held, most));
    return true;
}

FILE* open_table(const std::string& path)
{
    // Names ignore case here already.
    FILE* table = std::fopen(path.c_str(), "rb");
    // Pipes, devices and files whose query fails all count as not regular and are refused.
    if (table != nullptr && !stream_file_id(table).regular) {
        std::fclose(table);
        return nullptr;
    }
    return table;
}

FILE* open_table_among(const std::string& path, const std::vector<std::string>&)
{
    return open_table(path);
}

namespace {

// The names that pattern (a path whose last part may hold * and ?) matches, in byte order.
std::vector<std::string> matching_names(const std::string& pattern)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFileA has already filled found with the first match, so the body must run once
    // before the next one is asked for.
    do
        if (std::strcmp(found.cFileName, ".") != 0 && std::strcmp(found.cFileName, "..") != 0)
            names.push_back(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    // The order in which the system lists names depends on the file system.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::vector<std::string> directory_names(const std::string& directory)
{
    return matching_names((directory.empty() ? std::string(".") : directory) + "\\*");
}

bool is_directory(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so the directory bit alone would make a missing
    // path look like a directory.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> expand_wildcards(const std::string& argument)
{
    // The colon counts too, so "C:*.db" splits into "C:" and "*.db".
    size_t separator = argument.find_last_of("/\\:");
    std::string directory = separator == std::string::npos ? "" : argument.substr(0, separator + 1);
    // Only the last part is searched for wildcards; an argument with none there is passed on as it
    // stands, whether it exists or not.
    if (argument.find_first_of("*?", directory.size()) == std::string::npos)
        return {argument};
    std::vector<std::string> paths;
    // The search gives bare names, so the directory is put back: "data\*.db" gives "data\a.db".
    for (const std::string& name : matching_names(argument))
        paths.push_back(directory + name);
    if (paths.empty())
        paths.push_back(argument);
    return paths;
}

FILE* stream_on(int fd, const char* mode)
{
    // A failed open may be passed straight in, which lets callers nest the two calls.
    if (fd < 0)
        return nullptr;
    FILE* stream = _fdopen(fd, mode);
    // The descriptor belongs to this function from the call on, so it is closed when no stream can
    // take it over.
    if (stream == nullptr)
        _close(fd);
    return stream;
}

FILE* open_text_file(const char* name, bool& created)
{
    // This must be asked before the open, which creates the file. Without _O_TRUNC, old contents
    // stay until empty_file is called.
    created = !file_id(name).known;
    return stream_on(_open(name, _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE), "wb");
}

bool empty_file(FILE* stream)
{
    return !stream_file_id(stream).regular || _chsize_s(_fileno(stream), 0) == 0;
}

void drop_text_file(FILE* stream, const char* name, bool created)
{
    // The file is closed first because Windows does not delete a file that the C library holds
    // open.
    std::fclose(stream);
    if (created)
        std::remove(name);
}

uint64_t file_size(FILE* stream)
{
    struct _stat64 status;
    return _fstat64(_fileno(stream), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

size_t write_some(FILE* stream, const char* bytes, size_t n)
{
    // _write returns an int, so a call takes at most 1 GB: of 3 GB the caller gets 1 GB back and
    // must call again for the rest.
    size_t chunk = n < (1u << 30) ? n : (1u << 30);
    int wrote = _write(_fileno(stream), bytes, static_cast<unsigned>(chunk));
    return wrote > 0 ? static_cast<size_t>(wrote) : 0;
}

void truncate_file(FILE* stream, uint64_t size)
{
    (void)_chsize_s(_fileno(stream), static_cast<__int64>(size));
}

FileId file_id(const char* path)
{
    // Access 0 asks for attributes only, and full sharing keeps out of the way of other opens.
    // FILE_FLAG_BACKUP_SEMANTICS is what lets a directory be opened.
    HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    FileId id = handle_id(handle);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    return id;
}

FileId stream_file_id(FILE* stream)
{
    return handle_id(stream_handle(stream));
}

void remove_file(const std::string& path)
{
    (void)_unlink(path.c_str());
}

bool make_directory(const std::string& path)
{
    if (CreateDirectoryA(path.c_str(), nullptr))
        return true;
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    // CreateDirectoryA does not set errno, so it is chosen here: ENOTDIR where something other
    // than a directory has the name, else ENOENT.
    errno = attributes == INVALID_FILE_ATTRIBUTES ? ENOENT : ENOTDIR;
    return false;
}

bool reader_is_gone(FILE* stream)
{
    // A write into a pipe fails only when its reader closed it; the C
    // library's errno then depends on what failed before (EINVAL, or under
    // wine a stale ENOENT), so the pipe itself decides.
    return errno == EPIPE || GetFileType(stream_handle(stream)) == FILE_TYPE_PIPE;
}

void console_in_binary()
{
    (void)_setmode(_fileno(stdout), _O_BINARY);
}

bool errors_are_terminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

// Windows has no SIGPIPE, SIGXFSZ or SIGHUP.
void ignore_broken_pipes() {}

void catch_interruptions()
{
    // The C library puts the default action back before it calls a handler, so a handler lasts for
    // one signal unless it is set again.
    std::signal(SIGINT, ask_to_stop);
    std::signal(SIGTERM, ask_to_stop);
}
