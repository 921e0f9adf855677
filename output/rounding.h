// Exact decimal rounding of doubles, as printf rounds their exact binary
// values: the machinery behind the number texts of output/numbers.
#pragma once

#include <cstdint>

constexpr int significant_digits = 15;  // of "%.15g"
constexpr int exact_powers = 22;        // every power of ten up to 1e22 is a double
extern const double powers_of_ten[exact_powers + 1];

// The exponent e with 2^(e-1) <= magnitude < 2^e, for a normal magnitude.
int binary_exponent(double magnitude);

// The nearest integer to magnitude x 10^-unit_exponent, given scaled, that
// product rounded to a double below 2^52 and at most margin off. Near a
// halfway point the value itself is compared with it, a tie going to even.
// False where the comparison does not fit 128 bits.
bool round_scaled(double magnitude, double scaled, double margin, int unit_exponent, uint64_t& rounded);

// The magnitude rounded to 15 significant digits, units from 10^14 to
// 10^15 - 1, with the decimal exponent of the first; false where a power
// of ten that scales it exactly is missing.
bool scaled_significant(double magnitude, uint64_t& units, int& exponent);

// scaled_significant through a 128-bit power of ten, for the magnitudes
// beyond the exact double powers; false where the rounding is not settled.
// Kept out of line so that the common path stays small.
[[gnu::noinline]] bool wide_significant(double magnitude, uint64_t& units, int& exponent);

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
