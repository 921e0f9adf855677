// Short runs of bytes go as one fixed-size copy of copy_slack bytes, which
// costs less than a copy of the exact length. Every buffer that such a run
// is copied from or into has copy_slack bytes to spare behind the run, and
// says so with a static_assert beside its definition.
#pragma once

#include <cstddef>
#include <cstring>

constexpr size_t copy_slack = 32;

// Copies n bytes and returns the end of the copy; copy_slack bytes must be
// readable at from and writable at to.
inline char* copy_run(void* to, const void* from, size_t n)
{
    if (n <= copy_slack)
        std::memcpy(to, from, copy_slack);
    else
        std::memcpy(to, from, n);
    return static_cast<char*>(to) + n;
}
