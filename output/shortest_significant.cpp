// "%.15g" and "% 17.15g" of the values that the scaled integer does not
// settle: from their shortest digits, rounded as printf rounds them, or
// through snprintf itself.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "output/number_texts.h"
#include "output/numbers.h"
#include "output/rounding.h"
#include "table/copy.h"

namespace {

char* put_chars_backward(char* p, const char* chars, int n)
{
    while (n > 0)
        *--p = chars[--n];
    return p;
}

// The "%g" layout of count digits (no trailing zero) with the decimal
// exponent of the first, ending at end; up to 16 bytes behind end may be
// overwritten, and digits must be readable 31 bytes on.
char* significant_layout_backward(char* end, const char* digits, int count, int exponent)
{
    char* p = end;
    if (exponent < -4 || exponent >= significant_digits) {
        uint64_t magnitude = static_cast<uint64_t>(exponent < 0 ? -exponent : exponent);
        p = take_digits_backward(p, magnitude, magnitude >= 100 ? 3 : 2);
        *--p = exponent < 0 ? '-' : '+';
        *--p = 'e';
        if (count > 1) {
            p = put_chars_backward(p, digits + 1, count - 1);
            *--p = '.';
        }
        *--p = digits[0];
        return p;
    }
    if (exponent < 0) {
        p = put_chars_backward(p, digits, count);
        for (int i = -exponent - 1; i > 0; --i)
            *--p = '0';
        *--p = '.';
        *--p = '0';
        return p;
    }
    int whole = exponent + 1;
    if (count > whole) {
        // Fixed-size copies are cheaper than exact ones; what they carry past end does not count.
        char* start = end - count - 1;
        std::memcpy(start, digits, 16);
        start[whole] = '.';
        std::memcpy(start + whole + 1, digits + whole, 16);
        return start;
    }
    for (int i = whole - count; i > 0; --i)
        *--p = '0';
    return put_chars_backward(p, digits, count);
}

// "[-]%.15g" ending at end, or nullptr where snprintf must write it; up
// to 16 bytes behind end may be overwritten.
char* shortest_significant_backward(char* end, double value)
{
    double magnitude = std::fabs(value);
    // Subnormals hold fewer digits than are shown; their shortest form may be shorter still.
    if (magnitude != 0 && magnitude < std::numeric_limits<double>::min())
        return nullptr;
    Digits d = shortest_digits(magnitude);
    if (round_digits(d, significant_digits, magnitude) == Rounding::unsettled)
        return nullptr;
    while (d.count > 1 && d.digits[d.count - 1] == '0')
        --d.count;
    char* p = significant_layout_backward(end, d.digits, d.count, d.exponent);
    if (std::signbit(value))
        *--p = '-';
    return p;
}

char* printf_significant(char* out, double value, bool padded)
{
    int n = padded ? std::snprintf(out, number_text_capacity, "% 17.15g", value)
                   : std::snprintf(out, number_text_capacity, "%.15g", value);
    return out + n;
}

}  // namespace

char* put_significant_otherwise(char* out, double value)
{
    if (!std::isfinite(value))
        return put_special(out, value);
    char scratch[scratch_size];
    char* end = scratch + scratch_size - copy_slack;
    char* start = shortest_significant_backward(end, value);
    return start ? put_made(out, start, end) : printf_significant(out, value, false);
}

char* put_padded_significant_otherwise(char* out, double value)
{
    if (!std::isfinite(value))
        return put_padded_special(out, value, fixed_width);
    char scratch[scratch_size];
    std::memset(scratch, ' ', sizeof scratch);
    char* end = scratch + scratch_size - scratch_slack;
    char* start = shortest_significant_backward(end, value);
    return start ? put_aligned(out, start, end, fixed_width) : printf_significant(out, value, true);
}
