// The files, the console and the signals on POSIX systems.
#include "system/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

#include "system/paths.h"
#include "system/platform.h"

bool seek_to(FILE* stream, uint64_t offset)
{
    return fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

#if defined(__EMSCRIPTEN__)
// In WebAssembly the standard streams and the mask are emscripten's own,
// which call every stream a terminal and mask every mode: under node they
// are node's, and in a browser the page names the streams it shows as a
// terminal would.
EM_JS(int, node_is_terminal, (int fd), {
    if (Array.isArray(Module["terminalDescriptors"]))
        return Module["terminalDescriptors"].includes(fd) ? 1 : 0;
    return typeof process === "object" && typeof require === "function" && require("tty").isatty(fd) ? 1 : 0;
});
// Without node's process.umask the mask is 18, octal 022, which takes write permission from group
// and others.
EM_JS(int, node_file_creation_mask, (), {
    return typeof process === "object" && typeof process.umask === "function" ? process.umask() : 18;
});

bool is_terminal(int fd)
{
    return node_is_terminal(fd) != 0;
}

unsigned file_creation_mask()
{
    return static_cast<unsigned>(node_file_creation_mask());
}
#else
bool is_terminal(int fd)
{
    return isatty(fd) != 0;
}

unsigned file_creation_mask()
{
    // umask gives the old mask only by setting a new one, so the second call puts it back at once;
    // a file created between the two would go unmasked.
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}
#endif

bool console_is_terminal()
{
    return is_terminal(STDOUT_FILENO);
}

bool same_name(const std::string& a, const std::string& b)
{
    return a == b;
}

namespace {

// The first of names (in byte order) that equals name but for the case of
// its letters, or an empty text.
std::string case_blind_match(const std::vector<std::string>& names, const std::string& name)
{
    for (const std::string& candidate : names)
        if (same_but_case(candidate.c_str(), name.c_str()))
            return candidate;
    return "";
}

FileId status_id(const struct stat& status)
{
    // Device and inode together name a file; inode numbers repeat from one file system to another.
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
    int flags = fcntl(fd, F_GETFL);
    // O_NONBLOCK served the open alone and is taken off again here, with the other flags kept.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        // Set after close, which may change errno. As it is not ENOENT, open_table does not go on
        // to look for a name in another case.
        errno = EINVAL;
        return -1;
    }
    return fd;
}

void catch_signal(int signal)
{
    struct sigaction action;
    // A signal ignored by whoever started the program stays ignored.
    if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
        return;
    // The query above filled action with the old handling, so it is cleared before it describes
    // the new one.
    std::memset(&action, 0, sizeof action);
    action.sa_handler = ask_to_stop;
    sigemptyset(&action.sa_mask);
    // System calls that can be restarted go on after the handler returns, so the signal shows
    // through stop_signal rather than as a failed read or write.
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

}  // namespace

std::string directory_part(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

FILE* stream_on(int fd, const char* mode)
{
    if (fd < 0)
        return nullptr;
    FILE* stream = fdopen(fd, mode);
    // The descriptor belongs to this function from the call on: it ends up in the stream or
    // closed, so callers have nothing to clean up.
    if (stream == nullptr)
        close(fd);
    return stream;
}

void open_standard_descriptors(bool output_must_work)
{
    // Going upwards matters: when fd is reached, all descriptors below it are open, so open gives
    // fd itself.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            // The lowest free descriptor is this one; writes to a descriptor open for reading fail with EBADF.
            int access = output_must_work && fd == STDOUT_FILENO ? O_RDONLY : O_RDWR;
            if (open("/dev/null", access) < 0)
                std::abort();
        }
}

FILE* open_table_among(const std::string& path, const std::vector<std::string>& names)
{
    FILE* table = stream_on(open_regular_for_reading(path.c_str()), "rb");
    // stream_on returns null for a negative descriptor without touching errno, so this is still
    // the reason open gave. Other failures, such as a denied permission, do not start the search.
    if (table == nullptr && errno == ENOENT) {
        std::string directory = directory_part(path);
        // For data/Cust.db the name looked for is Cust.db; a match CUST.DB is opened as
        // data/CUST.DB. Without a match errno is set again, since the work in between may have
        // changed it.
        std::string match = case_blind_match(names, path.substr(directory.size()));
        if (!match.empty())
            table = stream_on(open_regular_for_reading((directory + match).c_str()), "rb");
        else
            errno = ENOENT;
    }
    return table;
}

bool read_file_start(const std::string& path, size_t most, std::vector<uint8_t>& bytes, bool& whole)
{
    // Without O_NONBLOCK a FIFO would be waited for; no status is asked, to
    // keep to three calls a file.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Room grows as the file fills it, up to one byte past most.
    bytes.resize(std::min<size_t>(most + 1, 8192));
    size_t held = 0;
    bool failed = false;
    for (;;) {
        if (held == bytes.size()) {
            if (bytes.size() > most)
                break;
            bytes.resize(std::min(most + 1, 2 * bytes.size()));
        }
        ssize_t n = read(fd, bytes.data() + held, bytes.size() - held);
        if (n < 0 && errno == EINTR)
            continue;
        failed = n < 0 && errno != EAGAIN;
        if (n <= 0)
            break;
        held += static_cast<size_t>(n);
        // A regular file reads short only at its end.
        if (held < bytes.size())
            break;
    }
    int saved = errno;
    close(fd);
    errno = saved;
    whole = held <= most;
    bytes.resize(std::min(held, most));
    return !failed;
}

FILE* open_table(const std::string& path)
{
    FILE* table = stream_on(open_regular_for_reading(path.c_str()), "rb");
    // The directory is read only once the exact name is found missing.
    if (table == nullptr && errno == ENOENT)
        table = open_table_among(path, directory_names(directory_part(path)));
    return table;
}

std::vector<std::string> directory_names(const std::string& directory)
{
    std::vector<std::string> names;
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    closedir(dir);
    // readdir gives no particular order; sorting makes case_blind_match choose the same file each
    // time when several names differ only in case.
    std::sort(names.begin(), names.end());
    return names;
}

bool is_directory(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::vector<std::string> expand_wildcards(const std::string& argument)
{
    return {argument};
}

FILE* open_text_file(const char* name, bool& created)
{
    // Asked before the open, which creates the file. There is no O_TRUNC, so old contents stay
    // until empty_file is called.
    created = !file_id(name).known;
    return stream_on(open(name, O_WRONLY | O_CREAT, 0666), "wb");
}

bool empty_file(FILE* stream)
{
    // A FIFO or a device has nothing to empty and counts as success.
    return !stream_file_id(stream).regular || ftruncate(fileno(stream), 0) == 0;
}

void drop_text_file(FILE* stream, const char* name, bool created)
{
    // Through a link, the file created is the link's target.
    char target[PATH_MAX];
    // A file that was there before, or whose name cannot be resolved, is closed but not removed.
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

size_t write_some(FILE* stream, const char* bytes, size_t n)
{
    // EINTR means that nothing was written, so the same bytes are offered again. A partial write
    // is returned as it is, and write_through goes on from there.
    ssize_t wrote;
    do
        wrote = write(fileno(stream), bytes, n);
    while (wrote < 0 && errno == EINTR);
    return wrote > 0 ? static_cast<size_t>(wrote) : 0;
}

void truncate_file(FILE* stream, uint64_t size)
{
    (void)ftruncate(fileno(stream), static_cast<off_t>(size));
}

FileId file_id(const char* path)
{
    struct stat status;
    // stat follows symbolic links, so a link and its target have the same id, and a dangling link
    // counts as no file.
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

void remove_file(const std::string& path)
{
    (void)unlink(path.c_str());
}

bool make_directory(const std::string& path)
{
    // Trying first and looking afterwards leaves no gap in which another process could make the
    // directory between check and mkdir.
    if (mkdir(path.c_str(), 0777) == 0)
        return true;
    struct stat status;
    if (errno == EEXIST && stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return true;
        // Replaces EEXIST, so that system_reason tells that something other than a directory has
        // the name.
        errno = ENOTDIR;
    }
    return false;
}

bool reader_is_gone(FILE*)
{
    // The stream is not looked at: the answer holds only while errno is still that of the failed
    // write.
    return errno == EPIPE;
}

void console_in_binary() {}

bool errors_are_terminal()
{
    return is_terminal(STDERR_FILENO);
}

void ignore_broken_pipes()
{
    // With SIGPIPE ignored a write to a closed pipe fails with EPIPE, which reader_is_gone looks
    // for; past the file-size limit it fails with EFBIG.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void catch_interruptions()
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        catch_signal(signal);
}
