#include "output/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

// Fixed-point and significant-digit texts start from the shortest decimal
// digits that read back as the same double (std::to_chars). Rounding those
// digits gives exactly what printf gives from the double's exact binary
// value: a decimal point halfway between two results would lie between the
// value and its shortest digits, and would itself be an at least as short
// form nearer the value, so the shortest digits never fall on the other side
// of it. Where that does not settle the result (a tie in the digits, a value
// too coarse for the decimals asked, infinities and NaNs), snprintf writes it.

namespace {

constexpr int significant_digits = 15;
constexpr int fixed_width = 17;

// The shortest digits of a finite non-zero magnitude: value = 0.d1d2d3... x 10^(exponent + 1).
struct ShortestDigits {
    char digits[24];
    int count;
    int exponent;  // decimal exponent of the first digit
};

ShortestDigits shortest_digits(double magnitude)
{
    char text[40];
    char* end = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific).ptr;
    ShortestDigits d;
    d.count = 0;
    const char* p = text;
    for (; *p != 'e' && p < end; ++p)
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

enum class Rounding { done, tie };

// Keeps the first keep digits, rounding on the digits behind them; a carry
// out of the first digit raises the exponent. keep may be 0 or negative
// (every digit lies behind the last one kept).
Rounding round_digits(ShortestDigits& d, int keep)
{
    if (keep >= d.count)
        return Rounding::done;
    if (keep < 0) {
        d.count = 0;
        return Rounding::done;
    }
    char first_dropped = d.digits[keep];
    if (first_dropped == '5' && keep + 1 == d.count)
        return Rounding::tie;
    d.count = keep;
    if (first_dropped < '5')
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

// Binary exponent of the value's last bit: the spacing of doubles at value is 2^result.
int last_bit_exponent(double magnitude)
{
    int exponent;
    std::frexp(magnitude, &exponent);
    return exponent < -1021 ? -1074 : exponent - 53;
}

// Digits already on the grid of 10^-precision stand for the value only when
// doubles there are finer than that grid.
bool finer_than_decimals(double magnitude, int precision)
{
    static const double log2_10 = 3.32192809488736234787;
    return last_bit_exponent(magnitude) < -precision * log2_10;
}

char* put_digit_run(char* out, const ShortestDigits& d, int from, int to)
{
    for (int i = from; i < to; ++i)
        *out++ = i >= 0 && i < d.count ? d.digits[i] : '0';
    return out;
}

// "%.*f" of a finite value, or nullptr where snprintf must decide.
char* fast_fixed(char* out, double value, int precision)
{
    double magnitude = std::fabs(value);
    if (std::signbit(value))
        *out++ = '-';
    if (magnitude == 0) {
        *out++ = '0';
        if (precision > 0) {
            *out++ = '.';
            std::memset(out, '0', static_cast<size_t>(precision));
            out += precision;
        }
        return out;
    }
    ShortestDigits d = shortest_digits(magnitude);
    int keep = d.exponent + 1 + precision;
    if (keep >= d.count ? !finer_than_decimals(magnitude, precision) : round_digits(d, keep) == Rounding::tie)
        return nullptr;
    int integer_digits = d.exponent + 1;
    if (integer_digits <= 0)
        *out++ = '0';
    else
        out = put_digit_run(out, d, 0, integer_digits);
    if (precision > 0) {
        *out++ = '.';
        out = put_digit_run(out, d, integer_digits, integer_digits + precision);
    }
    return out;
}

// "%.15g" of a finite value, or nullptr where snprintf must decide.
char* fast_significant(char* out, double value)
{
    double magnitude = std::fabs(value);
    if (std::signbit(value))
        *out++ = '-';
    if (magnitude == 0) {
        *out++ = '0';
        return out;
    }
    // Subnormals hold fewer digits than are shown; their shortest form may be shorter still.
    if (magnitude < std::numeric_limits<double>::min())
        return nullptr;
    ShortestDigits d = shortest_digits(magnitude);
    if (round_digits(d, significant_digits) == Rounding::tie)
        return nullptr;
    while (d.count > 1 && d.digits[d.count - 1] == '0')
        --d.count;
    int x = d.exponent;
    if (x >= -4 && x < significant_digits) {
        if (x < 0) {
            *out++ = '0';
            *out++ = '.';
            out = put_digit_run(out, d, x + 1, d.count);
        } else {
            out = put_digit_run(out, d, 0, x + 1);
            if (d.count > x + 1) {
                *out++ = '.';
                out = put_digit_run(out, d, x + 1, d.count);
            }
        }
        return out;
    }
    *out++ = d.digits[0];
    if (d.count > 1) {
        *out++ = '.';
        out = put_digit_run(out, d, 1, d.count);
    }
    *out++ = 'e';
    *out++ = x < 0 ? '-' : '+';
    unsigned ex = static_cast<unsigned>(x < 0 ? -x : x);
    if (ex >= 100)
        *out++ = static_cast<char>('0' + ex / 100);
    *out++ = static_cast<char>('0' + ex / 10 % 10);
    *out++ = static_cast<char>('0' + ex % 10);
    return out;
}

// Right-aligns the text written from start to end in width characters, a
// blank in place of the sign of a non-negative value.
char* pad_signed(char* start, char* end, int width)
{
    if (*start != '-') {
        std::memmove(start + 1, start, static_cast<size_t>(end - start));
        *start = ' ';
        ++end;
    }
    int length = static_cast<int>(end - start);
    if (length >= width)
        return end;
    int shift = width - length;
    std::memmove(start + shift, start, static_cast<size_t>(length));
    std::memset(start, ' ', static_cast<size_t>(shift));
    return start + width;
}

char* put_printf(char* out, const char* format, double value, int precision)
{
    return out + std::snprintf(out, number_text_capacity, format, precision, value);
}

}  // namespace

char* put_int(char* out, int32_t value)
{
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = 0u - magnitude;
    }
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (n > 0)
        *out++ = digits[--n];
    return out;
}

char* put_padded_int(char* out, int32_t value)
{
    return pad_signed(out, put_int(out, value), 6);
}

char* put_fixed(char* out, double value, int precision)
{
    char* end = std::isfinite(value) ? fast_fixed(out, value, precision) : nullptr;
    return end ? end : put_printf(out, "%.*f", value, precision);
}

char* put_padded_fixed(char* out, double value, int precision)
{
    char* end = std::isfinite(value) ? fast_fixed(out, value, precision) : nullptr;
    return end ? pad_signed(out, end, fixed_width) : put_printf(out, "% 17.*f", value, precision);
}

char* put_significant(char* out, double value)
{
    char* end = std::isfinite(value) ? fast_significant(out, value) : nullptr;
    return end ? end : put_printf(out, "%.*g", value, significant_digits);
}

char* put_padded_significant(char* out, double value)
{
    char* end = std::isfinite(value) ? fast_significant(out, value) : nullptr;
    return end ? pad_signed(out, end, fixed_width) : put_printf(out, "% 17.*g", value, significant_digits);
}
