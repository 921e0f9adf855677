#include "output/date.h"

#include <cstring>

#include "output/numbers.h"

const int16_t date_multipliers[5] = {0, 0, 100, 0, 10000};
char date_text[copy_slack];
static_assert(sizeof date_text >= 11);

namespace {

// Days in the March-based years 0 to y - 1.
int32_t days_before_year(int32_t y)
{
    return 365 * y + y / 4 - y / 100 + y / 400;
}

void put_two_digits(char* text, int32_t value)
{
    std::memcpy(text, digit_pairs + 2 * value, 2);
}

// Month, day and the year's last two or four digits (m = 100 or 10,000),
// each with leading zeros: the digits of month x m x 100 + day x m + year.
void write_date(int32_t month, int32_t day_of_month, int32_t shown_year, int32_t m, char* text)
{
    put_two_digits(text, month);
    text[2] = '/';
    put_two_digits(text + 3, day_of_month);
    text[5] = '/';
    if (m == 100) {
        put_two_digits(text + 6, shown_year);
        text[8] = '\0';
    } else {
        put_two_digits(text + 6, shown_year / 100);
        put_two_digits(text + 8, shown_year % 100);
        text[10] = '\0';
    }
}

// Within the served range every quantity here is positive and fits 32 bits.
void format_served_date(int32_t day, char* text, int32_t m)
{
    int32_t t = day + 146403;  // counted from 1 March of year -400
    int32_t y = 400 * t / 146097;
    if (days_before_year(y) >= t)
        --y;
    else if (days_before_year(y + 1) < t)
        ++y;
    int32_t d = t - days_before_year(y);
    int32_t mb = (5 * d - 3) / 153 + 2;
    int32_t month = mb % 12 + 1;
    int32_t day_of_month = (5 * d - 3) % 153 / 5 + 1;
    int32_t year = y + mb / 12 - 400;
    write_date(month, day_of_month, year % m, m, text);
}

int64_t floor_div(int64_t a, int64_t b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// The same calendar continued in both directions, the year shown by its
// last digits.
void format_any_date(int32_t day, char* text, int32_t m)
{
    int64_t z = static_cast<int64_t>(day) + 305;  // days since 1 March of year 0, from 0
    int64_t era = floor_div(z, 146097);
    int64_t day_of_era = z - era * 146097;
    int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    int64_t mp = (5 * day_of_year + 2) / 153;
    int64_t day_of_month = day_of_year - (153 * mp + 2) / 5 + 1;
    int64_t month = mp < 10 ? mp + 3 : mp - 9;
    int64_t year = year_of_era + era * 400 + (month <= 2);
    int64_t shown_year = year - floor_div(year, m) * m;
    write_date(static_cast<int32_t>(month), static_cast<int32_t>(day_of_month), static_cast<int32_t>(shown_year), m, text);
}

}  // namespace

void format_date(int32_t day, char* text, int16_t style)
{
    // Styles other than 2 have no multiplier of their own and show four digits.
    int32_t m = date_multipliers[style == 2 ? 2 : 4];
    if (day >= 1 && day <= last_served_day)
        format_served_date(day, text, m);
    else
        format_any_date(day, text, m);
}
