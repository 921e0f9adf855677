#include "formats/shortest.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include <dragonbox/dragonbox.h>

#include "table/digits.h"

namespace {

// The digits of n, 0 < n < 10^17, from text on (64 bytes, so that fixed
// runs can be copied from them); gives how many there are.
int put_significand(char* text, uint64_t n)
{
    constexpr uint64_t e16 = 10000000000000000;
    if (n >= e16) {
        text[0] = static_cast<char>('0' + n / e16);
        store_digits(text + 1, sixteen_digits(n % e16));
        return 17;
    }
    DigitWord digits = sixteen_digits(n);
    int zeros = first_nonzero_digit(digits);
    // Shifted down by the leading zeros, so that the digits begin at text.
    store_digits(text, digits >> (8 * zeros));
    return 16 - zeros;
}

// Whether the plain form of length digits x 10^exponent is not longer than
// the one with an exponent, as std::to_chars chooses.
bool plain_is_shorter(int length, int exponent)
{
    int point = length + exponent;
    int power = point - 1 < 0 ? 1 - point : point - 1;
    int plain_length = point >= length ? point : point > 0 ? length + 1 : 2 - point + length;
    return plain_length <= length + (length > 1) + 2 + (power >= 100 ? 3 : 2);
}

// The value digits x 10^exponent (digits from a 64-byte buffer) in the
// form std::to_chars chooses: plain, or with an exponent of at least two
// digits where that is shorter (plain on a tie). point is the place of the
// decimal point counted from the first digit. Runs of 24 bytes are copied
// whole and cut after: out has 48 bytes of room.
char* put_shortest_form(char* out, const char* digits, int length, int exponent)
{
    int point = length + exponent;
    // The usual value has digits on both sides of its point: plain is shorter.
    if (point > 0 && point < length) {
        std::memcpy(out, digits, 24);
        out[point] = '.';
        std::memcpy(out + point + 1, digits + point, 24);
        return out + length + 1;
    }
    int power = point - 1;
    unsigned magnitude = static_cast<unsigned>(power < 0 ? -power : power);
    if (plain_is_shorter(length, exponent)) {
        if (point >= length) {
            std::memcpy(out, digits, 24);
            std::memset(out + length, '0', 24);
            return out + point;
        }
        std::memset(out, '0', 24);
        out[1] = '.';
        std::memcpy(out + 2 - point, digits, 24);
        return out + 2 - point + length;
    }
    out[0] = digits[0];
    out[1] = '.';
    std::memcpy(out + 2, digits + 1, 24);
    out += length > 1 ? length + 1 : 1;
    *out++ = 'e';
    *out++ = power < 0 ? '-' : '+';
    if (magnitude >= 100)
        *out++ = static_cast<char>('0' + magnitude / 100);
    *out++ = static_cast<char>('0' + magnitude / 10 % 10);
    *out++ = static_cast<char>('0' + magnitude % 10);
    return out;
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
    // A value of fewer places has 3 too: where 3 are far from a whole number, none is near.
    double thousands = magnitude * 1e3;
    double whole_thousands = (thousands + 4503599627370496.0) - 4503599627370496.0;
    double away = std::fabs(thousands - whole_thousands);
    if (thousands < 4503599627370496.0 && away > 0x1p-40 * thousands && away < 0.499)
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

// A whole number of 2^53 or more, below 10^22, in all its digits, as
// std::to_chars writes it in the plain form.
char* put_whole_number(char* out, double magnitude)
{
    uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | uint64_t{1} << 52;
    int shift = static_cast<int>(bits >> 52 & 0x7FF) - 1075;
    unsigned __int128 value = static_cast<unsigned __int128>(mantissa) << shift;
    char text[32];
    char* first = text + sizeof text;
    for (; value != 0; value /= 10)
        *--first = static_cast<char>('0' + static_cast<int>(value % 10));
    size_t n = static_cast<size_t>(text + sizeof text - first);
    std::memcpy(out, first, n);
    return out + n;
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
    // A value of up to 3 places, below 2^52 units, found at little cost; a
    // whole one goes without its last zeros. Else Dragonbox's digits.
    int places = 0;
    uint64_t significand = 0;
    int exponent = 0;
    if (few_places(magnitude, places, significand)) {
        exponent = -places;
        for (; places == 0 && significand % 10 == 0; significand /= 10)
            ++exponent;
    } else {
        auto decimal = jkj::dragonbox::to_decimal(magnitude);
        significand = decimal.significand;
        exponent = decimal.exponent;
    }
    char text[64];
    int length = put_significand(text, significand);
    if (magnitude >= 0x1p53 && exponent > 0 && magnitude < 1e22 && plain_is_shorter(length, exponent))
        return put_whole_number(out, magnitude);
    return put_shortest_form(out, text, length, exponent);
}
