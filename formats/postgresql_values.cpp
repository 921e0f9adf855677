#include "formats/postgresql_values.h"

#include "formats/cell_buffer.h"
#include "formats/cells.h"
#include "formats/values.h"
#include "table/calendar.h"
#include "table/value_texts.h"

using cell_buffer::begin_plain;
using cell_buffer::end_plain;

namespace {

// PostgreSQL's days, day 1 being 1 January of year 1: dates from
// 24 November 4714 BC to 31 December 5874897, timestamps to 31 December 294276.
constexpr int32_t first_day = -1721425;
constexpr int32_t last_date_day = 2145762068;
constexpr int32_t last_timestamp_day = 107482102;

// The date of day with its year as PostgreSQL writes it: ISO year 0 is
// 1 BC, -1 is 2 BC; before_christ tells whether " BC" is to follow.
char* put_date_of_day(char* out, int32_t day, bool& before_christ)
{
    before_christ = day < 1;
    if (day >= 1 && day <= last_usual_day)
        return put_iso_date(out, day);
    CalendarDate date = calendar_date(day);
    auto year = static_cast<uint64_t>(before_christ ? 1 - date.year : date.year);
    return put_calendar_date(out, year, date.month, date.day_of_month);
}

char* put_before_christ(char* out, bool before_christ)
{
    if (!before_christ)
        return out;
    out[0] = ' ';
    out[1] = 'B';
    out[2] = 'C';
    return out + 3;
}

}  // namespace

void put_unheld_value(Cells& c)
{
    ++c.unheld_values;
    put_null(c);
}

void put_postgresql_date(Cells& c, int32_t day)
{
    if (day < first_day || day > last_date_day)
        return put_unheld_value(c);
    bool before_christ;
    char* end = put_date_of_day(begin_plain(c, 24), day, before_christ);
    end_plain(c, put_before_christ(end, before_christ));
}

void put_postgresql_time(Cells& c, int32_t milliseconds)
{
    // 24:00:00 is a time of PostgreSQL's; none is later, or negative.
    if (milliseconds < 0 || static_cast<uint32_t>(milliseconds) > milliseconds_a_day)
        return put_unheld_value(c);
    end_plain(c, put_time(begin_plain(c, 16), milliseconds));
}

void put_postgresql_timestamp(Cells& c, double milliseconds)
{
    int32_t day, time_of_day;
    if (!split_timestamp(milliseconds, day, time_of_day) || day < first_day || day > last_timestamp_day)
        return put_unheld_value(c);
    bool before_christ;
    char* end = put_date_of_day(begin_plain(c, 40), day, before_christ);
    *end++ = ' ';
    end = put_time(end, time_of_day);
    end_plain(c, put_before_christ(end, before_christ));
}
