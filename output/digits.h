// Decimal digits built in registers: eight or sixteen ASCII digits of a
// number in one word, the first digit in the lowest byte, so that a text
// goes out in a few wide stores and is never read back byte by byte.
#pragma once

#include <cstdint>
#include <cstring>

using DigitWord = unsigned __int128;

constexpr uint64_t zero_digits = 0x3030303030303030;
constexpr uint64_t blank_bytes = 0x2020202020202020;

// The eight digits of value below 10^8, leading zeros included. Each step
// splits every lane in two halves of the next lane width, by multiplying
// with a reciprocal that is exact for the lane's range (below 10^4 in 32
// bits, below 100 in 16): no lane's product reaches the next lane. The
// quotient q of a lane v by d goes to the low half and the rest to the
// high one, v x 2^w - q x (d x 2^w - 1): one product on the way.
inline uint64_t eight_digits(uint32_t value)
{
    uint64_t high = value / 10000;
    uint64_t x = (uint64_t{value} << 32) - high * ((uint64_t{10000} << 32) - 1);
    uint64_t hundreds = (x * 10486 >> 20) & 0x0000007F0000007F;
    x = (x << 16) - hundreds * ((100 << 16) - 1);
    uint64_t tens = (x * 103 >> 10) & 0x000F000F000F000F;
    x = (x << 8) - tens * ((10 << 8) - 1);
    return x | zero_digits;
}

// The sixteen digits of value below 10^16.
inline DigitWord sixteen_digits(uint64_t value)
{
    uint64_t first = value / 100000000;
    uint64_t last = value - first * 100000000;
    return DigitWord{eight_digits(static_cast<uint32_t>(first))} |
           DigitWord{eight_digits(static_cast<uint32_t>(last))} << 64;
}

// The low n bytes set, n from 0 to 16.
inline DigitWord low_bytes(int n)
{
    return n >= 16 ? ~DigitWord{0} : (DigitWord{1} << (8 * n)) - 1;
}

inline DigitWord repeated(uint64_t word)
{
    return DigitWord{word} | DigitWord{word} << 64;
}

// Index of the first byte that is not '0', or 16 if every byte is.
inline int first_nonzero_digit(DigitWord digits)
{
    DigitWord differ = digits ^ repeated(zero_digits);
    auto low = static_cast<uint64_t>(differ);
    auto high = static_cast<uint64_t>(differ >> 64);
    if (low != 0)
        return __builtin_ctzll(low) / 8;
    return high != 0 ? 8 + __builtin_ctzll(high) / 8 : 16;
}

// Stores all sixteen bytes at out.
inline void store_digits(char* out, DigitWord digits)
{
    std::memcpy(out, &digits, sizeof digits);
}

inline void store_word(char* out, uint64_t word)
{
    std::memcpy(out, &word, sizeof word);
}
