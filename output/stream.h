// Byte runs from the buffered streams. The program has one thread,
// so on glibc the streams are used without their locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Reads n bytes; false when the stream ends first.
inline bool read_bytes(FILE* in, uint8_t* bytes, size_t n)
{
#if defined(__GLIBC__)
    return fread_unlocked(bytes, 1, n, in) == n;
#else
    return std::fread(bytes, 1, n, in) == n;
#endif
}
