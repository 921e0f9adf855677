#include "output/rounding.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// A double's exact value is mantissa x 2^twos. Where a decision is close,
// it is compared with the decimal in question in 128-bit integers, both
// scaled to whole numbers; where they do not fit, the caller falls back on
// a slower way.

const double powers_of_ten[exact_powers + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

namespace {

// 10^-22 to 10^22, the nearest doubles: good enough to place a magnitude
// among the powers of ten, which is all they are used for.
constexpr int nearby_powers = 22;
const double nearby_powers_of_ten[] = {
    1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8,
    1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,   1e5,   1e6,  1e7,
    1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21, 1e22};
const auto nearby_power_bits = [] {
    std::array<uint64_t, std::size(nearby_powers_of_ten)> bits{};
    for (size_t i = 0; i < bits.size(); ++i)
        bits[i] = std::bit_cast<uint64_t>(nearby_powers_of_ten[i]);
    return bits;
}();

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

}  // namespace

int binary_exponent(double magnitude)
{
    uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    return static_cast<int>(bits >> 52 & 0x7FF) - 1022;
}


bool round_scaled(double magnitude, double scaled, double margin, int unit_exponent, uint64_t& rounded)
{
    // Below 2^52, the sum with 2^52 is the nearest integer (a tie to even)
    // plus 2^52, that integer in the low bits of its mantissa: the integer
    // in two additions, without a conversion.
    constexpr double integer_bias = 0x1p52;
    constexpr uint64_t integer_bias_bits = 0x4330000000000000;
    double biased = scaled + integer_bias;
    uint64_t biased_bits;
    std::memcpy(&biased_bits, &biased, sizeof biased_bits);
    uint64_t nearest = biased_bits - integer_bias_bits;
    double from_nearest = scaled - (biased - integer_bias);  // exact
    // Near a halfway point 0.5 - |from_nearest| is exact too; either side is as likely: one test for both.
    if (0.5 - std::fabs(from_nearest) >= margin) {
        rounded = nearest;
        return true;
    }
    uint64_t whole = nearest - (from_nearest < 0);
    int side = compare_exactly(magnitude, 10 * whole + 5, unit_exponent - 1);
    if (side == 2)
        return false;
    rounded = whole + (side > 0 || (side == 0 && whole % 2 == 1));
    return true;
}

namespace {

// floor(log10(magnitude)), or one less: 78913 / 2^18 is just below log10(2).
constexpr int estimated_exponent(uint64_t bits)
{
    return ((static_cast<int>(bits >> 52) - 1023) * 78913) >> 18;
}

// The magnitudes of one binary exponent lie below or above one power of
// ten, 10^(exponent + 1): their decimal exponent is exponent or the next,
// and scale[above] scales them to 15 digits. For the binary exponents of
// magnitudes from about 10^-8 to 10^14 both scales are exact doubles, and
// the power and the scale come from one look-up, without a branch.
struct Binade {
    uint64_t next_power_bits;  // of 10^(exponent + 1)
    double scale[2];
    int exponent;
};

constexpr int first_binade = 1023 - 26;  // biased binary exponents
constexpr int binade_count = 26 + 1 + 46;
// Both scales of every binade are exact powers, 10^22 down to 10^0.
static_assert(significant_digits - 1 - estimated_exponent(uint64_t{first_binade} << 52) == exact_powers);
static_assert(significant_digits - 1 - estimated_exponent(uint64_t{first_binade + binade_count - 1} << 52) == 1);

const auto binades = [] {
    std::array<Binade, binade_count> table{};
    for (int i = 0; i < binade_count; ++i) {
        int exponent = estimated_exponent(uint64_t(first_binade + i) << 52);
        int k = significant_digits - 1 - exponent;
        table[size_t(i)] = {std::bit_cast<uint64_t>(nearby_powers_of_ten[exponent + 1 + nearby_powers]),
                            {powers_of_ten[k], powers_of_ten[k - 1]}, exponent};
    }
    return table;
}();

// The 15 digits of scaled, the magnitude scaled to below 10^15 at the
// decimal exponent given, as units; a carry to 10^15 raises the exponent.
// False where scaled is below 10^14 (the exponent is one too high) or the
// rounding is not settled.
bool round_to_digits(double magnitude, double scaled, uint64_t& units, int& exponent)
{
    // A product or quotient rounded to a double is off by at most half a
    // unit in its last bit, at most scaled x 2^-53.
    if (scaled < 1e14 || !round_scaled(magnitude, scaled, scaled * 0x1p-53, exponent - 14, units))
        return false;
    if (units == 1000000000000000) {
        units /= 10;
        ++exponent;
    }
    return true;
}

// scaled_significant where the look-up by binary exponent does not settle
// the digits: elsewhere, or where it misplaces the magnitude (a power of
// ten below 1 is not a double). The exponent is worked out from the next
// power of ten and mended once more if the scaled value turns out too
// long. Kept out of line, so that the common path needs few registers.
[[gnu::noinline]] bool significant_elsewhere(double magnitude, uint64_t& units, int& exponent)
{
    uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    exponent = estimated_exponent(bits);
    if (exponent >= -nearby_powers && exponent < nearby_powers)
        exponent += bits >= nearby_power_bits[static_cast<size_t>(exponent + 1 + nearby_powers)];
    for (int attempt = 0; attempt < 2; ++attempt) {
        int k = significant_digits - 1 - exponent;
        double scaled;
        if (k >= 0 && k <= exact_powers)
            scaled = magnitude * powers_of_ten[k];
        else if (k < 0 && k >= -exact_powers)
            scaled = magnitude / powers_of_ten[-k];
        else
            return wide_significant(magnitude, units, exponent);
        if (scaled >= 1e15) {
            ++exponent;
            continue;
        }
        return round_to_digits(magnitude, scaled, units, exponent);
    }
    return false;
}

}  // namespace

bool scaled_significant(double magnitude, uint64_t& units, int& exponent)
{
    // The comparison with the next power of ten is of the bits: positive
    // doubles are ordered as their bits are.
    uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    size_t binade = (bits >> 52) - first_binade;
    if (binade < binade_count) {
        const Binade& b = binades[binade];
        bool above = bits >= b.next_power_bits;
        double scaled = magnitude * b.scale[above];
        exponent = b.exponent + above;
        if (scaled < 1e15 && round_to_digits(magnitude, scaled, units, exponent))
            return true;
    }
    return significant_elsewhere(magnitude, units, exponent);
}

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

bool finer_than_decimals(double magnitude, int precision)
{
    int last_bit = magnitude < std::numeric_limits<double>::min() ? -1074 : binary_exponent(magnitude) - 53;
    return last_bit < -precision * 3.32192809488736234787;
}
