// Number texts, byte for byte as the printf family writes them in the C
// locale. Each writes at out and returns the end of the text; no zero byte
// follows. Bytes up to 32 past the end may be overwritten.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Room a text of any of these forms needs with that many decimals: a sign,
// 309 integer digits, the point, the decimals and 16 bytes of scratch.
constexpr size_t number_text_room(int decimals)
{
    return 1 + 309 + 1 + static_cast<size_t>(decimals) + 16;
}
constexpr int most_decimals = 32767;  // a positive 16-bit number of places
constexpr size_t number_text_capacity = number_text_room(most_decimals);

// The two digits of every number below 100, "00" to "99".
extern const char digit_pairs[201];

// The two digits of value (below 100), a leading zero included, the first in the low byte.
inline uint16_t digit_pair(uint32_t value)
{
    uint16_t pair;
    std::memcpy(&pair, digit_pairs + 2 * value, sizeof pair);
    return pair;
}

// Writes value (below 100) as two digits, a leading zero included.
inline char* put_two_digits(char* out, uint32_t value)
{
    uint16_t pair = digit_pair(value);
    std::memcpy(out, &pair, sizeof pair);
    return out + 2;
}

char* put_unsigned(char* out, uint32_t value);                      // "%u"
char* put_int(char* out, int32_t value);                             // "%d"
char* put_padded_int(char* out, int32_t value);                      // "% 6d"
char* put_padded_long(char* out, int32_t value);                     // "% 11d"
char* put_fixed(char* out, double value, int precision);             // "%.*f"
char* put_padded_fixed(char* out, double value, int precision);      // "% 17.*f"
char* put_significant(char* out, double value);                      // "%.15g"
char* put_padded_significant(char* out, double value);               // "% 17.15g"
