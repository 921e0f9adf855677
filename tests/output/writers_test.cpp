/*
 * Checks the exact bytes of OUT.TXT for the output styles and for each field type. Two helpers
 * carry most of the tests: expect_texts runs one table under many option lists, and expect_fields
 * builds a table of one field and one record for each case. Both require exit status 0, so the
 * test of undefined types, which expects a failure, calls convert itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/conversion.h"

namespace {

using Options = std::vector<std::string>;

// The record is passed in as raw bytes, 8 + 4 + 8 = 20 of them in field order. In the fixed-width
// style its columns take 8 + 10 + 17 = 35 characters.
TableSpec oak_table(Bytes record_bytes)
{
    TableSpec layout;
    layout.fields = {{1, 8, "Name"}, {2, 4, "Planted"}, {6, 8, "Height"}};
    layout.records = {record_bytes};
    return layout;
}

struct StyleCase {
    Options options;
    std::string text;
};

// Runs a fresh conversion for each case; the printed options tell which case failed, since the
// layout is shared.
void expect_texts(const TableSpec& layout, const std::vector<StyleCase>& cases)
{
    for (const StyleCase& c : cases) {
        Conversion run = convert(layout, c.options);
        EXPECT_EQ(run.run.status, 0) << ::testing::PrintToString(c.options);
        EXPECT_EQ(run.text, c.text) << ::testing::PrintToString(c.options);
    }
}

TEST(OutputStyles, OakInEveryStyle)
{
    // Repeated options build on each other instead of starting afresh. After O1, O2 changes the
    // separator to a tab but the quotes stay; after O3, O1 brings commas and quotes while the
    // record still ends with 0x12 and 0x05 lines. O4 leaves numbers unquoted, and a later O1 or O9
    // quotes them again. O, O0 and O5 give neither padding nor separators, unlike a run without
    // options.
    expect_texts(oak_table(record({alpha("Oak", 8), date_value(727272), number(2.5)})),
                 {
                     {{}, "Oak     03/15/1992              2.5\r\n"},
                     {{"O1"}, "\"Oak\",\"03/15/1992\",\"2.5\"\r\n"},
                     {{"O2"}, "Oak\t03/15/1992\t2.5\r\n"},
                     {{"O3"}, "Oak\x12\r\n03/15/1992\x12\r\n2.5\x12\r\n\x05\r\n"},
                     {{"O4"}, "\"Oak\",\"03/15/1992\",2.5\r\n"},
                     {{"O5"}, "Oak03/15/19922.5\r\n"},
                     {{"O"}, "Oak03/15/19922.5\r\n"},
                     {{"O0"}, "Oak03/15/19922.5\r\n"},
                     {{"O1", "O2"}, "\"Oak\"\t\"03/15/1992\"\t\"2.5\"\r\n"},
                     {{"O3", "O1"}, "\"Oak\",\"03/15/1992\",\"2.5\"\x12\r\n\x05\r\n"},
                     {{"O3", "O2"}, "Oak\t03/15/1992\t2.5\x12\r\n\x05\r\n"},
                     {{"O4", "O1"}, "\"Oak\",\"03/15/1992\",\"2.5\"\r\n"},
                     {{"O1", "O4"}, "\"Oak\",\"03/15/1992\",2.5\r\n"},
                     {{"O4", "O9"}, "\"Oak\",\"03/15/1992\",\"2.5\"\r\n"},
                     {{"o2"}, "Oak\t03/15/1992\t2.5\r\n"},
                 });
}

TEST(OutputStyles, BlankRecordInEveryStyle)
{
    // The number counts as blank although six of its bytes are not zero: two leading zero bytes
    // are enough. It still prints as 0, while blank text and dates print as nothing or as padding,
    // here 8 + 10 + 16 = 34 spaces before the 0.
    expect_texts(oak_table(record({blank(8), blank(4), Bytes{0, 0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}})),
                 {
                     {{}, std::string(34, ' ') + "0\r\n"},
                     {{"O1"}, "\"\",\"\",\"0\"\r\n"},
                     {{"O2"}, "\t\t0\r\n"},
                     {{"O3"}, "\x12\r\n\x12\r\n" "0\x12\r\n\x05\r\n"},
                     {{"O4"}, "\"\",\"\",0\r\n"},
                     {{"O5"}, "0\r\n"},
                 });
}

// One field and its stored bytes, which must fill the field's size. The name in what goes into the
// failure message, as several cases share one field.
struct FieldCase {
    const char* what;
    FieldSpec field;
    Bytes stored;
    Options options;
    std::string text;  // without the terminator
};

// A single field has no separator after it, so the expected text needs just CR LF added. That
// would not hold for style O3, which ends its records differently.
void expect_fields(const std::vector<FieldCase>& cases)
{
    for (const FieldCase& c : cases) {
        TableSpec layout;
        layout.fields = {c.field};
        layout.records = {c.stored};
        Conversion run = convert(layout, c.options);
        EXPECT_EQ(run.run.status, 0) << c.what;
        EXPECT_EQ(run.text, c.text + "\r\n") << c.what << " " << ::testing::PrintToString(c.options);
    }
}

// Fifteen bytes, among them the quote, comma, tab and control bytes the styles themselves write.
// Alpha text is neither escaped nor doubled, so they must come out as they are. There is no zero
// among them because a zero would end the text.
const Bytes odd_text = {'a', '"', 'b', ',', 'c', '\t', 'd', '\r', 'e', '\n', 'f', 0x12, 'g', 0x05, 0xE9};

TEST(FieldTexts, Alpha)
{
    FieldSpec a8 = {1, 8, "A"};
    // A zero ends the text, except that a zero in first place counts differently by style. Fixed
    // width shows it as a space and reads on to the next zero, so 0 A B 0 C gives " AB" and
    // padding; the quoted style takes the field as empty.
    expect_fields({
        {"full width", a8, alpha("ABCDEFGH", 8), {}, "ABCDEFGH"},
        {"full width", a8, alpha("ABCDEFGH", 8), {"O1"}, "\"ABCDEFGH\""},
        {"short", a8, alpha("AB", 8), {}, "AB      "},
        {"short", a8, alpha("AB", 8), {"O4"}, "\"AB\""},
        {"zero", a8, blank(8), {}, "        "},
        {"zero", a8, blank(8), {"O1"}, "\"\""},
        {"zero", a8, blank(8), {"O2"}, ""},
        {"zero", a8, blank(8), {"O4"}, "\"\""},
        {"leading zero", a8, Bytes{0, 'A', 'B', 0, 'C', 0, 0, 0}, {}, " AB     "},
        {"leading zero", a8, Bytes{0, 'A', 'B', 0, 'C', 0, 0, 0}, {"O1"}, "\"\""},
        {"leading zero", a8, Bytes{0, 'A', 'B', 'C', 'D', 'E', 'F', 'G'}, {}, " ABCDEFG"},
        {"bytes unchanged", {1, 15, "A"}, odd_text, {}, std::string(odd_text.begin(), odd_text.end())},
        {"bytes unchanged", {1, 15, "A"}, odd_text, {"O1"}, "\"" + std::string(odd_text.begin(), odd_text.end()) + "\""},
        {"size 255", {1, 255, "A"}, alpha(std::string(255, 'x'), 255), {}, std::string(255, 'x')},
    });
}

// Texts of every length in columns of 1 to 40 bytes, with and without a
// zero first byte, side by side in one record each; bytes follow the zero
// that ends each text.
TEST(FieldTexts, AlphaColumnsOfEverySize)
{
    constexpr int widest = 40;
    TableSpec layout;
    for (int size = 1; size <= widest; ++size)
        layout.fields.push_back({1, size, "A" + std::to_string(size)});
    std::string expected;
    for (int leading_zero = 0; leading_zero < 2; ++leading_zero) {
        // Lengths 40 and 41 put no ending zero into the widest column, so full columns are covered
        // as well as empty ones.
        for (int length = 0; length <= widest + 1; ++length) {
            Bytes bytes;
            for (int size = 1; size <= widest; ++size) {
                std::string shown;
                for (int i = 0; i < size; ++i) {
                    bool zero = i == length || (i == 0 && leading_zero);
                    // The byte depends on its position, so a shifted or swapped byte shows. Odd
                    // positions use values from 0xE0 up, which are negative as signed characters,
                    // and no value here is zero by chance.
                    uint8_t byte = zero ? uint8_t{0} : static_cast<uint8_t>(i % 2 ? 0xE0 + i % 31 : 'a' + i % 26);
                    bytes.push_back(byte);
                    // The text has ended once shown is shorter than i. With size 5, length 3 and a
                    // leading zero, i = 0 adds a space, 1 and 2 add their bytes, 3 is the ending
                    // zero, and 4 is skipped because shown still has 3 characters.
                    if (shown.size() == static_cast<size_t>(i) && (byte != 0 || i == 0))
                        shown += byte != 0 ? static_cast<char>(byte) : ' ';
                }
                expected += shown + std::string(static_cast<size_t>(size) - shown.size(), ' ');
            }
            layout.records.push_back(bytes);
            expected += "\r\n";
        }
    }
    Conversion c = convert(layout);
    EXPECT_EQ(c.run.status, 0);
    EXPECT_EQ(c.text, expected);
}

TEST(FieldTexts, Numbers)
{
    FieldSpec s = {3, 2, "S"}, d = {5, 8, "D"}, n = {6, 8, "N"};
    // SHORT takes 6 columns, DOLLAR and NUMERIC 17, but a longer number widens its column instead
    // of being cut, and keeps a leading space. Exact halves round to even: 0.125 gives 0.12, 0.375
    // gives 0.38, and 2.5 with P0 gives 2. 1.005 gives 1.00 because the stored double lies just
    // below it. Without places, or with negative ones, NUMERIC shows 15 significant digits and
    // turns to an exponent at 1e15 and below 0.0001.
    expect_fields({
        {"short", s, short_value(5), {}, "     5"},
        {"short", s, short_value(-5), {}, "    -5"},
        {"short", s, short_value(-5), {"O1"}, "\"-5\""},
        {"short", s, short_value(-5), {"O4"}, "-5"},
        {"short", s, short_value(32767), {}, " 32767"},
        {"short", s, short_value(-32768), {}, "-32768"},
        {"short", s, blank(2), {}, "     0"},
        {"short", s, blank(2), {"O1"}, "\"0\""},
        {"short wider field", {3, 4, "S"}, record({short_value(7), Bytes{1, 2}}), {}, "     7"},
        {"dollar", d, number(-12.5), {}, "           -12.50"},
        {"dollar", d, number(-12.5), {"O1"}, "\"-12.50\""},
        {"dollar", d, number(-12.5), {"O4"}, "-12.50"},
        {"dollar", d, number(1234.565), {"O4"}, "1234.57"},
        {"dollar", d, number(1.005), {"O4"}, "1.00"},
        {"dollar", d, number(0.125), {"O4"}, "0.12"},
        {"dollar", d, number(0.375), {"O4"}, "0.38"},
        {"dollar", d, blank(8), {}, "             0.00"},
        {"dollar", d, number(1e20), {}, " 100000000000000000000.00"},
        {"dollar ignores places", d, number(2.5), {"P5"}, "             2.50"},
        {"numeric", n, number(2.5), {}, "              2.5"},
        {"numeric", n, number(-2.5), {}, "             -2.5"},
        {"numeric", n, number(-0.0), {}, "               -0"},
        {"numeric", n, number(1.0 / 3), {}, " 0.333333333333333"},
        {"numeric", n, number(1.0 / 3), {"O4"}, "0.333333333333333"},
        {"numeric", n, number(1234.56789), {"O2"}, "1234.56789"},
        {"numeric", n, number(1e15), {"O2"}, "1e+15"},
        {"numeric", n, number(123456789012345.0), {"O2"}, "123456789012345"},
        {"numeric", n, number(0.0001), {"O2"}, "0.0001"},
        {"numeric", n, number(0.00001), {"O2"}, "1e-05"},
        {"numeric", n, number(-1e300), {}, "          -1e+300"},
        {"numeric", n, number(5e-324), {"O2"}, "4.94065645841247e-324"},
        {"numeric", n, blank(8), {}, "                0"},
        {"numeric", n, blank(8), {"P3"}, "            0.000"},
        {"numeric", n, number(2.5), {"P0"}, "                2"},
        {"numeric", n, number(3.5), {"P0", "O2"}, "4"},
        {"numeric", n, number(2.5), {"P3"}, "            2.500"},
        {"numeric", n, number(2.5), {"P3", "O1"}, "\"2.500\""},
        {"numeric", n, number(1.0 / 3), {"P9"}, "      0.333333333"},
        {"numeric", n, number(0.1), {"P20", "O2"}, "0.10000000000000000555"},
        {"numeric", n, number(2.5), {"P-3"}, "              2.5"},
        {"numeric", n, number(1e20), {"P2"}, " 100000000000000000000.00"},
    });
}

TEST(FieldTexts, InfinitiesAndNotANumber)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    FieldSpec d = {5, 8, "D"}, n = {6, 8, "N"};
    // Decimal places have no effect here, neither those of the P option nor the two of DOLLAR, and
    // the sign of a NaN is shown.
    expect_fields({
        {"inf", n, number(inf), {}, "              inf"},
        {"inf", n, number(-inf), {}, "             -inf"},
        {"inf", n, number(inf), {"P2", "O4"}, "inf"},
        {"inf", d, number(-inf), {"O1"}, "\"-inf\""},
        {"nan", n, number(nan), {}, "              nan"},
        {"nan", n, number(-nan), {"O4"}, "-nan"},
        {"nan", d, number(nan), {}, "              nan"},
        {"nan", n, number(-nan), {"P3"}, "             -nan"},
    });
}

TEST(FieldTexts, Dates)
{
    FieldSpec t = {2, 4, "T"};
    // Day 1 is 01/01/0001, which makes day 727272 03/15/1992. Years print modulo 10000: day
    // -1000000 shows the date of day 2652425, which is 3652425 days or 10000 Gregorian years
    // later. A blank date is padded to the width of the chosen format, 8 for D2 and otherwise 10.
    expect_fields({
        {"date", t, date_value(727272), {}, "03/15/1992"},
        {"date", t, date_value(727272), {"D2"}, "03/15/92"},
        {"date", t, date_value(727272), {"D3"}, "03/15/1992"},
        {"date", t, date_value(727272), {"D2", "O4"}, "\"03/15/92\""},
        {"date", t, date_value(202528), {}, "07/03/0555"},
        {"blank date", t, blank(4), {}, "          "},
        {"blank date", t, blank(4), {"D2"}, "        "},
        {"blank date", t, blank(4), {"D0"}, "          "},
        {"blank date", t, blank(4), {"O1"}, "\"\""},
        {"blank date", t, Bytes{0, 0, 1, 2}, {"O2"}, ""},
        {"negative day", t, date_value(-1000000), {}, "02/03/7263"},
        {"negative day", t, date_value(-1000000), {"D2"}, "02/03/63"},
        {"small negative days are blank", t, date_value(-2), {}, "          "},
    });
}

TEST(FieldTexts, DecimalPlacesFollowThePositionAmongAllFields)
{
    TableSpec layout;
    layout.fields = {{3, 2, "S"}, {6, 8, "N"}, {5, 8, "D"}, {6, 8, "M"}};
    layout.records = {record({short_value(1), number(2.5), number(2.5), number(2.5)})};
    // The list is matched to field positions, so SHORT and DOLLAR use up the two sevens without
    // showing them. N gets 1 and M gets 3; counting just the NUMERIC fields would give N seven
    // places.
    Conversion c = convert(layout, {"P7,1,7,3", "O2"});
    EXPECT_EQ(c.text, "1\t2.5\t2.50\t2.500\r\n");
}

// The message shows the type byte as a signed character, so 0xFF is reported as -1 and 0x80 as
// -128.
struct UndefinedCase {
    int code;
    const char* message;
};

TEST(FieldTexts, UndefinedTypeEndsTheRunAfterWhatCameBefore)
{
    const UndefinedCase cases[] = {
        {0, "UNDEFINED FIELD TYPE 0\n"},
        {4, "UNDEFINED FIELD TYPE 4\n"},
        {7, "UNDEFINED FIELD TYPE 7\n"},
        {0xFF, "UNDEFINED FIELD TYPE -1\n"},
        {0x80, "UNDEFINED FIELD TYPE -128\n"},
    };
    for (const UndefinedCase& c : cases) {
        TableSpec layout;
        layout.fields = {{1, 4, "A"}, {c.code, 2, "Bad"}, {1, 4, "B"}};
        layout.records = {record({alpha("Oak", 4), Bytes{1, 2}, alpha("Elm", 4)}),
                        record({alpha("Ash", 4), Bytes{1, 2}, alpha("Fir", 4)})};
        for (const char* style : {"O0", "O1", "O4"}) {
            Conversion run = convert(layout, {style});
            EXPECT_EQ(run.run.status, 1) << c.code;
            EXPECT_EQ(run.run.console, banner + std::string(c.message)) << c.code;
            // The separator is written before the next field's type is looked at, so the quoted
            // styles leave a trailing comma behind.
            std::string before = std::string(style) == "O0" ? "Oak" : "\"Oak\",";
            EXPECT_EQ(run.text, before) << c.code << " " << style;
            // The report is already complete when the conversion stops, and the undefined field
            // counts with its stored size: 4 + 2 + 4 = 10.
            EXPECT_NE(run.report.find("TOTAL......          10\r\n"), std::string::npos) << run.report;
        }
        Conversion fixed = convert(layout);
        EXPECT_EQ(fixed.text, "Oak ");
    }
}

}  // namespace
