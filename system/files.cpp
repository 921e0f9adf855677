#include "system/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "system/paths.h"
#include "system/platform.h"
#include "system/process.h"

// The first signal decides how the program ends.
void ask_to_stop(int signal)
{
    if (stop_signal == 0)
        stop_signal = signal;
}

bool read_bytes(FILE* stream, uint8_t* bytes, size_t n)
{
    return read_up_to(stream, bytes, n) == n;
}

size_t read_up_to(FILE* stream, uint8_t* bytes, size_t n)
{
    // The program has one thread, so on glibc the stream goes without its lock.
#if defined(__GLIBC__)
    return fread_unlocked(bytes, 1, n, stream);
#else
    return std::fread(bytes, 1, n, stream);
#endif
}

FILE* create_file(const char* path)
{
    return std::fopen(path, "wb");
}

bool use_buffer(FILE* stream, char* buffer, size_t size)
{
    return std::setvbuf(stream, buffer, _IOFBF, size) == 0;
}

void close_file(FILE* stream)
{
    std::fclose(stream);
}

bool flush_and_close(FILE* stream)
{
    // The stream's error flag is read before fclose, which ends the stream; the fclose below runs
    // even after a failure.
    bool failed = std::fflush(stream) != 0 || std::ferror(stream) != 0;
    return std::fclose(stream) == 0 && !failed;
}

size_t write_through(FILE* stream, const void* bytes, size_t n)
{
    const char* at = static_cast<const char*>(bytes);
    size_t done = 0;
    while (done < n) {
        // A write may take part of the bytes: of 10 with 6 taken, the next round offers the last
        // 4.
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

const char* system_reason()
{
    return std::strerror(errno);
}

bool same_file(const FileId& a, const FileId& b)
{
    return a.known && b.known && a.regular && b.regular && a.device == b.device && a.index == b.index;
}

bool same_target(const WriteTarget& a, const WriteTarget& b)
{
    if (a.file.known || b.file.known)
        return same_file(a.file, b.file);
    const FileId& x = a.directory;
    const FileId& y = b.directory;
    return x.known && y.known && x.device == y.device && x.index == y.index && same_name(a.name, b.name);
}
