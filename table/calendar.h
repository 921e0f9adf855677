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

constexpr int32_t last_usual_day = 3652059;  // 31 December 9999

// Year, month and day of the month of a day from 1 to last_usual_day, in
// 32-bit steps whose divisions by constants are multiplications: days from
// 1 March of year 0 are split into centuries of 36,524 or 36,525 days and
// years of 365 or 366 by scaling them by 4, and the day of the March-based
// year into months, whose lengths 31, 30, 31, 30, 31, ... repeat every five,
// by 2141 / 2^16 (about 1 / 30.6).
inline void usual_calendar_date(int32_t day, uint32_t& year, uint32_t& month, uint32_t& day_of_month)
{
    uint32_t z = static_cast<uint32_t>(day) + 305;
    uint32_t n1 = 4 * z + 3;
    uint32_t century = n1 / 146097;
    uint32_t n2 = (n1 % 146097) | 3;
    uint64_t p2 = uint64_t{2939745} * n2;  // 2939745 / 2^32 is 4 / 1461, near enough for a century
    auto year_of_century = static_cast<uint32_t>(p2 >> 32);
    uint32_t day_of_year = static_cast<uint32_t>(p2) / 2939745 / 4;
    uint32_t n3 = 2141 * day_of_year + 197913;
    bool january_or_february = day_of_year >= 306;
    year = 100 * century + year_of_century + january_or_february;
    month = (n3 >> 16) - (january_or_february ? 12 : 0);
    day_of_month = (n3 & 0xFFFF) / 2141 + 1;
}
