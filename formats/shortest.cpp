#include "formats/shortest.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dragonbox/dragonbox.h>

#include "table/digits.h"

namespace {

// A bit for each of the sixteen digit bytes that is not '0', the first
// digit's lowest.
inline unsigned nonzero_digits(DigitWord digits)
{
#if defined(__SSE2__)
    __m128i text = _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<int64_t>(digits)),
                                      _mm_cvtsi64_si128(static_cast<int64_t>(digits >> 64)));
    return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(text, _mm_set1_epi8('0')))) & 0xFFFF;
#else
    unsigned mask = 0;
    for (int i = 0; i < 16; ++i)
        mask |= static_cast<unsigned>((digits >> (8 * i) & 0xFF) != '0') << i;
    return mask;
#endif
}

// The seventeen digits of n, 0 < n < 10^17, at text (64 bytes, so that
// fixed runs can be copied from it); gives where its first digit that is
// not 0 is, and its length without the zeros before and after. exponent
// grows by the zeros cut at the end. Without branches: the lengths of a
// column's values follow no pattern.
const char* put_significand(char* text, uint64_t n, int& length, int& exponent)
{
    constexpr uint64_t e16 = 10000000000000000;
    uint64_t lead = n / e16;
    DigitWord rest = sixteen_digits(n - lead * e16);
    text[0] = static_cast<char>('0' + lead);
    store_digits(text + 1, rest);
    unsigned mask = nonzero_digits(rest) << 1 | static_cast<unsigned>(lead != 0);
    int first = __builtin_ctz(mask);
    int last = 31 - __builtin_clz(mask);
    length = last - first + 1;
    exponent += 16 - last;
    return text + first;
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

}  // namespace

// Flattened: Dragonbox inlined, the registers are not saved around a call.
[[gnu::flatten]] char* put_shortest(char* out, double value)
{
    // Zero is 0 whatever its sign, as ECMAScript writes it.
    if (value == 0) {
        *out++ = '0';
        return out;
    }
    // Without a branch: the signs of a column's values follow no pattern.
    *out = '-';
    out += value < 0;
    // Zeros at the end are cut below, without a branch.
    auto decimal = jkj::dragonbox::to_decimal(std::fabs(value), jkj::dragonbox::policy::trailing_zero::ignore,
                                              jkj::dragonbox::policy::sign::ignore);
    uint64_t significand = decimal.significand;
    int exponent = decimal.exponent;
    char text[64];
    int length = 0;
    const char* digits = put_significand(text, significand, length, exponent);
    return put_ecmascript_form(out, digits, length, exponent);
}

namespace {

// The powers of ten that a double holds exactly.
constexpr double exact_powers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Near the largest double, the rounded digits are past every double: such a value stays.
double rounded_by_printf(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.14e", value);
    double rounded = std::strtod(text, nullptr);
    return std::isfinite(rounded) ? rounded : value;
}

// Rounds a value's shortest digits x 10^exponent to 15 significant
// digits. That rounds the value itself, but where the digits end in
// exactly half a unit of the 15th digit: there, and where the power is
// past those a double holds exactly, false, and the value decides.
bool round_to_15_digits(uint64_t& digits, int& exponent)
{
    constexpr uint64_t e15 = 1000000000000000;
    if (digits < e15)
        return true;
    uint64_t unit = digits < 10 * e15 ? 10 : 100;
    uint64_t rest = digits % unit;
    exponent += unit == 10 ? 1 : 2;
    if (rest == unit / 2 || exponent < -22 || exponent > 22)
        return false;
    digits = digits / unit + (rest > unit / 2);
    return true;
}

}  // namespace

double rounded_to_15_digits(double value)
{
    if (value == 0 || !std::isfinite(value))
        return value;
    // Most amounts are whole cents a few units of the last place away: the
    // cents have at most 15 digits below 1e13, and a value within a quarter
    // unit of its 15th digit of them (which |value| x 2.5e-16 stays under)
    // rounds to them.
    double magnitude = std::fabs(value);
    if (magnitude < 1e13) {
        double cents = std::nearbyint(value * 100) / 100;
        if (std::fabs(value - cents) <= magnitude * 2.5e-16)
            return cents;
    }
    auto decimal = jkj::dragonbox::to_decimal(magnitude, jkj::dragonbox::policy::trailing_zero::ignore,
                                              jkj::dragonbox::policy::sign::ignore);
    uint64_t digits = decimal.significand;
    int exponent = decimal.exponent;
    if (digits < 1000000000000000)
        return value;  // its shortest text has 15 digits or fewer: %.15g writes those
    if (!round_to_15_digits(digits, exponent))
        return rounded_by_printf(value);
    // One exact operation on two exact doubles, rounded once, as strtod rounds.
    magnitude = exponent < 0 ? static_cast<double>(digits) / exact_powers[-exponent]
                             : static_cast<double>(digits) * exact_powers[exponent];
    return value < 0 ? -magnitude : magnitude;
}

namespace {

// Zero, and the amounts whose rounding the value decides.
[[gnu::noinline]] char* put_amount_slowly(char* out, double value)
{
    return put_shortest(out, value == 0 ? value : rounded_by_printf(value));
}

}  // namespace

[[gnu::flatten]] char* put_amount(char* out, double value)
{
    if (value == 0)
        return put_amount_slowly(out, value);
    auto decimal = jkj::dragonbox::to_decimal(std::fabs(value), jkj::dragonbox::policy::trailing_zero::ignore,
                                              jkj::dragonbox::policy::sign::ignore);
    uint64_t digits = decimal.significand;
    int exponent = decimal.exponent;
    if (!round_to_15_digits(digits, exponent))
        return put_amount_slowly(out, value);
    *out = '-';
    out += value < 0;
    // Rounding up may carry into a 16th digit, a 1 and zeros, which are cut.
    char text[64];
    int length = 0;
    const char* first = put_significand(text, digits, length, exponent);
    return put_ecmascript_form(out, first, length, exponent);
}
