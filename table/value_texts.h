// Texts of stored values that both commands write alike. Each writes at
// out and returns the end of the text; no zero byte follows.
#pragma once

#include <cstdint>
#include <cstring>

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
