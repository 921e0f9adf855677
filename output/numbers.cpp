#include "output/numbers.h"

#include <cmath>
#include <cstring>

#include "output/number_texts.h"
#include "table/copy.h"

// Fixed-point and significant-digit texts must be exactly printf's, which
// rounds the double's exact binary value. Three ways get there; the first
// that settles the digits wins:
//
// 1. Scaled integer: the value times a power of ten, rounded to an integer.
//    With an exact double power (up to 10^22) the product is off by at most
//    half a unit in its last bit, so when it lies clearly away from a halfway
//    point its rounding is the exact value's; near one, the value is compared
//    with the halfway point in 128-bit integers. Beyond, significant digits
//    come from a 128-bit power of ten (output/rounding.cpp).
// 2. Shortest digits (std::to_chars): a halfway point between two results
//    cannot lie between the value and its shortest digits, since it would
//    itself be an at least as short form nearer the value. So rounding the
//    shortest digits gives the exact value's rounding, except where the
//    digits end exactly halfway (then the value is compared with them in
//    128-bit integers) or are coarser than the decimals asked.
// 3. snprintf, for everything else.
//
// Infinities and NaNs are spelled here, as glibc spells them.
//
// The fixed-point forms are in fixed_point.cpp, the significant-digit
// forms in significant.cpp, the integers in integers.cpp.

// Writes the last n digits of value, leading zeros included, ending at p;
// value keeps the digits before them.
char* take_digits_backward(char* p, uint64_t& value, int n)
{
    for (; n >= 2; n -= 2) {
        p -= 2;
        std::memcpy(p, digit_pairs + 2 * (value % 100), 2);
        value /= 100;
    }
    if (n == 1) {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return p;
}

char* put_aligned(char* out, const char* start, const char* end, int width)
{
    if (*start != '-')
        --start;
    if (end - start <= width) {
        std::memcpy(out, end - width, static_cast<size_t>(width));
        return out + width;
    }
    size_t n = static_cast<size_t>(end - start);
    std::memcpy(out, start, n);
    return out + n;
}

char* put_padded_text(char* out, const char* start, const char* end, int width)
{
    char scratch[scratch_size];
    std::memset(scratch, ' ', sizeof scratch);
    size_t n = static_cast<size_t>(end - start);
    std::memcpy(scratch + scratch_size - n, start, n);
    return put_aligned(out, scratch + scratch_size - n, scratch + scratch_size, width);
}

char* put_made(char* out, const char* start, const char* end)
{
    return copy_run(out, start, static_cast<size_t>(end - start));
}

char* put_special(char* out, double value)
{
    if (std::signbit(value))
        *out++ = '-';
    std::memcpy(out, std::isinf(value) ? "inf" : "nan", 3);
    return out + 3;
}

// A special value right-aligned in width characters as "% 17" aligns it.
char* put_padded_special(char* out, double value, int width)
{
    char text[8];
    return put_padded_text(out, text, put_special(text, value), width);
}
