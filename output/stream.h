// Byte runs to and from the buffered streams. The program has one thread,
// so on glibc the streams are used without their locks.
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
#else
    std::fwrite(bytes, 1, n, out);
#endif
}

// Reads n bytes; false when the stream ends first.
inline bool read_bytes(FILE* in, uint8_t* bytes, size_t n)
{
#if defined(__GLIBC__)
    return fread_unlocked(bytes, 1, n, in) == n;
#else
    return std::fread(bytes, 1, n, in) == n;
#endif
}
