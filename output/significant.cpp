// "%.15g" and "% 17.15g".
#include <array>
#include <cmath>
#include <cstring>

#include "output/number_texts.h"
#include "output/numbers.h"
#include "output/rounding.h"
#include "table/bits.h"
#include "table/copy.h"
#include "table/digits.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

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
        table[size_t(i)] = {bits_as<uint64_t>(nearby_powers_of_ten[exponent + 1 + nearby_powers]),
                            {powers_of_ten[k], powers_of_ten[k - 1]}, exponent};
    }
    return table;
}();

// The magnitude rounded to 15 significant digits, units from 10^14 to
// 10^15 - 1, with the decimal exponent of the first; false where a power
// of ten that scales it exactly is missing.
[[gnu::always_inline]] inline bool scaled_significant(double magnitude, uint64_t& units, int& exponent)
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
    SignificantUnits elsewhere = significant_elsewhere(magnitude);
    units = elsewhere.units;
    exponent = elsewhere.exponent;
    return elsewhere.settled;
}

// scaled_significant of a value's magnitude, without a call: where the
// binade's scale serves and the product is clear of a
// halfway point; false for the rest, which scaled_significant settles.
// Zeros, subnormals, infinities and NaNs lie outside the binades.
[[gnu::always_inline, maybe_unused]] inline bool scaled_significant_at_once(double value, uint64_t& units, int& exponent)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits &= ~(uint64_t{1} << 63);
    size_t binade = (bits >> 52) - first_binade;
    if (binade >= binade_count)
        return false;
    const Binade& b = binades[binade];
    bool above = bits >= b.next_power_bits;
    double scaled = bits_as<double>(bits) * b.scale[above];
    exponent = b.exponent + above;
    return scaled < 1e15 && round_to_digits_at_once(scaled, units, exponent);
}

// The first 15 digits of the "%.15g" text of units from 10^14 to 10^15 - 1,
// in the low 15 bytes, and how many there are without trailing zeros.
struct SignificantDigits {
    DigitWord digits;
    int count;
};

SignificantDigits significant_digits_of(uint64_t units)
{
    // Whether the last eight digits are all zeros is known from units
    // long before the digits are: the choice of the half to search waits
    // for no digit.
    DigitWord digits = sixteen_digits(units);
    DigitWord differ = digits ^ repeated(zero_digits);
    int count = units % 100000000 != 0 ? 8 + (63 - __builtin_clzll(static_cast<uint64_t>(differ >> 64))) / 8
                                      : (63 - __builtin_clzll(static_cast<uint64_t>(differ))) / 8;
    return {digits >> 8, count};
}

bool exponent_form(int exponent)
{
    return exponent < -4 || exponent >= significant_digits;
}

// Length of the "%.15g" text of count digits, without sign.
int significant_length(int count, int exponent)
{
    if (exponent_form(exponent))
        return (count > 1 ? count + 1 : 1) + (exponent <= -100 || exponent >= 100 ? 5 : 4);
    if (exponent < 0)
        return 1 - exponent + count;
    return count > exponent + 1 ? count + 1 : exponent + 1;
}

// "e+dd" or "e-ddd" in one word, the 'e' in the lowest byte.
uint64_t exponent_word(int exponent)
{
    uint64_t magnitude = static_cast<uint64_t>(exponent < 0 ? -exponent : exponent);
    uint64_t word = 'e' | static_cast<uint64_t>(exponent < 0 ? '-' : '+') << 8;
    if (magnitude >= 100) {
        word |= uint64_t{'0' + magnitude / 100} << 16;
        return word | uint64_t{digit_pair(static_cast<uint32_t>(magnitude % 100))} << 24;
    }
    return word | uint64_t{digit_pair(static_cast<uint32_t>(magnitude))} << 16;
}

