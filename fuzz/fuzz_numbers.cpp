// Compares the number texts with snprintf on arbitrary bit patterns and
// precisions: an input is a double's 8 bytes and a precision byte (0 to 40).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output/numbers.h"

namespace {

char ours[number_text_capacity];
char theirs[number_text_capacity];

void expect_same(const char* end, int n)
{
    if (end - ours != n || std::memcmp(ours, theirs, static_cast<size_t>(n)) != 0)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    double value;
    if (size < sizeof value)
        return 0;
    std::memcpy(&value, data, sizeof value);
    int precision = size > sizeof value ? data[sizeof value] % 41 : 2;
    expect_same(put_significant(ours, value), std::snprintf(theirs, sizeof theirs, "%.15g", value));
    expect_same(put_padded_significant(ours, value), std::snprintf(theirs, sizeof theirs, "% 17.15g", value));
    expect_same(put_fixed(ours, value, precision), std::snprintf(theirs, sizeof theirs, "%.*f", precision, value));
    expect_same(put_padded_fixed(ours, value, precision),
                std::snprintf(theirs, sizeof theirs, "% 17.*f", precision, value));
    return 0;
}
