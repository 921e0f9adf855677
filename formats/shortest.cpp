#include "formats/shortest.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "table/value_texts.h"

namespace {

// The decimal n x 10^-places, which reads back as the value, in the form
// that std::to_chars chooses: fixed notation, or scientific where that is
// shorter (fixed on a tie). With places above 0 its last digit is not 0,
// since fewer places would have read back too.
char* put_decimal(char* out, uint64_t n, int places)
{
    char digits[24];
    char* first = digits + sizeof digits;
    uint64_t rest = n;
    for (; rest >= 100; rest /= 100)
        first = put_two_digits(first - 2, static_cast<uint32_t>(rest % 100)) - 2;
    if (rest >= 10)
        first = put_two_digits(first - 2, static_cast<uint32_t>(rest)) - 2;
    else
        *--first = static_cast<char>('0' + rest);
    int length = static_cast<int>(digits + sizeof digits - first);
    int significant = length;
    if (places == 0)
        while (significant > 1 && first[significant - 1] == '0')
            --significant;
    int exponent = length - 1 - places;
    int fixed_length = places == 0 ? length : length <= places ? 2 + places : length + 1;
    int exponent_digits = exponent >= 100 || exponent <= -100 ? 3 : 2;
    int scientific_length = significant + (significant > 1) + 2 + exponent_digits;
    if (fixed_length <= scientific_length) {
        if (places == 0)
            return std::copy(first, first + length, out);
        if (length <= places) {
            *out++ = '0';
            *out++ = '.';
            out = std::fill_n(out, places - length, '0');
            return std::copy(first, first + length, out);
        }
        out = std::copy(first, first + length - places, out);
        *out++ = '.';
        return std::copy(first + length - places, first + length, out);
    }
    *out++ = first[0];
    if (significant > 1) {
        *out++ = '.';
        out = std::copy(first + 1, first + significant, out);
    }
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude >= 100)
        *out++ = static_cast<char>('0' + magnitude / 100);
    return put_two_digits(out, static_cast<uint32_t>(magnitude % 100));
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
        return false;  // to_chars keeps the sign of -0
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

// The shortest text of a value of up to 3 places, or nullptr.
char* put_short_decimal(char* out, double value)
{
    int places = 0;
    uint64_t units = 0;
    if (!few_places(std::fabs(value), places, units))
        return nullptr;
    if (value < 0)
        *out++ = '-';
    return put_decimal(out, units, places);
}

}  // namespace

char* put_shortest(char* out, double value)
{
    char* fast = put_short_decimal(out, value);
    if (fast != nullptr)
        return fast;
    return std::to_chars(out, out + 32, value).ptr;
}
