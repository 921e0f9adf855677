// Exact decimal rounding of doubles, as printf rounds their exact binary
// values: the machinery behind the number texts of output/numbers.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

constexpr int significant_digits = 15;  // of "%.15g"
constexpr int exact_powers = 22;        // every power of ten up to 1e22 is a double
extern const double powers_of_ten[exact_powers + 1];

// The exponent e with 2^(e-1) <= magnitude < 2^e, for a normal magnitude.
int binary_exponent(double magnitude);

// The sign of magnitude - decimal x 10^tens, exactly; 2 where the numbers
// are too far apart in scale to compare in 128 bits.
int compare_exactly(double magnitude, uint64_t decimal, int tens);

// The nearest integer to scaled, a product below 2^52: below 2^52, the sum
// with 2^52 is the nearest integer (a tie to even) plus 2^52, that integer
// in the low bits of its mantissa: the integer in two additions, without a
// conversion. from_nearest, scaled less that integer, is exact.
struct NearestInteger {
    uint64_t nearest;
    double from_nearest;
};

inline NearestInteger nearest_integer(double scaled)
{
    constexpr double integer_bias = 0x1p52;
    constexpr uint64_t integer_bias_bits = 0x4330000000000000;
    double biased = scaled + integer_bias;
    uint64_t biased_bits;
    std::memcpy(&biased_bits, &biased, sizeof biased_bits);
    return {biased_bits - integer_bias_bits, scaled - (biased - integer_bias)};
}

// Whether a product at most margin off lies clear of the halfway point
// next to its nearest integer. There 0.5 - |from_nearest| is exact too;
// either side is as likely: one test for both.
inline bool clear_of_halfway(NearestInteger n, double margin)
{
    return 0.5 - std::fabs(n.from_nearest) >= margin;
}

// The nearest integer to magnitude x 10^-unit_exponent, given scaled, that
// product rounded to a double below 2^52 and at most margin off. Near a
// halfway point the value itself is compared with it, a tie going to even.
// False where the comparison does not fit 128 bits.
// Inline, so that each number form keeps it in its own path.
inline bool round_scaled(double magnitude, double scaled, double margin, int unit_exponent, uint64_t& rounded)
{
    NearestInteger n = nearest_integer(scaled);
    if (clear_of_halfway(n, margin)) {
        rounded = n.nearest;
        return true;
    }
    uint64_t whole = n.nearest - (n.from_nearest < 0);
    int side = compare_exactly(magnitude, 10 * whole + 5, unit_exponent - 1);
    if (side == 2)
        return false;
    rounded = whole + (side > 0 || (side == 0 && whole % 2 == 1));
    return true;
}

// 10^-22 to 10^22, the nearest doubles: good enough to place a magnitude
// among the powers of ten, which is all they are used for.
constexpr int nearby_powers = 22;
extern const double nearby_powers_of_ten[2 * nearby_powers + 1];

// floor(log10(magnitude)), or one less: 78913 / 2^18 is just below log10(2).
constexpr int estimated_exponent(uint64_t bits)
{
    return ((static_cast<int>(bits >> 52) - 1023) * 78913) >> 18;
}

// A product or quotient rounded to a double is off by at most half a unit
// in its last bit, at most scaled x 2^-53.
inline double rounding_margin(double scaled)
{
    return scaled * 0x1p-53;
}

// A carry to 10^15 raises the exponent.
inline void carry_into_digits(uint64_t& units, int& exponent)
{
    if (units == 1000000000000000) {
        units /= 10;
        ++exponent;
    }
}

// The 15 digits of scaled, the magnitude scaled to below 10^15 at the
// decimal exponent given, as units. False where scaled is below 10^14 (the
// exponent is one too high) or the rounding is not settled.
inline bool round_to_digits(double magnitude, double scaled, uint64_t& units, int& exponent)
{
    if (scaled < 1e14 || !round_scaled(magnitude, scaled, rounding_margin(scaled), exponent - 14, units))
        return false;
    carry_into_digits(units, exponent);
    return true;
}

// round_to_digits where scaled is clear of a halfway point, without a
// call; false for the rest, which round_to_digits settles.
inline bool round_to_digits_at_once(double scaled, uint64_t& units, int& exponent)
{
    if (scaled < 1e14)
        return false;
    NearestInteger n = nearest_integer(scaled);
    if (!clear_of_halfway(n, rounding_margin(scaled)))
        return false;
    units = n.nearest;
    carry_into_digits(units, exponent);
    return true;
}

// The 15 digits of "%.15g" where the look-up by binary exponent does not
// settle them: elsewhere, or where it misplaces the magnitude (a power of
// ten below 1 is not a double); false where the rounding is not settled.
// Kept out of line, so that the common path needs few registers, and its
// result comes back in registers, so that the common path keeps its own
// there too.
struct SignificantUnits {
    uint64_t units;
    int exponent;
    bool settled;
};
[[gnu::noinline]] SignificantUnits significant_elsewhere(double magnitude);

// Decimal digits of a magnitude: 0.d1d2d3... x 10^(exponent + 1).
struct Digits {
    char digits[32];  // room behind the digits for the fixed-size copies of the layout
    int count;
    int exponent;  // decimal exponent of the first digit
};

// The shortest digits that read back as the magnitude.
Digits shortest_digits(double magnitude);

enum class Rounding { done, unsettled };

// Keeps the first keep digits of the magnitude's digits d, rounding on the
// digits behind them as printf rounds the exact value; a carry out of the
// first digit raises the exponent. keep may be 0 or negative (every digit
// lies behind the last one kept).
Rounding round_digits(Digits& d, int keep, double magnitude);

// Digits already on the grid of 10^-precision stand for the value only when
// doubles there lie closer together than that grid.
bool finer_than_decimals(double magnitude, int precision);
