// Byte runs to and from the buffered streams. The program has one thread,
// so the streams are used without their locks where the C library allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// A failed write shows in the stream's error flag, which the record stream
// checks after every record and the driver again when it closes the file.
inline void write_bytes(FILE* out, const void* bytes, size_t n)
{
#if defined(__GLIBC__)
    fwrite_unlocked(bytes, 1, n, out);
#elif defined(_WIN32)
    _fwrite_nolock(bytes, 1, n, out);
#else
    std::fwrite(bytes, 1, n, out);
#endif
}

// Reads n bytes; false when the stream ends first.
inline bool read_bytes(FILE* in, uint8_t* bytes, size_t n)
{
    if (n <= 8) {
        // Short runs byte by byte: cheaper than a call through fread.
        for (size_t i = 0; i < n; ++i) {
#if defined(_WIN32)
            int c = _getc_nolock(in);
#else
            int c = getc_unlocked(in);
#endif
            if (c == EOF)
                return false;
            bytes[i] = static_cast<uint8_t>(c);
        }
        return true;
    }
#if defined(__GLIBC__)
    return fread_unlocked(bytes, 1, n, in) == n;
#elif defined(_WIN32)
    return _fread_nolock(bytes, 1, n, in) == n;
#else
    return std::fread(bytes, 1, n, in) == n;
#endif
}
