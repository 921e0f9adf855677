// The calendar of stored day numbers: day 1 is 1 January of year 1 in the
// proleptic Gregorian calendar, which goes on in both directions (day 0 is
// 31 December of year 0).
#pragma once

#include <cstdint>

struct CalendarDate {
    int64_t year;
    uint32_t month;         // 1 to 12
    uint32_t day_of_month;  // 1 to 31
};

CalendarDate calendar_date(int32_t day);
