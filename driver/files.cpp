/*
 * Wraps the platform's file, console and signal calls behind one set of functions, with a Windows
 * and a POSIX body for most of them and shared code at the end. Files are identified by device and
 * index rather than by name, which lets a caller open a text file unemptied, compare it with its
 * other files, and only then empty or drop it. Output can also go to a temporary file that
 * afterwards replaces its target. Failures come back as false, null or a short count, and
 * system_reason words the errno left by the last failing call.
 */
#include "driver/files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/paths.h"
#include "driver/process.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <dirent.h>
#include <limits.h>
#include <unistd.h>
#endif

namespace {

// The loop stops at the first end of either text, so the last comparison holds only if both ended:
// "ab" against "abc" compares the terminator with 'c' and fails.
bool same_but_case(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (fold_letter(*a) != fold_letter(*b))
            return false;
    return *a == *b;
}

// The first signal decides how the program ends.
void ask_to_stop(int signal)
{
    // Later signals leave the first number in place. The handler does nothing but this, since
    // little else may be done inside a signal handler.
    if (stop_signal == 0)
        stop_signal = signal;
}

}  // namespace

// A short read counts as failure, whether it comes from the end of the file or from an error.
bool read_bytes(FILE* stream, uint8_t* bytes, size_t n)
{
    // The program has one thread, so on glibc the stream goes without its lock.
#if defined(__GLIBC__)
    return fread_unlocked(bytes, 1, n, stream) == n;
#else
    return std::fread(bytes, 1, n, stream) == n;
#endif
}

