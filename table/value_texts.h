// Texts of stored values that both commands write alike. Each writes at
// out and returns the end of the text; no zero byte follows.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

constexpr uint32_t milliseconds_a_day = 86400000;

// A TIMESTAMP of milliseconds as its day number and the milliseconds of
// that day, rounded down to whole milliseconds; false where the day has no
// 32-bit number, infinities and NaNs included.
bool split_timestamp(double milliseconds, int32_t& day, int32_t& time_of_day);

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

// A TIME of milliseconds as hh:mm:ss, then .ttt when the milliseconds are
// not 0; hours past 23 as they come, and a negative time as "-" and the
// time of its magnitude. At most 16 bytes.
char* put_time(char* out, int32_t milliseconds);

// The ISO 8601 text of a day number at out, returning its end: a year
// outside 1 to 9999 in the expanded form, with its sign; at most 16 bytes.
char* put_iso_date(char* out, int32_t day);

// YYYY-MM-DD of a year without its sign (four digits at least).
char* put_calendar_date(char* out, uint64_t year, uint32_t month, uint32_t day_of_month);

#if defined(__SSE2__)
// Digits 0 to 15 in 16 lanes as '0' to '9' and 'A' to 'F'.
inline __m128i hex_characters(__m128i digits)
{
    __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(digits, _mm_set1_epi8(9)), _mm_set1_epi8('A' - '9' - 1));
    return _mm_add_epi8(_mm_add_epi8(digits, _mm_set1_epi8('0')), letters);
}

// The 32 upper-case hexadecimal digits of 16 bytes, stored at out: the
// high and low digits of each byte side by side.
inline void store_hex_digits(char* out, __m128i bytes)
{
    __m128i low = _mm_and_si128(bytes, _mm_set1_epi8(0x0F));
    __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), _mm_set1_epi8(0x0F));
    __m128i first = hex_characters(_mm_unpacklo_epi8(high, low));
    __m128i second = hex_characters(_mm_unpackhi_epi8(high, low));
    std::memcpy(out, &first, sizeof first);
    std::memcpy(out + 16, &second, sizeof second);
}
#endif
