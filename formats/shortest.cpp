#include "formats/shortest.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include <dragonbox/dragonbox.h>

#include "table/value_texts.h"

namespace {

// The decimal digits of n, written to end just before end; gives the first.
char* put_digits_before(char* end, uint64_t n)
{
    char* first = end;
    for (; n >= 100; n /= 100)
        first = put_two_digits(first - 2, static_cast<uint32_t>(n % 100)) - 2;
    if (n >= 10)
        return put_two_digits(first - 2, static_cast<uint32_t>(n)) - 2;
    *--first = static_cast<char>('0' + n);
    return first;
}

// The value digits x 10^exponent in ECMAScript's form, where point, the
// place of the decimal point counted from the first digit, decides it.
char* put_ecmascript_form(char* out, const char* digits, int length, int exponent)
{
    int point = length + exponent;
    if (length <= point && point <= 21) {
        out = std::copy(digits, digits + length, out);
        return std::fill_n(out, point - length, '0');
    }
    if (0 < point && point <= 21) {
        out = std::copy(digits, digits + point, out);
        *out++ = '.';
        return std::copy(digits + point, digits + length, out);
    }
    if (-6 < point && point <= 0) {
        *out++ = '0';
        *out++ = '.';
        out = std::fill_n(out, -point, '0');
        return std::copy(digits, digits + length, out);
    }
    *out++ = digits[0];
    if (length > 1) {
        *out++ = '.';
        out = std::copy(digits + 1, digits + length, out);
    }
    *out++ = 'e';
    int power = point - 1;
    *out++ = power < 0 ? '-' : '+';
    char text[4];
    char* first = put_digits_before(text + sizeof text, static_cast<uint64_t>(power < 0 ? -power : power));
    return std::copy(first, text + sizeof text, out);
}

// Powers of ten that a double holds exactly.
constexpr double exact_powers[] = {1e0, 1e1, 1e2, 1e3};

// The fewest places, up to 3, whose decimal reads back as magnitude, and
// its units (magnitude x 10^places); false where there are none: amounts
// of money and whole numbers are found this way at little cost. Of those
// places the fewest whose decimal reads back, where one below 2^52 units is
// found, is the shortest text, and the only one of its length.
bool few_places(double magnitude, int& places, uint64_t& units)
{
    if (magnitude == 0)
        return false;
    for (places = 0; places < 4; ++places) {
        double scaled = magnitude * exact_powers[places];
        if (scaled >= 4503599627370496.0)  // 2^52
            return false;
        // Below 2^52, adding and taking away 2^52 rounds to the nearest whole number.
        double nearest = (scaled + 4503599627370496.0) - 4503599627370496.0;
        double off = std::fabs(scaled - nearest);
        // Far from a whole number, the division needs no trying.
        if (off > 0x1p-40 * scaled && off < 0.499)
            continue;
        // The product may have rounded across a half: then the neighbour is tried too.
        double other = scaled > nearest ? nearest + 1 : nearest - 1;
        for (double whole : {nearest, other}) {
            if (whole / exact_powers[places] == magnitude) {
                units = static_cast<uint64_t>(whole);
                return true;
            }
            if (off <= 0.499)
                break;
        }
    }
    return false;
}

// A value of up to 3 places, below 2^52 units: at least 0.001 and of at
// most 16 digits, always plain. Its digits may end in zeros only without places.
char* put_short_decimal(char* out, uint64_t units, int places)
{
    char text[24];
    char* first = put_digits_before(text + sizeof text, units);
    int length = static_cast<int>(text + sizeof text - first);
    return put_ecmascript_form(out, first, length, -places);
}

}  // namespace

char* put_shortest(char* out, double value)
{
    if (std::signbit(value))
        *out++ = '-';
    double magnitude = std::fabs(value);
    if (magnitude == 0) {
        *out++ = '0';
        return out;
    }
    int places = 0;
    uint64_t units = 0;
    if (few_places(magnitude, places, units))
        return put_short_decimal(out, units, places);
    auto decimal = jkj::dragonbox::to_decimal(magnitude);
    char text[24];
    char* first = put_digits_before(text + sizeof text, decimal.significand);
    int length = static_cast<int>(text + sizeof text - first);
    return put_ecmascript_form(out, first, length, decimal.exponent);
}