bool seek_to(FILE* stream, uint64_t offset)
{
#if defined(_WIN32)
    return _fseeki64(stream, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
    return fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool console_is_terminal()
{
#if defined(_WIN32)
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(STDOUT_FILENO) != 0;
#endif
}

bool flush_and_close(FILE* stream)
{
    // ferror also reports a write that failed earlier, which a successful last flush would hide.
    bool failed = std::fflush(stream) != 0 || std::ferror(stream) != 0;
    // fclose comes first in the condition, so the stream is closed even when the flush has failed.
    return std::fclose(stream) == 0 && !failed;
}

bool same_name(const std::string& a, const std::string& b)
{
#if defined(_WIN32)
    return same_but_case(a.c_str(), b.c_str());
#else
    return a == b;
#endif
}

#if defined(_WIN32)
namespace {

FileId handle_id(HANDLE handle)
{
    // The volume serial number and the 64-bit index together name a file. The index comes in two
    // halves: high 1 and low 5 make 4,294,967,301.
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
        return FileId{false, false, 0, 0};
    bool regular = GetFileType(handle) == FILE_TYPE_DISK && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    return FileId{true, regular, info.dwVolumeSerialNumber,
                  static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

HANDLE stream_handle(FILE* stream)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

}  // namespace

// The C library keeps descriptors 0 to 2 for the standard handles, whether
// the process has them or not, so no file can take their place.
void open_standard_descriptors() {}

FILE* open_table(const std::string& path)
{
    // Names ignore case here already.
    FILE* table = std::fopen(path.c_str(), "rb");
    // Devices and pipes can be opened by name too, but only a regular file is accepted as a table.
    if (table != nullptr && !stream_file_id(table).regular) {
        std::fclose(table);
        return nullptr;
    }
    return table;
}

FILE* open_text_file(const char* name, bool& created)
{
    // Asked before _open, which creates a missing file and would make the answer always true.
    // There is no _O_TRUNC, so an existing file keeps its contents until empty_file is called.
    created = !file_id(name).known;
    int fd = _open(name, _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    FILE* stream = _fdopen(fd, "wb");
    if (stream == nullptr)
        _close(fd);
    return stream;
}

// A stream that is not a regular file has nothing to empty and counts as done.
bool empty_file(FILE* stream)
{
    return !stream_file_id(stream).regular || _chsize_s(_fileno(stream), 0) == 0;
}

void drop_text_file(FILE* stream, const char* name, bool created)
{
    // Closed before it is removed, as Windows does not delete a file that the C library holds
    // open. A file that was there before is kept.
    std::fclose(stream);
    if (created)
        std::remove(name);
}

// A failure gives 0 as well, so the caller cannot tell it from an empty file.
uint64_t file_size(FILE* stream)
{
    struct _stat64 status;
    return _fstat64(_fileno(stream), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

namespace {

// Writes some of the n bytes; gives how many, or 0 after a failure.
size_t write_some(FILE* stream, const char* bytes, size_t n)
{
    // _write returns an int, so a request is held to 2^30 bytes to keep its count within range;
    // write_through asks again for the rest.
    size_t chunk = n < (1u << 30) ? n : (1u << 30);
    int wrote = _write(_fileno(stream), bytes, static_cast<unsigned>(chunk));
    return wrote > 0 ? static_cast<size_t>(wrote) : 0;
}

void truncate_file(FILE* stream, uint64_t size)
{
    (void)_chsize_s(_fileno(stream), static_cast<__int64>(size));
}

}  // namespace

FileId file_id(const char* path)
{
    // Access 0 asks for no reading or writing, only the file's attributes, and full sharing leaves
    // other users undisturbed. FILE_FLAG_BACKUP_SEMANTICS is what lets a directory be opened.
    HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    FileId id = handle_id(handle);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    return id;
}

FileId stream_file_id(FILE* stream)
{
    // The handle belongs to the stream and must not be closed here.
    return handle_id(stream_handle(stream));
}

FILE* create_temporary(const std::string& path, std::string& temporary_path)
{
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        temporary_path = path + ".part" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
        // _O_EXCL makes creation fail if the name is taken, so no other file is overwritten; only
        // that failure moves on to the next number. For out.txt in process 120 the first name is
        // out.txt.part120-0.
        int fd = _open(temporary_path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            FILE* stream = _fdopen(fd, "wb");
            if (stream == nullptr)
                _close(fd);
            return stream;
        }
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

bool replace_file(const std::string& from, const std::string& to)
{
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    // MoveFileExA does not report through errno, so a value is set for system_reason to read.
    errno = EACCES;
    return false;
}

void remove_file(const std::string& path)
{
    (void)_unlink(path.c_str());
}

bool make_directory(const std::string& path)
{
    if (CreateDirectoryA(path.c_str(), nullptr))
        return true;
    // A directory that already exists is as good as a new one. Otherwise errno tells a path that
    // leads nowhere from one taken by a file.
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    errno = attributes == INVALID_FILE_ATTRIBUTES ? ENOENT : ENOTDIR;
    return false;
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
    std::signal(SIGINT, ask_to_stop);
    std::signal(SIGTERM, ask_to_stop);
}

#else

namespace {

// The first name in byte order in directory (empty: the current one) that
// equals name but for the case of its letters, or an empty text.
std::string case_blind_match(const std::string& directory, const std::string& name)
{
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr)
        return "";
    std::string best;
    // readdir gives names in no set order, so the whole directory is read and the smallest match
    // kept: of Cust.db and CUST.DB, CUST.DB wins because 'U' sorts before 'u'.
    while (const dirent* entry = readdir(dir))
        if (same_but_case(entry->d_name, name.c_str()) && (best.empty() || best.compare(entry->d_name) > 0))
            best = entry->d_name;
    closedir(dir);
    return best;
}

FileId status_id(const struct stat& status)
{
    return FileId{true, S_ISREG(status.st_mode), static_cast<uint64_t>(status.st_dev),
                  static_cast<uint64_t>(status.st_ino)};
}

// Without O_NONBLOCK, opening a FIFO would wait for a writer.
int open_regular_for_reading(const char* path)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat status;
    // O_NONBLOCK was wanted only for the opening, so it is cleared again once the file proves
    // regular.
    int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        // Set after close, which may change errno itself. EINVAL also keeps open_table from
        // looking for a name in another case.
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// Takes over the descriptor: it ends up in the stream or is closed. A negative one passes through
// as null with errno untouched, which open_table relies on.
FILE* stream_on(int fd, const char* mode)
{
    if (fd < 0)
        return nullptr;
    FILE* stream = fdopen(fd, mode);
    if (stream == nullptr)
        close(fd);
    return stream;
}

void catch_signal(int signal)
{
    struct sigaction action;
    // A signal ignored by whoever started the program stays ignored.
    if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
        return;
    // The query above filled action with the old settings, so it is cleared before reuse.
    std::memset(&action, 0, sizeof action);
    action.sa_handler = ask_to_stop;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls are resumed, so a signal does not show up as a read or write error.
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

}  // namespace

// Must run before any other file is opened: if descriptor 1 were closed, the next file opened
// could take its place and receive the console's text. Going upward from 0 keeps the lower ones
// filled.
void open_standard_descriptors()
{
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            // The lowest free descriptor is this one.
            if (open("/dev/null", O_RDWR) < 0)
                std::abort();
        }
}

FILE* open_table(const std::string& path)
{
    FILE* table = stream_on(open_regular_for_reading(path.c_str()), "rb");
    // Only a missing name starts the search; a file that exists but cannot be opened stays an
    // error.
    if (table == nullptr && errno == ENOENT) {
        size_t slash = path.rfind('/');
        // The slash stays with the directory, so data/cust.db splits into data/ and cust.db and
        // the match can simply be appended.
        std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
        std::string match = case_blind_match(directory, path.substr(directory.size()));
        if (!match.empty())
            table = stream_on(open_regular_for_reading((directory + match).c_str()), "rb");
    }
    return table;
}

FILE* open_text_file(const char* name, bool& created)
{
    // stat follows links, so a link to a missing target counts as created here; open then makes
    // the target.
    created = !file_id(name).known;
    return stream_on(open(name, O_WRONLY | O_CREAT, 0666), "wb");
}

bool empty_file(FILE* stream)
{
    return !stream_file_id(stream).regular || ftruncate(fileno(stream), 0) == 0;
}

void drop_text_file(FILE* stream, const char* name, bool created)
{
    // Through a link, the file created is the link's target.
    char target[PATH_MAX];
    bool resolved = created && realpath(name, target) != nullptr;
    std::fclose(stream);
    if (resolved)
        unlink(target);
}

uint64_t file_size(FILE* stream)
{
    struct stat status;
    return fstat(fileno(stream), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

namespace {

// Writes some of the n bytes; gives how many, or 0 after a failure.
size_t write_some(FILE* stream, const char* bytes, size_t n)
{
    ssize_t wrote;
    // A signal that arrives before any byte is written is not a failure, so the call is repeated.
    do
        wrote = write(fileno(stream), bytes, n);
    while (wrote < 0 && errno == EINTR);
    return wrote > 0 ? static_cast<size_t>(wrote) : 0;
}

void truncate_file(FILE* stream, uint64_t size)
{
    (void)ftruncate(fileno(stream), static_cast<off_t>(size));
}

}  // namespace

FileId file_id(const char* path)
{
    struct stat status;
    if (stat(path, &status) != 0)
        return FileId{false, false, 0, 0};
    return status_id(status);
}

FileId stream_file_id(FILE* stream)
{
    struct stat status;
    if (fstat(fileno(stream), &status) != 0)
        return FileId{false, false, 0, 0};
    return status_id(status);
}

FILE* create_temporary(const std::string& path, std::string& temporary_path)
{
    // A name beside the target, hidden, that mkstemp makes unique.
    size_t slash = path.rfind('/');
    // Staying in the target's directory keeps both names on one file system, which rename needs.
    // For out/a.txt the pattern is out/.a.txt.XXXXXX.
    std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = directory + "." + name + ".XXXXXX";
    // mkstemp writes the chosen name over the X's, so it needs a writable copy with a terminator.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = mkstemp(buffer.data());
    if (fd < 0)
        return nullptr;
    // mkstemp gives only its owner access; the file gets what a new file would.
    mode_t mask = umask(0);
    // umask can be read only by setting it, so the old mask is put back at once. A mask of 022
    // gives the file mode 0644.
    umask(mask);
    (void)fchmod(fd, 0666 & ~mask);
    temporary_path = buffer.data();
    FILE* stream = stream_on(fd, "wb");
    if (stream == nullptr)
        unlink(temporary_path.c_str());
    return stream;
}

bool replace_file(const std::string& from, const std::string& to)
{
    return rename(from.c_str(), to.c_str()) == 0;
}

void remove_file(const std::string& path)
{
    (void)unlink(path.c_str());
}

bool make_directory(const std::string& path)
{
    if (mkdir(path.c_str(), 0777) == 0)
        return true;
    struct stat status;
    // stat follows links, so a link to a directory is accepted as well.
    if (errno == EEXIST && stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return true;
        errno = ENOTDIR;
    }
    return false;
}

void console_in_binary() {}

bool errors_are_terminal()
{
    return isatty(STDERR_FILENO) != 0;
}

// By default these signals end the process. Ignored, a closed pipe or a file past its size limit
// makes the write itself fail, and the caller can report it.
void ignore_broken_pipes()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void catch_interruptions()
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        catch_signal(signal);
}
#endif

// Goes straight to the descriptor, past the stream's buffer, so text still buffered there would
// land after these bytes unless flushed first. Short writes are continued: if 6 of 10 bytes go
// out, the next call starts at byte 6. A result below n means failure.
size_t write_through(FILE* stream, const void* bytes, size_t n)
{
    const char* at = static_cast<const char*>(bytes);
    size_t done = 0;
    while (done < n) {
        size_t wrote = write_some(stream, at + done, n - done);
        if (wrote == 0)
            break;
        done += wrote;
    }
    return done;
}

void cut_file(FILE* stream, uint64_t size)
{
    if (stream_file_id(stream).regular)
        truncate_file(stream, size);
}

// Call it right after the failure, before another call changes errno.
const char* system_reason()
{
    return std::strerror(errno);
}

bool same_file(const FileId& a, const FileId& b)
{
    // Unknown files carry zeros, so without the known flags two missing files would seem to be
    // one. Requiring regular files lets two streams share a terminal or null device without
    // counting as a clash.
    return a.known && b.known && a.regular && b.regular && a.device == b.device && a.index == b.index;
}
