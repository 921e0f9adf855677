#include "driver/files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <dirent.h>
#endif

namespace {

#if !defined(_WIN32)
char fold_letter(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_but_case(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (fold_letter(*a) != fold_letter(*b))
            return false;
    return *a == *b;
}

// The first name in byte order in directory (empty: the current one) that
// equals name but for the case of its letters, or an empty text.
std::string case_blind_match(const std::string& directory, const std::string& name)
{
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr)
        return "";
    std::string best;
    while (const dirent* entry = readdir(dir))
        if (same_but_case(entry->d_name, name.c_str()) && (best.empty() || best.compare(entry->d_name) > 0))
            best = entry->d_name;
    closedir(dir);
    return best;
}
#endif

}  // namespace

FILE* open_table(const std::string& path)
{
    FILE* table = std::fopen(path.c_str(), "rb");
#if !defined(_WIN32)  // names on Windows ignore case already
    if (table == nullptr && errno == ENOENT) {
        size_t slash = path.rfind('/');
        std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
        std::string match = case_blind_match(directory, path.substr(directory.size()));
        if (!match.empty())
            table = std::fopen((directory + match).c_str(), "rb");
        if (table == nullptr)
            errno = ENOENT;
    }
#endif
    return table;
}

#if defined(_WIN32)
namespace {

FileId handle_id(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
        return FileId{false, 0, 0};
    return FileId{true, info.dwVolumeSerialNumber,
                  static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

}  // namespace

FileId file_id(const char* path)
{
    HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    FileId id = handle_id(handle);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    return id;
}

FileId stream_file_id(FILE* stream)
{
    return handle_id(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
}
#else
FileId file_id(const char* path)
{
    struct stat status;
    if (stat(path, &status) != 0)
        return FileId{false, 0, 0};
    return FileId{true, static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}

FileId stream_file_id(FILE* stream)
{
    struct stat status;
    if (fstat(fileno(stream), &status) != 0)
        return FileId{false, 0, 0};
    return FileId{true, static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
}
#endif

bool same_file(const FileId& a, const FileId& b)
{
    return a.known && b.known && a.device == b.device && a.index == b.index;
}