// Writes the "%.15g" layout of the digits at out, significant_length bytes,
// and up to 16 bytes of scratch behind them. Always inlined: around a call
// the writer would keep its values in registers it must save and restore.
[[gnu::always_inline]] inline void put_significant_digits(char* out, SignificantDigits d, int exponent)
{
    if (exponent_form(exponent)) {
        store_digits(out, (d.digits & 0xFF) | DigitWord{'.'} << 8 | (d.digits >> 8) << 16);
        store_word(out + (d.count > 1 ? d.count + 1 : 1), exponent_word(exponent));
    } else if (exponent < 0) {
        store_word(out, 0x3030303030302E30);  // "0.000000"
        store_digits(out + 1 - exponent, d.digits);
    } else {
        // The digits, then the point over the first one behind the whole
        // digits, then those from there on, one place on. With no digit
        // behind the point, the text ends before it.
        int whole = exponent + 1;
        store_digits(out, d.digits);
        store_digits(out + whole + 1, d.digits >> (8 * whole));
        out[whole] = '.';
    }
}

// The scaled integer of "%.15g": zero, or 15 digits as units from 10^14
// to 10^15 - 1 and the decimal exponent of the first, or neither where it
// does not settle them.
enum class Scaled { zero, units, unsettled };

[[gnu::always_inline]] inline Scaled scaled_units(double value, uint64_t& units, int& exponent)
{
    // The magnitude's bits tell zeros and the normal finite magnitudes
    // apart in integer comparisons; subnormals, infinities and NaNs go the slow way.
    constexpr uint64_t sign_bit = uint64_t{1} << 63;
    constexpr uint64_t lowest_normal = uint64_t{1} << 52;
    constexpr uint64_t infinity = uint64_t{0x7FF} << 52;
    uint64_t magnitude_bits = bits_as<uint64_t>(value) & ~sign_bit;
    // Blank values are zeros, common enough not to go the slow way.
    if (magnitude_bits == 0) {
        units = 0;
        exponent = 0;
        return Scaled::zero;
    }
    if (magnitude_bits - lowest_normal >= infinity - lowest_normal ||
        !scaled_significant(bits_as<double>(magnitude_bits), units, exponent))
        return Scaled::unsettled;
    return Scaled::units;
}

// The digits of what scaled_units settled; "0" for a zero.
SignificantDigits settled_digits(Scaled kind, uint64_t units, int& exponent)
{
    if (kind == Scaled::zero) {
        exponent = 0;
        return {repeated(zero_digits) >> 8, 1};
    }
    return significant_digits_of(units);
}

#if defined(__SSE2__)
// Most values from 1 to 10^15 take one register from their digits to their
// text: the digits before the point where they are, those behind it one
// lane on, and the point between, by masks chosen by the count of whole digits.
struct PointMasks {
    __m128i before;  // the lanes of the whole digits
    __m128i after;   // the lanes behind the point
    __m128i point;   // '.' in the point's lane
};

const auto point_masks = [] {
    std::array<PointMasks, significant_digits + 1> table{};
    for (int whole = 1; whole <= significant_digits; ++whole) {
        alignas(16) uint8_t before[16], after[16], point[16];
        for (int lane = 0; lane < 16; ++lane) {
            before[lane] = lane < whole ? 0xFF : 0;
            after[lane] = lane > whole ? 0xFF : 0;
            point[lane] = lane == whole ? '.' : 0;
        }
        PointMasks& m = table[static_cast<size_t>(whole)];
        std::memcpy(&m.before, before, 16);
        std::memcpy(&m.after, after, 16);
        std::memcpy(&m.point, point, 16);
    }
    return table;
}();

bool whole_form(Scaled kind, int exponent)
{
    return kind == Scaled::units && exponent >= 0 && exponent < significant_digits;
}

// The "%.15g" text of units at a decimal exponent from 0 to 14, in the
// low length bytes; the bytes behind them are of no use.
[[gnu::always_inline]] inline __m128i whole_form_text(uint64_t units, int exponent, int& length)
{
    // Units of 15 digits: the first of sixteen is a zero, and the first of
    // the rest is not.
    __m128i digits = _mm_srli_si128(sixteen_digit_vector(units), 1);
    auto zeros = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(digits, _mm_set1_epi8('0'))));
    int count = 32 - __builtin_clz(~zeros & 0x7FFF);
    int whole = exponent + 1;
    length = count > whole ? count + 1 : whole;
    const PointMasks& m = point_masks[static_cast<size_t>(whole)];
    __m128i behind = _mm_and_si128(_mm_slli_si128(digits, 1), m.after);
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(digits, m.before), behind), m.point);
}
#endif

