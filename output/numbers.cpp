#include "output/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

// Fixed-point and significant-digit texts must be exactly printf's, which
// rounds the double's exact binary value. Three ways get there; the first
// that settles the digits wins:
//
// 1. Scaled integer: the value times a power of ten, rounded to an integer.
//    The product is off by at most half a unit in its last bit, so when it
//    lies clearly away from a halfway point its rounding is the exact value's;
//    near one, the value is compared with the halfway point in 128-bit integers.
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

constexpr int significant_digits = 15;
constexpr int fixed_width = 17;

const double powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int exact_powers = 22;  // every power of ten up to 1e22 is a double

// 10^-22 to 10^22, the nearest doubles: good enough to place a magnitude
// among the powers of ten, which is all they are used for.
constexpr int nearby_powers = 22;
const double nearby_powers_of_ten[] = {
    1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8,
    1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,   1e5,   1e6,  1e7,
    1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21, 1e22};

const char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Multiplies x by 2^twos and 10^tens; false if the product would not fit.
bool scale_exactly(unsigned __int128& x, int twos, int tens)
{
    for (; tens > 0; --tens)
        if (__builtin_mul_overflow(x, 10u, &x))
            return false;
    if (twos >= 128 || (twos > 0 && x >> (128 - twos) != 0))
        return false;
    x <<= twos;
    return true;
}

// The sign of magnitude - decimal x 10^tens, exactly; 2 where the numbers
// are too far apart in scale to compare in 128 bits.
int compare_exactly(double magnitude, uint64_t decimal, int tens)
{
    uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    int biased = static_cast<int>(bits >> 52 & 0x7FF);
    uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
    int twos = -1074;
    if (biased != 0) {
        mantissa |= uint64_t{1} << 52;
        twos = biased - 1075;
    }
    // mantissa x 2^twos against decimal x 10^tens, both made whole.
    unsigned __int128 left = mantissa, right = decimal;
    if (!scale_exactly(left, twos > 0 ? twos : 0, tens < 0 ? -tens : 0) ||
        !scale_exactly(right, twos < 0 ? -twos : 0, tens > 0 ? tens : 0))
        return 2;
    return left < right ? -1 : left > right;
}

// The nearest integer to magnitude x 10^-unit_exponent, given scaled, that
// product rounded to a double below 2^53 and at most margin off. Near a
// halfway point the value itself is compared with it, a tie going to even.
bool round_scaled(double magnitude, double scaled, double margin, int unit_exponent, uint64_t& rounded)
{
    uint64_t whole = static_cast<uint64_t>(scaled);
    double from_half = scaled - static_cast<double>(whole) - 0.5;  // exact near a halfway point
    if (from_half >= margin || from_half <= -margin) {
        rounded = whole + (from_half > 0);
        return true;
    }
    int side = compare_exactly(magnitude, 10 * whole + 5, unit_exponent - 1);
    if (side == 2)
        return false;
    rounded = whole + (side > 0 || (side == 0 && whole % 2 == 1));
    return true;
}

// The exponent e with 2^(e-1) <= magnitude < 2^e, for a normal magnitude.
int binary_exponent(double magnitude)
{
    uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    return static_cast<int>(bits >> 52 & 0x7FF) - 1022;
}

// Half the spacing of doubles at a normal magnitude: the largest error of
// a product or quotient rounded to it.
double half_unit_in_last_place(double magnitude)
{
    uint64_t bits = static_cast<uint64_t>(binary_exponent(magnitude) - 54 + 1023) << 52;
    double half;
    std::memcpy(&half, &bits, sizeof half);
    return half;
}

// Decimal digits of a magnitude: 0.d1d2d3... x 10^(exponent + 1).
struct Digits {
    char digits[32];  // room behind the digits for the fixed-size copies of the layout
    int count;
    int exponent;  // decimal exponent of the first digit
};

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

