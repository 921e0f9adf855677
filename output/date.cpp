#include "output/date.h"

#include "output/numbers.h"

const int16_t date_multipliers[5] = {0, 0, 100, 0, 10000};
char date_text[copy_slack];
static_assert(sizeof date_text >= 11);

namespace {

// Month, day and the year's last two or four digits (m = 100 or 10,000),
// each in two-digit pairs with leading zeros.
void write_date(int32_t month, int32_t day_of_month, int32_t shown_year, int32_t m, char* text)
{
    put_two_digits(text, static_cast<uint32_t>(month));
    text[2] = '/';
    put_two_digits(text + 3, static_cast<uint32_t>(day_of_month));
    text[5] = '/';
    if (m == 100) {
        put_two_digits(text + 6, static_cast<uint32_t>(shown_year));
        text[8] = '\0';
    } else {
        put_two_digits(text + 6, static_cast<uint32_t>(shown_year / 100));
        put_two_digits(text + 8, static_cast<uint32_t>(shown_year % 100));
        text[10] = '\0';
    }
}

// a / b rounded down, for b > 0.
int64_t floor_div(int64_t a, int64_t b)
{
    return a >= 0 ? a / b : -((-a - 1) / b) - 1;
}

}  // namespace

// The calendar counts March-based years, so that a leap day ends its year,
// in 400-year eras of 146,097 days, without loops; in 64 bits it goes on in
// both directions past the years 1 to 9999, the year shown by its last digits.
void format_date(int32_t day, char* text, int16_t style)
{
    // Styles other than 2 have no multiplier of their own and show four digits.
    int32_t m = date_multipliers[style == 2 ? 2 : 4];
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