// Zeros, the values below 1 and those of 10^15 and more, kept out of line
// so that the whole form keeps the path short.
[[gnu::noinline]] char* put_significant_generally(char* out, Scaled kind, uint64_t units, int exponent)
{
    SignificantDigits d = settled_digits(kind, units, exponent);
    put_significant_digits(out, d, exponent);
    return out + significant_length(d.count, exponent);
}

// Right-aligned after blanks, or the sign (a blank for a non-negative
// value) straight before a longer text.
[[gnu::noinline]] char* put_padded_significant_generally(char* out, Scaled kind, uint64_t units, int exponent, char sign)
{
    SignificantDigits d = settled_digits(kind, units, exponent);
    int length = significant_length(d.count, exponent);
    store_digits(out, repeated(blank_bytes));
    store_digits(out + 16, repeated(blank_bytes));
    // Most texts fit the column. Then its end is known before the digits
    // are, and the next field need not wait for them to find its place.
    if (length < fixed_width) {
        int at = fixed_width - length;
        out[at - 1] = sign;
        put_significant_digits(out + at, d, exponent);
        return out + fixed_width;
    }
    out[0] = sign;
    put_significant_digits(out + 1, d, exponent);
    return out + 1 + length;
}

#if defined(__SSE2__)
// The values that take a register from their digits to their text, with
// their units and exponent.
[[gnu::always_inline]] inline bool in_whole_form_at_once(double value, uint64_t& units, int& exponent)
{
    return scaled_significant_at_once(value, units, exponent) && exponent >= 0 && exponent < significant_digits;
}
#endif

#if defined(__SSE2__)
// At most 16 characters after the sign, in one store.
[[gnu::always_inline]] inline char* put_whole_form(char* out, uint64_t units, int exponent)
{
    int length;
    __m128i text = whole_form_text(units, exponent, length);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), text);
    return out + length;
}
#endif

// Infinities and NaNs fail the scaled integer too.
[[gnu::noinline]] char* put_significant_slowly(char* out, double value)
{
    uint64_t units;
    int exponent;
    Scaled kind = scaled_units(value, units, exponent);
    if (kind == Scaled::unsettled)
        return put_significant_otherwise(out, value);
    out = put_sign(out, std::signbit(value));
#if defined(__SSE2__)
    if (whole_form(kind, exponent))
        return put_whole_form(out, units, exponent);
#endif
    return put_significant_generally(out, kind, units, exponent);
}

#if defined(__SSE2__)
// At most 16 characters: right-aligned after the sign, in the column.
[[gnu::always_inline]] inline char* put_padded_whole_form(char* out, uint64_t units, int exponent, char sign)
{
    int length;
    __m128i text = whole_form_text(units, exponent, length);
    int at = fixed_width - length;
    store_digits(out, repeated(blank_bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), text);
    out[at - 1] = sign;
    return out + fixed_width;
}
#endif

[[gnu::noinline]] char* put_padded_significant_slowly(char* out, double value)
{
    uint64_t units;
    int exponent;
    Scaled kind = scaled_units(value, units, exponent);
    if (kind == Scaled::unsettled)
        return put_padded_significant_otherwise(out, value);
    char sign = std::signbit(value) ? '-' : ' ';
#if defined(__SSE2__)
    if (whole_form(kind, exponent))
        return put_padded_whole_form(out, units, exponent, sign);
#endif
    return put_padded_significant_generally(out, kind, units, exponent, sign);
}

}  // namespace

// The common values take a path without a call, which needs no register
// saved; the others go out of line, where the way is worked out anew.
char* put_significant(char* out, double value)
{
#if defined(__SSE2__)
    uint64_t units;
    int exponent;
    if (in_whole_form_at_once(value, units, exponent))
        return put_whole_form(put_sign(out, std::signbit(value)), units, exponent);
#endif
    return put_significant_slowly(out, value);
}

char* put_padded_significant(char* out, double value)
{
#if defined(__SSE2__)
    uint64_t units;
    int exponent;
    if (in_whole_form_at_once(value, units, exponent))
        return put_padded_whole_form(out, units, exponent, std::signbit(value) ? '-' : ' ');
#endif
    return put_padded_significant_slowly(out, value);
}
