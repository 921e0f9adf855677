#include "output/numbers.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "output/digits.h"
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

// 1. Scaled integer, fixed point: the value's magnitude x 10^precision
// rounded to units below 2^44, so at most 14 digits; false where it is not
// settled that way.
bool scaled_fixed_units(double value, int precision, uint64_t& units)
{
    if (precision > 13 || !std::isfinite(value))
        return false;
    double magnitude = std::fabs(value);
    double scaled = magnitude * powers_of_ten[precision];
    // The product is off by at most half a unit in its last bit: scaled x 2^-53.
    return scaled < 0x1p44 && round_scaled(magnitude, scaled, scaled * 0x1p-53, -precision, units);
}

// The sixteen digits of units below 10^14, the first one dropped (it is
// '0', and so is the next), with the point before the last precision
// digits; first is where the text starts, at the first digit that is not
// a leading zero or at the last whole digit.
struct FixedDigits {
    DigitWord text;
    int first;
};

FixedDigits fixed_digits(uint64_t units, int precision)
{
    DigitWord digits = sixteen_digits(units);
    if (precision == 0) {
        int first = first_nonzero_digit(digits);
        return {digits, first < 15 ? first : 15};
    }
    int whole = 16 - precision;
    DigitWord text = ((digits >> 8) & low_bytes(whole - 1)) | DigitWord{'.'} << (8 * (whole - 1)) |
                     (digits & ~low_bytes(whole));
    int first = first_nonzero_digit(text);
    return {text, first < whole - 2 ? first : whole - 2};
}

// A '-' at out for a negative value; returns where the digits go. Signs
// come and go at random in a column, so no branch decides it.
char* put_sign(char* out, bool negative)
{
    *out = '-';
    return out + negative;
}

// The same for units below 10^8 and a precision from 1 to 7, in one word
// and the last digit: most amounts of money.
struct ShortFixedDigits {
    uint64_t text;  // the first eight characters
    char last;
    int first;
};

bool short_fixed(uint64_t units, int precision)
{
    return units < 100000000 && precision >= 1 && precision <= 7;
}

// Always inlined, as the common path of the fixed-point writers.
[[gnu::always_inline]] inline ShortFixedDigits short_fixed_digits(uint64_t units, int precision)
{
    uint64_t digits = eight_digits(static_cast<uint32_t>(units));
    int whole = 8 - precision;
    uint64_t before_point = (uint64_t{1} << (8 * whole)) - 1;
    uint64_t text = (digits & before_point) | uint64_t{'.'} << (8 * whole) | (digits & ~before_point) << 8;
    int first = __builtin_ctzll((digits ^ zero_digits) | uint64_t{1} << 63) / 8;
    return {text, static_cast<char>(digits >> 56), first < whole - 1 ? first : whole - 1};
}

char* put_short_fixed_digits(char* out, ShortFixedDigits d, bool negative)
{
    out = put_sign(out, negative);
    store_word(out, d.text >> (8 * d.first));
    out[8 - d.first] = d.last;
    return out + 9 - d.first;
}

// Nine characters at most, after blanks; the sign goes before the first digit.
char* put_padded_short_fixed_digits(char* out, ShortFixedDigits d, bool negative)
{
    uint64_t leading = (uint64_t{1} << (8 * d.first)) - 1;
    store_digits(out, repeated(blank_bytes));
    store_word(out + 8, (d.text & ~leading) | (blank_bytes & leading));
    out[16] = d.last;
    out[7 + d.first] = negative ? '-' : ' ';
    return out + fixed_width;
}

// "%.*f" of the digits, a '-' before them for a negative value.
char* put_fixed_digits(char* out, FixedDigits d, bool negative)
{
    out = put_sign(out, negative);
    store_digits(out, d.text >> (8 * d.first));
    return out + 16 - d.first;
}

