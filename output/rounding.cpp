#include "output/rounding.h"

#include <charconv>
#include <cstring>
#include <limits>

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

// Half the spacing of doubles at a normal magnitude: the largest error of
// a product or quotient rounded to it.
double half_unit_in_last_place(double magnitude)
{
    uint64_t bits = static_cast<uint64_t>(binary_exponent(magnitude) - 54 + 1023) << 52;
    double half;
    std::memcpy(&half, &bits, sizeof half);
    return half;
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
