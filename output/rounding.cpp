#include "output/rounding.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <dragonbox/dragonbox.h>

// A double's exact value is mantissa x 2^twos. Where a decision is close,
// it is compared with the decimal in question in 128-bit integers, both
// scaled to whole numbers; where they do not fit, the caller falls back on
// a slower way.

const double powers_of_ten[exact_powers + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

const double nearby_powers_of_ten[2 * nearby_powers + 1] = {
    1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8,
    1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,   1e5,   1e6,  1e7,
    1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21, 1e22};

namespace {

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


}  // namespace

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

int binary_exponent(double magnitude)
{
    uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    return static_cast<int>(bits >> 52 & 0x7FF) - 1022;
}



Digits shortest_digits(double magnitude)
{
    Digits d = {};
    if (magnitude == 0) {
        d.digits[0] = '0';
        d.count = 1;
        return d;
    }
    auto decimal = jkj::dragonbox::to_decimal(magnitude);
    char text[24];
    char* first = text + sizeof text;
    for (uint64_t n = decimal.significand; n != 0; n /= 10)
        *--first = static_cast<char>('0' + n % 10);
    d.count = static_cast<int>(text + sizeof text - first);
    std::memcpy(d.digits, first, static_cast<size_t>(d.count));
    d.exponent = decimal.exponent + d.count - 1;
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
