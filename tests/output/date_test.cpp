#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "output/date.h"

namespace {

std::string date(int32_t day, int16_t style)
{
    char text[16];
    std::memset(text, '#', sizeof text);
    format_date(day, text, style);
    EXPECT_EQ(text[style == 2 ? 8 : 10], '\0');
    EXPECT_EQ(text[style == 2 ? 9 : 11], '#') << "wrote past its terminator";
    return text;
}

struct DateCase {
    int32_t day;
    const char* four_digits;
    const char* two_digits;
};

TEST(DateText, CalendarEdges)
{
    const DateCase cases[] = {
        {1, "01/01/0001", "01/01/01"},          {59, "02/28/0001", "02/28/01"},
        {60, "03/01/0001", "03/01/01"},         {1155, "02/29/0004", "02/29/04"},
        {693596, "01/01/1900", "01/01/00"},     {693654, "02/28/1900", "02/28/00"},
        {693655, "03/01/1900", "03/01/00"},     {704611, "02/28/1930", "02/28/30"},
        {704612, "03/01/1930", "03/01/30"},     {727272, "03/15/1992", "03/15/92"},
        {730119, "12/31/1999", "12/31/99"},     {730120, "01/01/2000", "01/01/00"},
        {730179, "02/29/2000", "02/29/00"},     {730180, "03/01/2000", "03/01/00"},
        {766703, "02/28/2100", "02/28/00"},     {766704, "03/01/2100", "03/01/00"},
        {202528, "07/03/0555", "07/03/55"},     {3652059, "12/31/9999", "12/31/99"},
    };
    for (const DateCase& c : cases) {
        EXPECT_EQ(date(c.day, 4), c.four_digits) << c.day;
        EXPECT_EQ(date(c.day, 2), c.two_digits) << c.day;
    }
}

TEST(DateText, DaysOutsideTheYears1To9999ContinueTheCalendar)
{
    const DateCase cases[] = {
        {0, "12/31/0000", "12/31/00"},          {-365, "01/01/0000", "01/01/00"},
        {-366, "12/31/9999", "12/31/99"},       {3652060, "01/01/0000", "01/01/00"},
        {-146097, "12/31/9600", "12/31/00"},    {INT32_MAX, "07/11/9611", "07/11/11"},
        {INT32_MIN, "06/22/0390", "06/22/90"},  {-1, "12/30/0000", "12/30/00"},
        {5222307, "03/11/4299", "03/11/99"},
    };
    for (const DateCase& c : cases) {
        EXPECT_EQ(date(c.day, 4), c.four_digits) << c.day;
        EXPECT_EQ(date(c.day, 2), c.two_digits) << c.day;
    }
}

TEST(DateText, EveryStyleButTwoShowsFourYearDigits)
{
    const int16_t styles[] = {0, 1, 3, 4, 5, -1, 100, INT16_MIN, INT16_MAX};
    for (int16_t style : styles) {
        EXPECT_EQ(date(727272, style), "03/15/1992") << style;
        EXPECT_EQ(date(-366, style), "12/31/9999") << style;
    }
}

bool is_leap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

void put2(char* at, int value)
{
    at[0] = static_cast<char>('0' + value / 10);
    at[1] = static_cast<char>('0' + value % 10);
}

// Walks the calendar one day at a time from 1 January of year 1.
TEST(DateText, EveryServedDayInBothStyles)
{
    static const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int year = 1, month = 1, day_of_month = 1;
    char four[11] = "mm/dd/yyyy", two[9] = "mm/dd/yy", text[11];
    for (int32_t day = 1; day <= last_usual_day; ++day) {
        put2(four, month);
        put2(four + 3, day_of_month);
        put2(four + 6, year / 100);
        put2(four + 8, year % 100);
        std::memcpy(two, four, 6);
        put2(two + 6, year % 100);

        format_date(day, text, 4);
        ASSERT_STREQ(text, four) << "day " << day;
        format_date(day, text, 2);
        ASSERT_STREQ(text, two) << "day " << day;

        int length = month_days[month - 1] + (month == 2 && is_leap(year));
        if (++day_of_month > length) {
            day_of_month = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
    EXPECT_EQ(year, 10000);
}

}  // namespace
