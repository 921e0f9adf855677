// "%.15g" and "% 17.15g".
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "output/digits.h"
#include "output/number_texts.h"
#include "output/numbers.h"
#include "output/rounding.h"
#include "table/copy.h"

namespace {

// The first 15 digits of the "%.15g" text of units from 10^14 to 10^15 - 1,
// in the low 15 bytes, and how many there are without trailing zeros.
struct SignificantDigits {
    DigitWord digits;
    int count;
};

SignificantDigits significant_digits_of(uint64_t units)
{
    // Whether the last eight digits are all zeros is known from units
    // long before the digits are: the choice of the half to search waits
    // for no digit.
    DigitWord digits = sixteen_digits(units);
    DigitWord differ = digits ^ repeated(zero_digits);
    int count = units % 100000000 != 0 ? 8 + (63 - __builtin_clzll(static_cast<uint64_t>(differ >> 64))) / 8
                                      : (63 - __builtin_clzll(static_cast<uint64_t>(differ))) / 8;
    return {digits >> 8, count};
}

bool exponent_form(int exponent)
{
    return exponent < -4 || exponent >= significant_digits;
}

// Length of the "%.15g" text of count digits, without sign.
int significant_length(int count, int exponent)
{
    if (exponent_form(exponent))
        return (count > 1 ? count + 1 : 1) + (exponent <= -100 || exponent >= 100 ? 5 : 4);
    if (exponent < 0)
        return 1 - exponent + count;
    return count > exponent + 1 ? count + 1 : exponent + 1;
}

// "e+dd" or "e-ddd" in one word, the 'e' in the lowest byte.
uint64_t exponent_word(int exponent)
{
    uint64_t magnitude = static_cast<uint64_t>(exponent < 0 ? -exponent : exponent);
    uint64_t word = 'e' | static_cast<uint64_t>(exponent < 0 ? '-' : '+') << 8;
    if (magnitude >= 100) {
        word |= uint64_t{'0' + magnitude / 100} << 16;
        return word | uint64_t{digit_pair(static_cast<uint32_t>(magnitude % 100))} << 24;
    }
    return word | uint64_t{digit_pair(static_cast<uint32_t>(magnitude))} << 16;
}

// Writes the "%.15g" layout of the digits at out, significant_length bytes,
// and up to 16 bytes of scratch behind them. Always inlined: around a call
// the writer would keep its values in registers it must save and restore.
[[gnu::always_inline]] inline void put_significant_digits(char* out, SignificantDigits d, int exponent)
{
    if (exponent_form(exponent)) {
        store_digits(out, (d.digits & 0xFF) | DigitWord{'.'} << 8 | (d.digits >> 8) << 16);
        store_word(out + (d.count > 1 ? d.count + 1 : 1), exponent_word(exponent));
    } else if (exponent < 0) {
        store_word(out, 0x3030303030302E30);  // "0.000000"
        store_digits(out + 1 - exponent, d.digits);
    } else {
        // The digits, then the point over the first one behind the whole
        // digits, then those from there on, one place on. With no digit
        // behind the point, the text ends before it.
        int whole = exponent + 1;
        store_digits(out, d.digits);
        store_digits(out + whole + 1, d.digits >> (8 * whole));
        out[whole] = '.';
    }
}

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

// 1. The digits of "%.15g" of a value and the decimal exponent of the
// first; false where the scaled integer does not settle them.
bool scaled_significant_digits(double value, SignificantDigits& d, int& exponent)
{
    // The magnitude's bits tell zeros and the normal finite magnitudes
    // apart in integer comparisons; subnormals, infinities and NaNs go the slow way.
    constexpr uint64_t sign_bit = uint64_t{1} << 63;
    constexpr uint64_t lowest_normal = uint64_t{1} << 52;
    constexpr uint64_t infinity = uint64_t{0x7FF} << 52;
    uint64_t magnitude_bits = std::bit_cast<uint64_t>(value) & ~sign_bit;
    uint64_t units;
    if (magnitude_bits == 0) {
        // "0": blank values are zeros, common enough not to go the slow way.
        d = {repeated(zero_digits) >> 8, 1};
        exponent = 0;
        return true;
    }
    if (magnitude_bits - lowest_normal >= infinity - lowest_normal ||
        !scaled_significant(std::bit_cast<double>(magnitude_bits), units, exponent))
        return false;
    d = significant_digits_of(units);
    return true;
}

// 2. "[-]%.15g" ending at end, or nullptr where snprintf must write it; up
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

[[gnu::noinline]] char* put_significant_otherwise(char* out, double value)
{
    if (!std::isfinite(value))
        return put_special(out, value);
    char scratch[scratch_size];
    char* end = scratch + scratch_size - copy_slack;
    char* start = shortest_significant_backward(end, value);
    return start ? put_made(out, start, end) : printf_significant(out, value, false);
}

[[gnu::noinline]] char* put_padded_significant_otherwise(char* out, double value)
{
    if (!std::isfinite(value))
        return put_padded_special(out, value, fixed_width);
    char scratch[scratch_size];
    std::memset(scratch, ' ', sizeof scratch);
    char* end = scratch + scratch_size - scratch_slack;
    char* start = shortest_significant_backward(end, value);
    return start ? put_aligned(out, start, end, fixed_width) : printf_significant(out, value, true);
}

}  // namespace

// Infinities and NaNs fail the scaled integer too.
char* put_significant(char* out, double value)
{
    SignificantDigits d;
    int exponent;
    if (!scaled_significant_digits(value, d, exponent))
        return put_significant_otherwise(out, value);
    out = put_sign(out, std::signbit(value));
    put_significant_digits(out, d, exponent);
    return out + significant_length(d.count, exponent);
}

char* put_padded_significant(char* out, double value)
{
    SignificantDigits d;
    int exponent;
    if (!scaled_significant_digits(value, d, exponent))
        return put_padded_significant_otherwise(out, value);
    // Right-aligned after blanks, or the sign (a blank for a non-negative
    // value) straight before a longer text.
    int length = significant_length(d.count, exponent);
    char sign = std::signbit(value) ? '-' : ' ';
    store_digits(out, repeated(blank_bytes));
    store_digits(out + 16, repeated(blank_bytes));
    // Most texts fit the column. Then its end is known before the digits
    // are, and the next field need not wait for them to find its place.
    if (length < fixed_width) {
        int at = fixed_width - length;
        out[at - 1] = sign;
        put_significant_digits(out + at, d, exponent);
        return out + fixed_width;
    }
    out[0] = sign;
    put_significant_digits(out + 1, d, exponent);
    return out + 1 + length;
}