char* put_digits_backward(char* p, uint64_t value, int n)
{
    return take_digits_backward(p, value, n);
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

// 1. Scaled integer, significant digits: the magnitude scaled into
// [1e14, 1e15) by one exact power of ten and rounded to 15 digits.
bool scaled_significant(double magnitude, uint64_t& units, int& exponent)
{
    // floor(log10(magnitude)), or one less: 78913 / 2^18 is just below log10(2);
    // a comparison with the next power of ten mends it without a branch.
    exponent = ((binary_exponent(magnitude) - 1) * 78913) >> 18;
    if (exponent >= -nearby_powers && exponent < nearby_powers)
        exponent += magnitude >= nearby_powers_of_ten[exponent + 1 + nearby_powers];
    for (int attempt = 0; attempt < 2; ++attempt) {
        int k = significant_digits - 1 - exponent;
        double scaled;
        if (k >= 0 && k <= exact_powers)
            scaled = magnitude * powers_of_ten[k];
        else if (k < 0 && k >= -exact_powers)
            scaled = magnitude / powers_of_ten[-k];
        else
            return false;
        if (scaled >= 1e15) {
            ++exponent;
            continue;
        }
        if (scaled < 1e14 ||
            !round_scaled(magnitude, scaled, half_unit_in_last_place(scaled), exponent - 14, units))
            return false;
        if (units == 1000000000000000) {
            units /= 10;
            ++exponent;
        }
        return true;
    }
    return false;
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
        int magnitude = exponent < 0 ? -exponent : exponent;
        p = put_digits_backward(p, static_cast<uint64_t>(magnitude), magnitude >= 100 ? 3 : 2);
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

// 2. Shortest digits.
Digits shortest_digits(double magnitude)
{
    char text[40];
    char* end = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific).ptr;
    Digits d = {};
    const char* p = text;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.')
            d.digits[d.count++] = *p;
    ++p;  // 'e'
    bool negative = *p++ == '-';
    int exponent = 0;
    for (; p < end; ++p)
        exponent = exponent * 10 + (*p - '0');
    d.exponent = negative ? -exponent : exponent;
    return d;
}

enum class Rounding { done, unsettled };

// Keeps the first keep digits of the magnitude's digits d, rounding on the
// digits behind them as printf rounds the exact value; a carry out of the
// first digit raises the exponent. keep may be 0 or negative (every digit
// lies behind the last one kept).
Rounding round_digits(Digits& d, int keep, double magnitude)
{
    if (keep >= d.count)
        return Rounding::done;
    if (keep < 0) {
        d.count = 0;
        return Rounding::done;
    }
    char first_dropped = d.digits[keep];
    bool up = first_dropped >= '5';
    if (first_dropped == '5' && keep + 1 == d.count) {
        // The digits end halfway: the exact value decides, an exact tie going to even.
        uint64_t decimal = 0;
        for (int i = 0; i < d.count; ++i)
            decimal = decimal * 10 + static_cast<uint64_t>(d.digits[i] - '0');
        int side = compare_exactly(magnitude, decimal, d.exponent - d.count + 1);
        if (side == 2)
            return Rounding::unsettled;
        up = side > 0 || (side == 0 && keep > 0 && (d.digits[keep - 1] - '0') % 2 == 1);
    }
    d.count = keep;
    if (!up)
        return Rounding::done;
    int i = keep - 1;
    while (i >= 0 && d.digits[i] == '9')
        d.digits[i--] = '0';
    if (i >= 0) {
        ++d.digits[i];
    } else {
        std::memmove(d.digits + 1, d.digits, static_cast<size_t>(d.count));
        d.digits[0] = '1';
        ++d.count;
        ++d.exponent;
    }
    return Rounding::done;
}

// Digits already on the grid of 10^-precision stand for the value only when
// doubles there lie closer together than that grid.
bool finer_than_decimals(double magnitude, int precision)
{
    int last_bit = magnitude < std::numeric_limits<double>::min() ? -1074 : binary_exponent(magnitude) - 53;
    return last_bit < -precision * 3.32192809488736234787;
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

// Writes the text from start to end right-aligned in width characters at
// out, a blank in place of the sign of a non-negative value.
char* put_padded_text(char* out, const char* start, const char* end, int width)
{
    int length = static_cast<int>(end - start) + (*start != '-');
    for (; length < width; ++length)
        *out++ = ' ';
    if (*start != '-')
        *out++ = ' ';
    size_t n = static_cast<size_t>(end - start);
    std::memcpy(out, start, n);
    return out + n;
}

// Copies a text made in a scratch buffer, as one fixed-size run: out has
// room for 32 bytes whatever the text's length, and the unpadded forms end
// their texts 32 bytes before the end of their scratch.
char* put_made(char* out, const char* start, const char* end)
{
    size_t n = static_cast<size_t>(end - start);
    if (n <= 32)
        std::memcpy(out, start, 32);
    else
        std::memcpy(out, start, n);
    return out + n;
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

char* put_printf(char* out, const char* format, double value, int precision)
{
    return out + std::snprintf(out, number_text_capacity, format, precision, value);
}

}  // namespace

char* put_int(char* out, int32_t value)
{
    char scratch[scratch_size];
    char* end = scratch + scratch_size - 32;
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
    char* end = scratch + scratch_size - 32;
    if (char* start = scaled_fixed_backward(end, value, precision))
        return put_made(out, start, end);
    if (!std::isfinite(value))
        return put_special(out, value);
    char* text_end = fixed_text(out, value, precision);
    return text_end ? text_end : put_printf(out, "%.*f", value, precision);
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
    return put_printf(out, "% 17.*f", value, precision);
}

char* put_significant(char* out, double value)
{
    if (!std::isfinite(value))
        return put_special(out, value);
    char scratch[scratch_size];
    char* end = scratch + scratch_size - 32;
    char* start = scaled_significant_backward(end, value);
    if (start == nullptr)
        start = shortest_significant_backward(end, value);
    return start ? put_made(out, start, end) : put_printf(out, "%.*g", value, significant_digits);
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
    return start ? put_aligned(out, start, end, fixed_width) : put_printf(out, "% 17.*g", value, significant_digits);
}
