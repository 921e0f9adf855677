#include "output/numbers.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "output/rounding.h"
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

namespace {

constexpr int fixed_width = 17;

// Texts are written backwards from the end of a scratch buffer that starts
// out blank, so that aligning them costs one fixed-size copy. The end lies
// 16 bytes before the buffer's own end.
constexpr int scratch_size = 80;
constexpr int scratch_slack = 16;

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

// Writes every digit of value, ending at p.
char* put_number_backward(char* p, uint64_t value)
{
    while (value >= 100) {
        p -= 2;
        std::memcpy(p, digit_pairs + 2 * (value % 100), 2);
        value /= 100;
    }
    if (value >= 10) {
        p -= 2;
        std::memcpy(p, digit_pairs + 2 * value, 2);
        return p;
    }
    *--p = static_cast<char>('0' + value);
    return p;
}

// 1. Scaled integer, fixed point: "[-]whole.decimals" ending at end, or
// nullptr. Below 2^44 the text has at most 14 digits.
char* scaled_fixed_backward(char* end, double value, int precision)
{
    if (precision > 13 || !std::isfinite(value))
        return nullptr;
    double magnitude = std::fabs(value);
    double scaled = magnitude * powers_of_ten[precision];
    uint64_t units;
    // The product is off by at most half a unit in its last bit: scaled x 2^-53.
    if (!(scaled < 0x1p44) || !round_scaled(magnitude, scaled, scaled * 0x1p-53, -precision, units))
        return nullptr;
    char* p = take_digits_backward(end, units, precision);
    if (precision > 0)
        *--p = '.';
    p = put_number_backward(p, units);
    if (std::signbit(value))
        *--p = '-';
    return p;
}

// Writes the 8 digits of value below 10^8 at out: value / 10^6 as a 48-bit
// binary fraction (rounded up, exact enough for every such value), whose
// digit pairs come out one multiplication by 100 at a time.
void put_eight_digits(char* out, uint32_t value)
{
    constexpr uint64_t mask = (uint64_t{1} << 48) - 1;
    uint64_t fraction = uint64_t{value} * 281474977;  // ceil(2^48 / 10^6)
    std::memcpy(out, digit_pairs + 2 * (fraction >> 48), 2);
    fraction = (fraction & mask) * 100;
    std::memcpy(out + 2, digit_pairs + 2 * (fraction >> 48), 2);
    fraction = (fraction & mask) * 100;
    std::memcpy(out + 4, digit_pairs + 2 * (fraction >> 48), 2);
    fraction = (fraction & mask) * 100;
    std::memcpy(out + 6, digit_pairs + 2 * (fraction >> 48), 2);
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

// 1. "[-]%.15g" of a finite value ending at end, or nullptr; up to 16 bytes
// behind end may be overwritten.
char* scaled_significant_backward(char* end, double value)
{
    double magnitude = std::fabs(value);
    if (magnitude < std::numeric_limits<double>::min())
        return nullptr;
    uint64_t units;
    int exponent;
    if (!scaled_significant(magnitude, units, exponent))
        return nullptr;
    // 15 digits: the 7 above 10^8 (after a leading zero) and the 8 below.
    char eight_and_eight[32] = {};
    put_eight_digits(eight_and_eight, static_cast<uint32_t>(units / 100000000));
    put_eight_digits(eight_and_eight + 8, static_cast<uint32_t>(units % 100000000));
    const char* digits = eight_and_eight + 1;
    // Trailing zeros are dropped: the last digit that is not '0', found a word at a time.
    uint64_t high_word, low_word;
    std::memcpy(&low_word, eight_and_eight, 8);
    std::memcpy(&high_word, eight_and_eight + 8, 8);
    high_word ^= 0x3030303030303030;
    low_word ^= 0x3030303030303030;  // never 0: the first digit is not '0'
    int count = high_word ? 8 + (63 - __builtin_clzll(high_word)) / 8 : (63 - __builtin_clzll(low_word)) / 8;
    char* p = significant_layout_backward(end, digits, count, exponent);
    if (std::signbit(value))
        *--p = '-';
    return p;
}

// Writes digits from..to-1 of d, zeros outside its digits.
char* put_digit_run(char* out, const Digits& d, int from, int to)
{
    for (int i = from; i < to; ++i)
        *out++ = i >= 0 && i < d.count ? d.digits[i] : '0';
    return out;
}

char* shortest_fixed(char* out, double magnitude, int precision)
{
    Digits d = shortest_digits(magnitude);
    int keep = d.exponent + 1 + precision;
    if (keep >= d.count ? !finer_than_decimals(magnitude, precision)
                        : round_digits(d, keep, magnitude) == Rounding::unsettled)
        return nullptr;
    int whole_digits = d.exponent + 1;
    if (whole_digits <= 0)
        *out++ = '0';
    else
        out = put_digit_run(out, d, 0, whole_digits);
    if (precision > 0) {
        *out++ = '.';
        out = put_digit_run(out, d, whole_digits, whole_digits + precision);
    }
    return out;
}

// 2. "%.*f" of a finite value, or nullptr where snprintf must write it.
char* fixed_text(char* out, double value, int precision)
{
    if (std::signbit(value))
        *out++ = '-';
    return shortest_fixed(out, std::fabs(value), precision);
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

// Right-aligns the text from start to end of a blank scratch buffer in
// width characters at out, a blank in place of the sign of a non-negative value.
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

// The same for a text made elsewhere, shorter than the scratch buffer.
char* put_padded_text(char* out, const char* start, const char* end, int width)
{
    char scratch[scratch_size];
    std::memset(scratch, ' ', sizeof scratch);
    size_t n = static_cast<size_t>(end - start);
    std::memcpy(scratch + scratch_size - n, start, n);
    return put_aligned(out, scratch + scratch_size - n, scratch + scratch_size, width);
}

// Copies a text made in a scratch buffer as a run: the unpadded forms end
// their texts copy_slack bytes before the end of their scratch.
char* put_made(char* out, const char* start, const char* end)
{
    return copy_run(out, start, static_cast<size_t>(end - start));
}

// Infinities and NaNs as glibc spells them, on every platform: "inf",
// "-inf", "nan", "-nan".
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

// What the faster ways do not settle goes through snprintf itself.
char* printf_fixed(char* out, double value, int precision, bool padded)
{
    int n = padded ? std::snprintf(out, number_text_capacity, "% 17.*f", precision, value)
                   : std::snprintf(out, number_text_capacity, "%.*f", precision, value);
    return out + n;
}

char* printf_significant(char* out, double value, bool padded)
{
    int n = padded ? std::snprintf(out, number_text_capacity, "% 17.15g", value)
                   : std::snprintf(out, number_text_capacity, "%.15g", value);
    return out + n;
}

}  // namespace

const char digit_pairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* put_int(char* out, int32_t value)
{
    char scratch[scratch_size];
    char* end = scratch + scratch_size - copy_slack;
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    char* p = put_number_backward(end, magnitude);
    if (value < 0)
        *--p = '-';
    return put_made(out, p, end);
}

char* put_padded_int(char* out, int32_t value)
{
    char scratch[scratch_size];
    std::memset(scratch, ' ', sizeof scratch);
    char* end = scratch + scratch_size;
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    char* p = put_number_backward(end, magnitude);
    if (value < 0)
        *--p = '-';
    return put_aligned(out, p, end, 6);
}

char* put_fixed(char* out, double value, int precision)
{
    char scratch[scratch_size];
    char* end = scratch + scratch_size - copy_slack;
    if (char* start = scaled_fixed_backward(end, value, precision))
        return put_made(out, start, end);
    if (!std::isfinite(value))
        return put_special(out, value);
    char* text_end = fixed_text(out, value, precision);
    return text_end ? text_end : printf_fixed(out, value, precision, false);
}

char* put_padded_fixed(char* out, double value, int precision)
{
    char scratch[scratch_size];
    std::memset(scratch, ' ', sizeof scratch);
    char* end = scratch + scratch_size;
    if (char* start = scaled_fixed_backward(end, value, precision))
        return put_aligned(out, start, end, fixed_width);
    if (!std::isfinite(value))
        return put_padded_special(out, value, fixed_width);
    // Up to 22 decimals the text fits the scratch (at most 17 whole digits); more go through snprintf.
    if (precision <= exact_powers)
        if (char* text_end = fixed_text(scratch, value, precision))
            return put_padded_text(out, scratch, text_end, fixed_width);
    return printf_fixed(out, value, precision, true);
}

char* put_significant(char* out, double value)
{
    if (!std::isfinite(value))
        return put_special(out, value);
    char scratch[scratch_size];
    char* end = scratch + scratch_size - copy_slack;
    char* start = scaled_significant_backward(end, value);
    if (start == nullptr)
        start = shortest_significant_backward(end, value);
    return start ? put_made(out, start, end) : printf_significant(out, value, false);
}

char* put_padded_significant(char* out, double value)
{
    if (!std::isfinite(value))
        return put_padded_special(out, value, fixed_width);
    char scratch[scratch_size];
    std::memset(scratch, ' ', sizeof scratch);
    char* end = scratch + scratch_size - scratch_slack;
    char* start = scaled_significant_backward(end, value);
    if (start == nullptr)
        start = shortest_significant_backward(end, value);
    return start ? put_aligned(out, start, end, fixed_width) : printf_significant(out, value, true);
}
