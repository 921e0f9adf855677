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

// The value digits x 10^exponent (digits from a 64-byte buffer) in the
// form of ECMAScript's Number::toString: plain where the decimal point
// falls from six places before the first digit up to 21 places after it,
// else one digit, the others after a point, and the exponent. point is the
// place of the decimal point counted from the first digit. Runs of 24
// bytes are copied whole and cut after: out has 48 bytes of room.
char* put_ecmascript_form(char* out, const char* digits, int length, int exponent)
{
    int point = length + exponent;
    if (point > 0 && point < length) {
        std::memcpy(out, digits, 24);
        out[point] = '.';
        std::memcpy(out + point + 1, digits + point, 24);
        return out + length + 1;
    }
    if (point >= length && point <= 21) {
        std::memcpy(out, digits, 24);
        std::memset(out + length, '0', 24);
        return out + point;
    }
    if (point <= 0 && point > -6) {
        std::memset(out, '0', 24);
        out[1] = '.';
        std::memcpy(out + 2 - point, digits, 24);
        return out + 2 - point + length;
    }
    out[0] = digits[0];
    out[1] = '.';
    std::memcpy(out + 2, digits + 1, 24);
    out += length > 1 ? length + 1 : 1;
    int power = point - 1;
    *out++ = 'e';
    *out++ = power < 0 ? '-' : '+';
    unsigned magnitude = static_cast<unsigned>(power < 0 ? -power : power);
    if (magnitude >= 100)
        *out++ = static_cast<char>('0' + magnitude / 100);
    if (magnitude >= 10)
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

}  // namespace

char* put_shortest(char* out, double value)
{
    // Zero is 0 whatever its sign, as ECMAScript writes it.
    if (value == 0) {
        *out++ = '0';
        return out;
    }
    if (value < 0)
        *out++ = '-';
    double magnitude = std::fabs(value);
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
    return put_ecmascript_form(out, text, length, exponent);
}
