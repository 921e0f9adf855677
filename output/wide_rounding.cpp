// The significant digits of the magnitudes that the look-up by binary
// exponent does not settle: scaled by the power of ten their exponent
// needs, exact or of 128 bits.
#include <array>
#include <cstring>
#include <vector>

#include "output/rounding.h"
#include "table/bits.h"

namespace {

// 10^k for every k the significant digits of a double can need, as a
// 128-bit mantissa with its top bit set and a binary exponent: 10^k lies in
// [mantissa, mantissa + 1) x 2^binary. Worked out once, exactly, with big
// integers: 10^k itself for k >= 0, floor(2^1400 / 10^-k) for k < 0.
struct WidePower {
    unsigned __int128 mantissa;
    int binary;
};

constexpr int lowest_wide_power = -300;
constexpr int highest_wide_power = 330;

// A big number, 32 bits a limb, least significant first.
using Limbs = std::vector<uint32_t>;

int bit_length(const Limbs& n)
{
    int top = static_cast<int>(n.size()) - 1;
    while (top > 0 && n[static_cast<size_t>(top)] == 0)
        --top;
    return 32 * top + 32 - __builtin_clz(n[static_cast<size_t>(top)] | 1) - (n[static_cast<size_t>(top)] == 0);
}

// The 128 bits of n from bit `from` upwards.
unsigned __int128 bits_from(const Limbs& n, int from)
{
    unsigned __int128 bits = 0;
    for (int i = 127; i >= 0; --i) {
        int at = from + i;
        uint32_t bit = at < 0 || at / 32 >= static_cast<int>(n.size()) ? 0 : n[static_cast<size_t>(at / 32)] >> (at % 32) & 1;
        bits = bits << 1 | bit;
    }
    return bits;
}

WidePower top_bits(const Limbs& n, int scale)
{
    int from = bit_length(n) - 128;
    return WidePower{bits_from(n, from), from - scale};
}

void multiply_by_ten(Limbs& n)
{
    uint64_t carry = 0;
    for (uint32_t& limb : n) {
        uint64_t product = uint64_t{limb} * 10 + carry;
        limb = static_cast<uint32_t>(product);
        carry = product >> 32;
    }
    if (carry != 0)
        n.push_back(static_cast<uint32_t>(carry));
}

void divide_by_ten(Limbs& n)
{
    uint64_t rest = 0;
    for (size_t i = n.size(); i-- > 0;) {
        uint64_t part = rest << 32 | n[i];
        n[i] = static_cast<uint32_t>(part / 10);
        rest = part % 10;
    }
}

const WidePower* wide_powers()
{
    static const std::vector<WidePower> powers = [] {
        std::vector<WidePower> table(static_cast<size_t>(highest_wide_power - lowest_wide_power + 1));
        Limbs up = {1};
        for (int k = 0; k <= highest_wide_power; ++k, multiply_by_ten(up))
            table[static_cast<size_t>(k - lowest_wide_power)] = top_bits(up, 0);
        constexpr int scale = 1400;
        Limbs down(scale / 32 + 1, 0);
        down.back() = uint32_t{1} << (scale % 32);
        for (int k = 0; k >= lowest_wide_power; --k, divide_by_ten(down))
            table[static_cast<size_t>(k - lowest_wide_power)] = top_bits(down, scale);
        return table;
    }();
    return powers.data() - lowest_wide_power;
}

// The magnitude x 10^k rounded to an integer, a tie to even, where that
// integer is below 2^64: the magnitude's mantissa m times the 128-bit
// power, which is at most one unit of its last bit below 10^k. The product
// is therefore at most m units of its 2^-shift place below the exact one,
// under 2^-75 of a unit for the 15-digit results asked for; only where
// that leaves the side of the halfway point open is the answer false.
bool round_wide(double magnitude, int k, uint64_t& rounded)
{
    if (k < lowest_wide_power || k > highest_wide_power)
        return false;
    uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | uint64_t{1} << 52;
    int e = static_cast<int>(bits >> 52 & 0x7FF) - 1075;
    const WidePower& power = wide_powers()[k];
    // m x mantissa as 192 bits: high (128) and low (64).
    unsigned __int128 low_part = static_cast<unsigned __int128>(m) * static_cast<uint64_t>(power.mantissa);
    unsigned __int128 high_part = static_cast<unsigned __int128>(m) * static_cast<uint64_t>(power.mantissa >> 64);
    uint64_t low = static_cast<uint64_t>(low_part);
    unsigned __int128 high = high_part + (low_part >> 64);
    int shift = -(e + power.binary);  // the product's units are 2^-shift
    if (shift <= 64 || shift >= 191)
        return false;
    int high_shift = shift - 64;  // the integer is high >> high_shift
    if (high_shift >= 128 || (high >> high_shift) >> 64 != 0)
        return false;
    uint64_t whole = static_cast<uint64_t>(high >> high_shift);
    unsigned __int128 fraction_high = high & ((static_cast<unsigned __int128>(1) << high_shift) - 1);
    unsigned __int128 half_high = static_cast<unsigned __int128>(1) << (high_shift - 1);
    if (fraction_high > half_high || (fraction_high == half_high && low != 0)) {
        rounded = whole + 1;
        return true;
    }
    // The exact fraction is below this one plus m units of its last place.
    uint64_t low_end = low + m;
    unsigned __int128 high_end = fraction_high + (low_end < low);
    if (high_end < half_high || (high_end == half_high && low_end == 0)) {
        rounded = whole;
        return true;
    }
    return false;
}

// The 15 digits through a 128-bit power of ten, for the magnitudes beyond
// the exact double powers; false where the rounding is not settled.
bool wide_significant(double magnitude, uint64_t& units, int& exponent)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!round_wide(magnitude, significant_digits - 1 - exponent, units) || units < 100000000000000)
            return false;
        // The exponent may be one short; at 10^15 both readings give the same digits.
        if (units > 1000000000000000 || (units == 1000000000000000 && attempt == 0)) {
            ++exponent;
            continue;
        }
        if (units == 1000000000000000) {
            units /= 10;
            ++exponent;
        }
        return true;
    }
    return false;
}

const auto nearby_power_bits = [] {
    std::array<uint64_t, std::size(nearby_powers_of_ten)> bits{};
    for (size_t i = 0; i < bits.size(); ++i)
        bits[i] = bits_as<uint64_t>(nearby_powers_of_ten[i]);
    return bits;
}();

// The exponent is worked out from the next power of ten and mended once
// more if the scaled value turns out too long.
bool settle_elsewhere(double magnitude, uint64_t& units, int& exponent)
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

SignificantUnits significant_elsewhere(double magnitude)
{
    SignificantUnits result{0, 0, false};
    result.settled = settle_elsewhere(magnitude, result.units, result.exponent);
    return result;
}
