// Stored field values.
//
// The table keeps numbers most significant byte first, with the sign in the
// top bit of the first byte: set for a non-negative value (the bit is simply
// cleared), clear for a negative one (every bit is inverted).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace stored_words {

template <typename Word>
Word byte_swapped(Word pattern)
{
    if constexpr (sizeof pattern == 2)
        return __builtin_bswap16(pattern);
    else if constexpr (sizeof pattern == 4)
        return __builtin_bswap32(pattern);
    else
        return __builtin_bswap64(pattern);
}

// The sign step on a word in native order, the stored sign in its top bit:
// a set bit is cleared, a clear one means every bit is inverted. Signs come
// at random, so the bits to flip come from the flipped top bit spread
// over the rest, without a branch.
template <typename Word>
Word undo_sign(Word word)
{
    using Signed = std::make_signed_t<Word>;
    constexpr int top = 8 * sizeof(Word) - 1;
    auto flipped = static_cast<Word>(word ^ (Word{1} << top));
    auto spread = static_cast<Word>(static_cast<Signed>(flipped) >> top);
    return static_cast<Word>(flipped ^ static_cast<Word>(spread >> 1));
}

}  // namespace stored_words

// The stored double at stored, decoded.
inline double decoded_double(const uint8_t* stored)
{
    uint64_t pattern;
    std::memcpy(&pattern, stored, sizeof pattern);
    pattern = stored_words::undo_sign(stored_words::byte_swapped(pattern));
    double value;
    std::memcpy(&value, &pattern, sizeof value);
    return value;
}

// The stored 16- or 32-bit integer at stored, decoded: in the form of 3.x
// tables, or with later in that of Paradox 4 and later, which store
// integers in two's complement, most significant byte first, with the top
// bit inverted: 80 05 is 5, 7F FB is -5.
template <typename Word>
Word decoded_integer(const uint8_t* stored, bool later)
{
    Word pattern;
    std::memcpy(&pattern, stored, sizeof pattern);
    if (later)
        return stored_words::byte_swapped(static_cast<Word>(pattern ^ 0x80));
    return stored_words::undo_sign(stored_words::byte_swapped(pattern));
}

// Whether the first two stored bytes are zero: the blank of most types.
inline bool first_two_zero(const uint8_t* bytes)
{
    return bytes[0] == 0 && bytes[1] == 0;
}

// A 16- or 32-bit integer of width bytes in two's complement with the top
// bit inverted, as Paradox itself shows it in every version.
inline int32_t stored_integer(const uint8_t* bytes, int width)
{
    if (width == 2)
        return static_cast<int16_t>(decoded_integer<uint16_t>(bytes, true));
    return static_cast<int32_t>(decoded_integer<uint32_t>(bytes, true));
}

// The exact decimal of a BCD value of 17 stored bytes with places decimals
// (0 to 32); a blank value is 0 with those places. A digit nibble above 9
// shows as its upper-case hexadecimal digit. Up to 32 bytes behind the end
// may be overwritten.
char* put_bcd(char* out, const uint8_t* stored, int places);

// The n bytes in upper-case hexadecimal, two digits each; returns the end.
char* put_hex_bytes(char* out, const uint8_t* bytes, size_t n);

// A BCD value is blank when its first byte is zero, and also as Paradox
// writes a blank: the places byte with the sign bit clear, and no digits.
bool is_blank_bcd(const uint8_t* stored);

// BYTES of all zero bytes are blank, as Paradox leaves an unused field.
bool is_blank_bytes(const uint8_t* bytes, size_t n);

// Longest text of put_bcd: a sign, the digits and the point, and a 0 before
// the point when all 32 digits are places ("-0." and 32 digits).
constexpr size_t bcd_text_capacity = 35;

// Room a buffer for put_bcd needs: its text and the 32 bytes behind it.
constexpr size_t bcd_text_room = bcd_text_capacity + 32;

// The longest text of a BCD field with places decimals, its column's width.
constexpr uint16_t bcd_text_width(int places)
{
    return places == 32 ? 35 : 34;
}
