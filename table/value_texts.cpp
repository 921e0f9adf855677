/*
 * Writes times as text and splits timestamps into a day and a time of day; put_time draws its
 * digit pairs from the constant table here, through put_two_digits.
 */
#include "table/value_texts.h"

#include <charconv>
#include <cmath>

const char digit_pairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* put_time(char* out, int32_t stored)
{
    auto milliseconds = static_cast<uint32_t>(stored);
    if (stored < 0) {
        *out++ = '-';
        // Negating as unsigned keeps the lowest int32_t, of magnitude 2147483648, from
        // overflowing; -3723045 goes on as 3723045 and ends as "-01:02:03.045".
        milliseconds = 0u - milliseconds;
    }
    // At least two digits, more when the hours run past 99.
    uint32_t hours = milliseconds / 3600000;
    // Hours reach 596 at most, so the eight bytes offered to to_chars suffice.
    out = hours < 100 ? put_two_digits(out, hours) : std::to_chars(out, out + 8, hours).ptr;
    *out++ = ':';
    out = put_two_digits(out, milliseconds / 60000 % 60);
    *out++ = ':';
    out = put_two_digits(out, milliseconds / 1000 % 60);
    uint32_t thousandths = milliseconds % 1000;
    if (thousandths != 0) {
        *out++ = '.';
        *out++ = static_cast<char>('0' + thousandths / 100);
        out = put_two_digits(out, thousandths % 100);
    }
    return out;
}

bool split_timestamp(double milliseconds, int32_t& day, int32_t& time_of_day)
{
    // Floor, not truncation, puts times before day 0 on an earlier day: -1 gives day -1 and
    // 86399999.
    double whole_days = std::floor(milliseconds / milliseconds_a_day);
    // The rest is exact; the division may have rounded the day up or down.
    double rest = milliseconds - whole_days * milliseconds_a_day;
    if (rest < 0) {
        whole_days -= 1;
        rest += milliseconds_a_day;
    } else if (rest >= milliseconds_a_day) {
        whole_days += 1;
        rest -= milliseconds_a_day;
    }
    // Infinities and NaNs fail this test too.
    if (!(whole_days >= -2147483648.0 && whole_days <= 2147483647.0))
        return false;
    day = static_cast<int32_t>(whole_days);
    // The rest is not negative here, so the cast rounds down.
    time_of_day = static_cast<int32_t>(rest);
    return true;
}
