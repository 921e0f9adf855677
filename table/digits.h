// Decimal digits built in registers: eight or sixteen ASCII digits of a
// number in one word, the first digit in the lowest byte, so that a text
// goes out in a few wide stores and is never read back byte by byte.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
#if defined(__SSE2__)
// Both halves of eight digits at once, in 16-bit lanes: each half is split
// into two groups of four digits, each group is repeated over four lanes
// and divided there by 1000, 100, 10 and 1 (products with reciprocals that
// are exact below 10^4), and each lane less ten times the lane before it
// is one digit. The first digit is in the lowest byte.
inline __m128i sixteen_digit_vector(uint64_t value)
{
    uint64_t first = value / 100000000;
    uint64_t last = value - first * 100000000;
    // Moved into the register without a trip through memory.
    __m128i halves = _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<int64_t>(first)),
                                        _mm_cvtsi64_si128(static_cast<int64_t>(last)));
    __m128i fours = _mm_srli_epi64(_mm_mul_epu32(halves, _mm_set1_epi32(static_cast<int>(0xD1B71759))), 45);
    __m128i rests = _mm_sub_epi32(halves, _mm_mul_epu32(fours, _mm_set1_epi32(10000)));
    // Four times each group of four digits, in 32-bit lanes: first's two, then last's.
    __m128i groups = _mm_slli_epi32(_mm_or_si128(fours, _mm_slli_epi64(rests, 32)), 2);
    __m128i first_groups = _mm_shufflelo_epi16(groups, _MM_SHUFFLE(2, 2, 0, 0));
    first_groups = _mm_unpacklo_epi32(first_groups, first_groups);
    __m128i last_groups = _mm_shufflehi_epi16(groups, _MM_SHUFFLE(2, 2, 0, 0));
    last_groups = _mm_unpackhi_epi32(last_groups, last_groups);
    const __m128i reciprocals = _mm_setr_epi16(8389, 5243, 13108, -32768, 8389, 5243, 13108, -32768);
    const __m128i shifts = _mm_setr_epi16(1 << 7, 1 << 11, 1 << 13, -32768, 1 << 7, 1 << 11, 1 << 13, -32768);
    __m128i digits[2];
    for (int half = 0; half < 2; ++half) {
        __m128i prefixes = _mm_mulhi_epu16(_mm_mulhi_epu16(half == 0 ? first_groups : last_groups, reciprocals), shifts);
        digits[half] = _mm_sub_epi16(prefixes, _mm_slli_epi64(_mm_mullo_epi16(prefixes, _mm_set1_epi16(10)), 16));
    }
    return _mm_or_si128(_mm_packus_epi16(digits[0], digits[1]), _mm_set1_epi8('0'));
}

inline DigitWord sixteen_digits(uint64_t value)
{
    __m128i text = sixteen_digit_vector(value);
    auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(text));
    auto high = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(text, text)));
    return DigitWord{low} | DigitWord{high} << 64;
}
#else
inline DigitWord sixteen_digits(uint64_t value)
{
    uint64_t first = value / 100000000;
    uint64_t last = value - first * 100000000;
    return DigitWord{eight_digits(static_cast<uint32_t>(first))} |
           DigitWord{eight_digits(static_cast<uint32_t>(last))} << 64;
}
#endif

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
