#include "table/calendar.h"

namespace {

// a / b rounded down, for b > 0.
int64_t floor_div(int64_t a, int64_t b)
{
    return a >= 0 ? a / b : -((-a - 1) / b) - 1;
}

}  // namespace

// In 400-year eras of 146,097 days, without loops, counting March-based
// years, so that a leap day ends its year.
CalendarDate calendar_date(int32_t day)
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
    return CalendarDate{year, static_cast<uint32_t>(month), static_cast<uint32_t>(day_of_month)};
}
