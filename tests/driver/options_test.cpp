/*
 * Checks the option parsing by the values it leaves: parse_int returns its number, while
 * read_decimal_places and apply_option write the shared decimal_places and date_style that the
 * assertions then read. Those two outlive a test, so a test that needs a known value has to set it
 * first.
 */
#include <gtest/gtest.h>

#include "driver/options.h"
#include "output/style.h"

namespace {

struct IntCase {
    const char* text;
    int16_t value;
};

TEST(ParseInt, ReadsBlanksSignDigitsAndWrapsTo16Bits)
{
    // Numbers out of range keep their low 16 bits: 70000 - 65536 = 4464, and 40000 - 65536 =
    // -25536.
    const IntCase cases[] = {
        {"", 0},          {"7", 7},           {"7x", 7},          {"x7", 0},
        {"-1", -1},       {"+12", 12},        {" \t\n\v\f\r42", 42}, {"- 5", 0},
        {"+-5", 0},       {"70000", 4464},    {"40000", -25536},  {"-32768", -32768},
        {"32767", 32767}, {"65536", 0},       {"4294967297", 1},  {"-40000", 25536},
        {"007", 7},       {"3,4", 3},
    };
    for (const IntCase& c : cases)
        EXPECT_EQ(parse_int(c.text), c.value) << '"' << c.text << '"';
}

struct ListCase {
    const char* list;
    int16_t first, second, rest;
};

TEST(DecimalPlaces, ListFillsLaterPositionsWithLastNumber)
{
    // An empty number counts as 0 and can be the one that fills the rest: "2," gives 2, then 0 in
    // the other 255 positions.
    const ListCase cases[] = {
        {"2,3", 2, 3, 3}, {"2", 2, 2, 2},   {"", 0, 0, 0},     {"2,", 2, 0, 0},
        {",3", 0, 3, 3},  {"-1", -1, -1, -1}, {"1,,5", 1, 0, 5}, {" 4, 5", 4, 5, 5},
    };
    for (const ListCase& c : cases) {
        read_decimal_places(c.list);
        EXPECT_EQ(decimal_places[0], c.first) << c.list;
        EXPECT_EQ(decimal_places[1], c.second) << c.list;
        for (int i = 2; i < 256; ++i)
            ASSERT_EQ(decimal_places[i], c.rest) << c.list << " at " << i;
    }
}

TEST(DecimalPlaces, NumbersPastTheLastPositionAreIgnored)
{
    std::string list;
    for (int i = 0; i < 300; ++i)
        list += std::to_string(i % 10) + ",";
    // This is number 301 of the list; were it stored at the end, position 255 would be 9 instead
    // of 255 % 10 = 5.
    list += "9";
    read_decimal_places(list.c_str());
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(decimal_places[i], i % 10) << i;
}

TEST(Options, LettersFoldAndLaterOptionsReplaceEarlierOnes)
{
    apply_option("d2");
    EXPECT_EQ(date_style, 2);
    apply_option("D4");
    EXPECT_EQ(date_style, 4);
    apply_option("p1,2");
    EXPECT_EQ(decimal_places[0], 1);
    EXPECT_EQ(decimal_places[255], 2);
    apply_option("D");
    EXPECT_EQ(date_style, 0);
    apply_option("D4");
}

}  // namespace
