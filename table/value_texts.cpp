#include "table/value_texts.h"

#include <charconv>
#include <cmath>

#include "table/calendar.h"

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

char* put_iso_date(char* out, int32_t day)
{
    uint64_t year;
    uint32_t month, day_of_month;
    if (day >= 1 && day <= last_usual_day) {
        uint32_t usual_year;
        usual_calendar_date(day, usual_year, month, day_of_month);
        year = usual_year;
    } else {
        CalendarDate date = calendar_date(day);
        *out++ = date.year < 0 ? '-' : '+';
        year = static_cast<uint64_t>(date.year < 0 ? -date.year : date.year);
        month = date.month;
        day_of_month = date.day_of_month;
    }
    return put_calendar_date(out, year, month, day_of_month);
}

char* put_calendar_date(char* out, uint64_t year, uint32_t month, uint32_t day_of_month)
{
    // Four digits at least, more for years past 9999.
    if (year < 10000) {
        out = put_two_digits(out, static_cast<uint32_t>(year / 100));
        out = put_two_digits(out, static_cast<uint32_t>(year % 100));
    } else {
        out = std::to_chars(out, out + 12, year).ptr;
    }
    *out++ = '-';
    out = put_two_digits(out, month);
    *out++ = '-';
    return put_two_digits(out, day_of_month);
}
