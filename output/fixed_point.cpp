// "%.*f" and "% 17.*f".
#include <cmath>
#include <cstdio>
#include <cstring>

#include "output/number_texts.h"
#include "output/numbers.h"
#include "output/rounding.h"
#include "table/digits.h"

namespace {

// 1. Scaled integer, fixed point: the value's magnitude x 10^precision
// rounded to units below 2^44, so at most 14 digits; false where it is not
// settled that way.
bool scaled_fixed_units(double value, int precision, uint64_t& units)
{
    if (precision > 13 || !std::isfinite(value))
        return false;
    double magnitude = std::fabs(value);
    double scaled = magnitude * powers_of_ten[precision];
    return scaled < 0x1p44 && round_scaled(magnitude, scaled, rounding_margin(scaled), -precision, units);
}

// scaled_fixed_units where the product is clear of a halfway point, without
// a call; false for the rest, which scaled_fixed_units settles. Infinities
// and NaNs fail the comparison.
[[gnu::always_inline]] inline bool scaled_fixed_units_at_once(double value, int precision, uint64_t& units)
{
    if (precision > 13)
        return false;
    double scaled = std::fabs(value) * powers_of_ten[precision];
    if (!(scaled < 0x1p44))
        return false;
    NearestInteger n = nearest_integer(scaled);
    if (!clear_of_halfway(n, rounding_margin(scaled)))
        return false;
    units = n.nearest;
    return true;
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

// What the faster ways do not settle goes through snprintf itself.
char* printf_fixed(char* out, double value, int precision, bool padded)
{
    int n = padded ? std::snprintf(out, number_text_capacity, "% 17.*f", precision, value)
                   : std::snprintf(out, number_text_capacity, "%.*f", precision, value);
    return out + n;
}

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

[[gnu::noinline]] char* put_fixed_slowly(char* out, double value, int precision)
{
    uint64_t units;
    if (!scaled_fixed_units(value, precision, units))
        return put_fixed_otherwise(out, value, precision);
    if (short_fixed(units, precision))
        return put_short_fixed_digits(out, short_fixed_digits(units, precision), std::signbit(value));
    return put_fixed_digits(out, fixed_digits(units, precision), std::signbit(value));
}

[[gnu::noinline]] char* put_padded_fixed_slowly(char* out, double value, int precision)
{
    uint64_t units;
    if (!scaled_fixed_units(value, precision, units))
        return put_padded_fixed_otherwise(out, value, precision);
    if (short_fixed(units, precision))
        return put_padded_short_fixed_digits(out, short_fixed_digits(units, precision), std::signbit(value));
    return put_padded_fixed_digits(out, fixed_digits(units, precision), std::signbit(value));
}

}  // namespace

// The common values, amounts below 10^8 among them, take a path without a
// call, which needs no register saved; the others go out of line, where
// the way is worked out anew.
char* put_fixed(char* out, double value, int precision)
{
    uint64_t units;
    if (scaled_fixed_units_at_once(value, precision, units) && short_fixed(units, precision))
        return put_short_fixed_digits(out, short_fixed_digits(units, precision), std::signbit(value));
    return put_fixed_slowly(out, value, precision);
}

char* put_padded_fixed(char* out, double value, int precision)
{
    uint64_t units;
    if (scaled_fixed_units_at_once(value, precision, units) && short_fixed(units, precision))
        return put_padded_short_fixed_digits(out, short_fixed_digits(units, precision), std::signbit(value));
    return put_padded_fixed_slowly(out, value, precision);
}
