#include "output/date.h"

#include <cstring>

#include "output/numbers.h"
#include "table/calendar.h"
#include "table/digits.h"

const int16_t date_multipliers[5] = {0, 0, 100, 0, 10000};

namespace {

// Month, day and the year's last two or four digits (m = 100 or 10,000)
// as "mm/dd/yy" or "mm/dd/yyyy" and a terminating zero, built in one word
// from two-digit pairs, which come as soon as the calendar's numbers do,
// and stored in as few.
char* write_date(uint32_t month, uint32_t day_of_month, uint32_t shown_year, int32_t m, char* text)
{
    uint64_t month_and_day = uint64_t{digit_pair(month)} | uint64_t{'/'} << 16 | uint64_t{digit_pair(day_of_month)} << 24 |
                             uint64_t{'/'} << 40;
    if (m == 100) {
        store_word(text, month_and_day | uint64_t{digit_pair(shown_year)} << 48);
        text[8] = '\0';
        return text + 8;
    }
    store_word(text, month_and_day | uint64_t{digit_pair(shown_year / 100)} << 48);
    uint16_t last_year_digits = digit_pair(shown_year % 100);
    std::memcpy(text + 8, &last_year_digits, 2);
    text[10] = '\0';
    return text + 10;
}

// Days outside the years 1 to 9999 take the slower way of the table's
// calendar, the year shown by its last digits (m = 100 or 10,000). Kept
// out of line, so that the usual days need few registers.
[[gnu::noinline]] char* format_far_date(int32_t day, char* text, int32_t m)
{
    CalendarDate date = calendar_date(day);
    int64_t shown_year = date.year % m;
    if (shown_year < 0)
        shown_year += m;
    return write_date(date.month, date.day_of_month, static_cast<uint32_t>(shown_year), m, text);
}

}  // namespace

// The calendar counts March-based years, so that a leap day ends its year.
char* format_date(int32_t day, char* text, int16_t style)
{
    // Styles other than 2 have no multiplier of their own and show four digits.
    int32_t m = date_multipliers[style == 2 ? 2 : 4];
    if (day < 1 || day > last_usual_day)
        return format_far_date(day, text, m);
    uint32_t year, month, day_of_month;
    usual_calendar_date(day, year, month, day_of_month);
    // Years up to 9999 show all four digits; constant divisors cost no division.
    return write_date(month, day_of_month, m == 100 ? year % 100 : year, m, text);
}