// "% 17.*f" of the digits: always 17 characters, since they are at most 16
// with the point and the sign. The leading zeros become blanks, the last
// of them the sign.
char* put_padded_fixed_digits(char* out, FixedDigits d, bool negative)
{
    DigitWord leading = low_bytes(d.first);
    DigitWord text = (d.text & ~leading) | (repeated(blank_bytes) & leading);
    text ^= DigitWord{negative ? 0x0Du : 0u} << (8 * (d.first - 1));  // ' ' ^ '-'
    out[0] = ' ';
    store_digits(out + 1, text);
    return out + fixed_width;
}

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

char* put_unsigned(char* out, uint32_t value)
{
    DigitWord digits = sixteen_digits(value);
    int first = first_nonzero_digit(digits);
    if (first > 15)
        first = 15;
    store_digits(out, digits >> (8 * first));
    return out + 16 - first;
}

char* put_int(char* out, int32_t value)
{
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    if (value < 0)
        *out++ = '-';
    return put_unsigned(out, magnitude);
}

char* put_padded_int(char* out, int32_t value)
{
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    if (magnitude >= 100000) {
        char text[copy_slack + 16];
        return put_padded_text(out, text, put_int(text, value), 6);
    }
    // Five digits at most: the last six bytes of eight, leading zeros blanked.
    uint64_t digits = eight_digits(magnitude);
    uint64_t differ = (digits ^ zero_digits) | uint64_t{1} << 56;
    int first = __builtin_ctzll(differ) / 8;
    uint64_t leading = (uint64_t{1} << (8 * first)) - 1;
    digits = (digits & ~leading) | (blank_bytes & leading);
    if (value < 0)
        digits ^= uint64_t{' ' ^ '-'} << (8 * (first - 1));
    store_word(out, digits >> 16);
    return out + 6;
}

char* put_padded_long(char* out, int32_t value)
{
    // Ten digits at most, of sixteen: the first six are zeros; leading zeros blanked.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    DigitWord digits = sixteen_digits(magnitude);
    int first = first_nonzero_digit(digits);
    if (first > 15)
        first = 15;
    DigitWord leading = low_bytes(first);
    digits = (digits & ~leading) | (repeated(blank_bytes) & leading);
    if (value < 0)
        digits ^= DigitWord{' ' ^ '-'} << (8 * (first - 1));
    char text[16];
    store_digits(text, digits);
    std::memcpy(out, text + 5, 11);
    return out + 11;
}

namespace {

// What the scaled integer does not settle: infinities and NaNs, then the
// slower ways. Kept out of line, so that the common path needs few registers.
[[gnu::noinline]] char* put_fixed_otherwise(char* out, double value, int precision)
{
    if (!std::isfinite(value))
        return put_special(out, value);
    char* text_end = fixed_text(out, value, precision);
    return text_end ? text_end : printf_fixed(out, value, precision, false);
}

[[gnu::noinline]] char* put_padded_fixed_otherwise(char* out, double value, int precision)
{
    if (!std::isfinite(value))
        return put_padded_special(out, value, fixed_width);
    // Up to 22 decimals the text fits the scratch (at most 17 whole digits); more go through snprintf.
    char scratch[scratch_size];
    if (precision <= exact_powers)
        if (char* text_end = fixed_text(scratch, value, precision))
            return put_padded_text(out, scratch, text_end, fixed_width);
    return printf_fixed(out, value, precision, true);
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

char* put_fixed(char* out, double value, int precision)
{
    uint64_t units;
    if (!scaled_fixed_units(value, precision, units))
        return put_fixed_otherwise(out, value, precision);
    if (short_fixed(units, precision))
        return put_short_fixed_digits(out, short_fixed_digits(units, precision), std::signbit(value));
    return put_fixed_digits(out, fixed_digits(units, precision), std::signbit(value));
}

char* put_padded_fixed(char* out, double value, int precision)
{
    uint64_t units;
    if (!scaled_fixed_units(value, precision, units))
        return put_padded_fixed_otherwise(out, value, precision);
    if (short_fixed(units, precision))
        return put_padded_short_fixed_digits(out, short_fixed_digits(units, precision), std::signbit(value));
    return put_padded_fixed_digits(out, fixed_digits(units, precision), std::signbit(value));
}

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
