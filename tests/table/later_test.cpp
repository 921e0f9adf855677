/*
 * Converts tables of file versions 5 to 12, whose field types, integers and report title differ
 * from those of 3.x tables. Several tests share one table with every fixed-size type and one list
 * of its expected texts, which styled turns into an output style; both have three rows in the same
 * order and must change together. Other tests try values at their limits, long headers, large
 * blocks and a cut file. The last one shows that 3.x tables keep their own reading of the same
 * bytes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "support/conversion.h"

namespace {

Bytes timestamp(int32_t day, int32_t milliseconds)
{
    // A timestamp is a count of milliseconds held as a double. The factor is a double literal
    // because day 727272 gives about 6.28e13, far beyond int32_t.
    return number(day * 86400000.0 + milliseconds);
}

// One field of every fixed-size type of a later table.
TableSpec every_type_table(int version)
{
    TableSpec layout;
    layout.later_version = version;
    layout.code_page = 1252;
    layout.fields = {{1, 8, "Name"},   {3, 2, "Short"},  {4, 4, "Long"},   {22, 4, "Auto"},
                     {2, 4, "Date"},   {9, 1, "Flag"},   {20, 4, "Time"},  {21, 8, "Stamp"},
                     {23, 2, "Money"}, {5, 8, "Dollar"}, {6, 8, "Number"}, {24, 3, "Raw"}};
    // 12:34:56.789 is 45296789 milliseconds after midnight.
    const int noon_ish = ((12 * 60 + 34) * 60 + 56) * 1000 + 789;
    // A record must be 71 bytes, the sum written out in the second one. Its zero bytes are a blank
    // in each field, which differs from a stored 0: later integers flip the sign bit, so
    // later_long(0) is 80 00 00 00 and prints as 00:00:00, while a blank time prints nothing. A
    // BCD takes 17 bytes whatever its size entry, which gives the decimal places.
    layout.records = {
        record({alpha("Oak", 8), later_short(-5), later_long(-2147483647), later_long(2147483647), later_long(727272),
                logical(true), later_long(0), timestamp(727272, noon_ish), bcd("12345", 2, false), number(-12.5),
                number(2.5), Bytes{0x00, 0xAB, 0xFF}}),
        Bytes(8 + 2 + 4 + 4 + 4 + 1 + 4 + 8 + 17 + 8 + 8 + 3, 0),
        record({alpha("Pine", 8), later_short(32767), later_long(-1), later_long(1), later_long(730120), logical(false),
                later_long(86399999), timestamp(730120, 0), bcd("5", 2, true), number(0), number(-1e20),
                Bytes{0x12, 0x34, 0x56}}),
    };
    return layout;
}

std::vector<std::vector<FieldText>> every_type_texts()
{
    // Widths and flags belong to the column, so a row supplies only its texts. The widths are
    // those in the report and add up to 160. The first flag is set for the six numeric columns,
    // the second for the other six.
    auto row = [](std::vector<std::string> t) {
        return std::vector<FieldText>{
            {t[0], 8, false, true},   {t[1], 6, true, false},   {t[2], 11, true, false}, {t[3], 11, true, false},
            {t[4], 10, false, true},  {t[5], 5, false, true},   {t[6], 12, false, true}, {t[7], 23, false, true},
            {t[8], 34, true, false},  {t[9], 17, true, false},  {t[10], 17, true, false}, {t[11], 6, false, true}};
    };
    return {
        row({"Oak", "-5", "-2147483647", "2147483647", "03/15/1992", "True", "00:00:00", "03/15/1992 12:34:56.789",
             "123.45", "-12.50", "2.5", "00ABFF"}),
        row({"", "0", "0", "0", "", "", "", "", "0.00", "0.00", "0", ""}),
        row({"Pine", "32767", "-1", "1", "01/01/2000", "False", "23:59:59.999", "01/01/2000 00:00:00", "-0.05", "0.00",
             "-1e+20", "123456"}),
    };
}

TEST(LaterTables, EveryTypeInEveryStyle)
{
    for (int version : {5, 9, 10, 11, 12}) {
        for (int style : {0, 1, 2, 3, 4}) {
            std::vector<std::string> options;
            // Style 0 passes no option, which tests the default.
            if (style != 0)
                options.push_back("O" + std::to_string(style));
            Conversion c = convert(every_type_table(version), options);
            EXPECT_EQ(c.run.status, 0) << version << " " << style;
            EXPECT_EQ(c.run.console, banner + progress_and_final(3)) << version << " " << style;
            EXPECT_EQ(c.text, styled(every_type_texts(), style)) << version << " " << style;
        }
    }
}

TEST(LaterTables, ReportNamesVersionCodePageAndEveryType)
{
    // Pairs with versions by index: 5 and 9 are reported as release 4, 10 and 11 as 5, and 12 as
    // 7.
    const char* const releases[] = {"4", "4", "5", "5", "7"};
    const int versions[] = {5, 9, 10, 11, 12};
    for (int i = 0; i < 5; ++i) {
        Conversion c = convert(every_type_table(versions[i]));
        EXPECT_EQ(c.report, std::string("STRUCTURE FOR T.DB (Paradox ") + releases[i] + ", code page 1252)\r\n\r\n"
                            "Name                 ALPHA        8\r\n"
                            "Short                SHORT        6\r\n"
                            "Long                 LONG        11\r\n"
                            "Auto                 AUTOINC     11\r\n"
                            "Date                 DATE        10\r\n"
                            "Flag                 LOGICAL      5\r\n"
                            "Time                 TIME        12\r\n"
                            "Stamp                TIMESTAMP   23\r\n"
                            "Money                BCD         34 (2)\r\n"
                            "Dollar               DOLLAR      17 (2)\r\n"
                            "Number               NUMERIC     17 (-1)\r\n"
                            "Raw                  BYTES        6\r\n"
                            "                     ============\r\n"
                            "          TOTAL......         160\r\n")
            << versions[i];
    }
    // A two-digit year takes two characters off a timestamp, so its width falls from 23 to 21.
    Conversion two_digit_years = convert(every_type_table(12), {"D2", "O2"});
    EXPECT_NE(two_digit_years.report.find("Stamp                TIMESTAMP   21\r\n"), std::string::npos);
    EXPECT_NE(two_digit_years.text.find("\t03/15/92 12:34:56.789\t"), std::string::npos);
}

struct ValueCase {
    int type;
    // For type 23 this is the number of decimal places; the stored value is 17 bytes in any case.
    int size;
    Bytes stored;
    const char* text;  // in the tab-delimited style
};

TEST(LaterTables, ValuesAtAndBeyondTheirLimits)
{
    // Integers have their top bit flipped: 00 00 02 88 becomes 0x80000288, which is -2147483648 +
    // 648 = -2147483000. Times may pass 24 hours or be negative. Day 0 is 12/31/0000, so a
    // timestamp of -1 falls on the day before, and 12.9 loses its fraction of a millisecond. One
    // too large for a date, 1e300, prints as a number. BCD digits are printed as stored, even A
    // and F: 01 AF with two places gives 1.AF. A negative zero loses its minus sign.
    const ValueCase cases[] = {
        {3, 2, Bytes{0x7F, 0xFB}, "-5"},
        {4, 4, Bytes{0x00, 0x00, 0x02, 0x88}, "-2147483000"},
        {4, 4, Bytes{0, 0, 0, 0}, "0"},
        {9, 1, Bytes{0x42}, "True"},
        {20, 4, later_long(86400000), "24:00:00"},
        {20, 4, later_long(1000 * 3600 * 150 + 1), "150:00:00.001"},
        {21, 8, number(-1), "12/30/0000 23:59:59.999"},
        {21, 8, number(1e300), "1e+300"},
        {21, 8, number(12.9), "12/31/0000 00:00:00.012"},
        {23, 0, bcd("42", 0, false), "42"},
        {23, 0, Bytes(17, 0), "0"},
        {23, 32, bcd("1", 32, false), "0.00000000000000000000000000000001"},
        {23, 32, bcd("12345678901234567890123456789012", 32, true), "-0.12345678901234567890123456789012"},
        {23, 0, bcd("99999999999999999999999999999999", 0, false), "99999999999999999999999999999999"},
        {23, 2, Bytes{0x82, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0xAF}, "1.AF"},
        {23, 2, bcd("0", 2, true), "0.00"},
        // Paradox writes a blank BCD as its places with the sign bit clear; with it set, zero digits are 0.
        {23, 6, record({Bytes{0x06}, Bytes(16, 0)}), "0.000000"},
        {23, 6, record({Bytes{0xC6}, Bytes(16, 0)}), "0.000000"},
        {23, 6, bcd("1", 6, true), "-0.000001"},
        {20, 4, later_long(100 * 3600000), "100:00:00"},
        {20, 4, later_long(-1), "-00:00:00.001"},
        {20, 4, later_long(-2145600000), "-596:00:00"},
        {24, 3, Bytes{0, 0, 0}, ""},
        {24, 3, Bytes{0, 0, 1}, "000001"},
    };
    for (const ValueCase& c : cases) {
        TableSpec layout;
        layout.later_version = 12;
        layout.fields = {{c.type, c.size, "V"}};
        layout.records = {c.stored};
        Conversion run = convert(layout, {"O2"});
        EXPECT_EQ(run.run.status, 0) << c.text;
        EXPECT_EQ(run.text, std::string(c.text) + "\r\n");
    }
}

TEST(LaterTables, WidestTextsInTheFixedWidthStyle)
{
    // A negative BCD of 32 places needs 35 characters; a TIME past its 12
    // widens its column for that record only.
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{20, 4, "T"}, {23, 32, "B"}, {24, 2, "Y"}, {23, 31, "C"}};
    std::string digits = "12345678901234567890123456789012";
    // The first TIME is -360000001 ms and takes 14 characters, so the rest of its line moves right
    // by two. The blank BYTES value fills its 4 characters with spaces.
    layout.records = {record({later_long(-(100 * 3600000 + 1)), bcd(digits, 32, true), Bytes{0, 0}, bcd(digits, 31, true)}),
                      record({later_long(5000), bcd("1", 32, false), Bytes{0, 1}, bcd("1", 31, false)})};
    Conversion c = convert(layout);
    EXPECT_EQ(c.run.status, 0);
    EXPECT_EQ(c.text, "-100:00:00.001-0." + digits + "    -1." + digits.substr(1) + "\r\n" +
                          "00:00:05     0." + std::string(31, '0') + "10001 0." + std::string(30, '0') + "1\r\n");
    // A BCD column holds 32 digits, a sign and a point, 34 in all; with 32 places, a 0 before the
    // point makes it 35. The total is 12 + 35 + 4 + 34 = 85.
    EXPECT_EQ(c.report, "STRUCTURE FOR T.DB (Paradox 7, code page 437)\r\n\r\n"
                        "T                    TIME        12\r\n"
                        "B                    BCD         35 (32)\r\n"
                        "Y                    BYTES        4\r\n"
                        "C                    BCD         34 (31)\r\n"
                        "                     ============\r\n"
                        "          TOTAL......          85\r\n");
}

TEST(LaterTables, BlockSizeAndFieldCountAtTheirLimits)
{
    TableSpec big_blocks = every_type_table(12);
    // A block size of 32 is accepted here, while the 3.x header check refuses it.
    big_blocks.block_size_byte = 32;
    Conversion c = convert(big_blocks, {"O2"});
    EXPECT_EQ(c.run.status, 0);
    EXPECT_EQ(c.text, styled(every_type_texts(), 2));

    // 256 is the first count that needs a second byte. Its record of 512 bytes still fits a 1 KB
    // block, so the field count alone causes the refusal.
    for (int count : {255, 256}) {
        TableSpec many;
        many.later_version = 12;
        Bytes values;
        for (int f = 0; f < count; ++f) {
            many.fields.push_back({3, 2, "F" + std::to_string(f)});
            Bytes v = later_short(static_cast<int16_t>(f));
            values.insert(values.end(), v.begin(), v.end());
        }
        many.records = {values};
        many.block_size_byte = 1;
        TempDir dir;
        write_table(dir / "T.DB", many);
        RunResult run = run_program(dir.path, {"T", "OUT.TXT", "O2"});
        if (count == 255) {
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(read_file(dir / "OUT.TXT").substr(0, 6), "0\t1\t2\t");
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.console, banner + std::string("Invalid table header in T.DB\n"));
            EXPECT_FALSE(file_exists(dir / "OUT.STR"));
        }
    }
}

TEST(LaterTables, KeyedTablesAndLongHeaders)
{
    TableSpec keyed = every_type_table(12);
    keyed.file_type = 0;
    EXPECT_EQ(convert(keyed, {"O2"}).text, styled(every_type_texts(), 2));

    for (int version : {9, 12}) {
        TableSpec many;
        many.later_version = version;
        for (int f = 0; f < 200; ++f)
            many.fields.push_back({4, 4, "Long field name " + std::to_string(f)});
        Bytes values;
        for (int f = 0; f < 200; ++f) {
            Bytes v = later_long(f - 100);
            values.insert(values.end(), v.begin(), v.end());
        }
        many.records = {values, values};
        many.block_size_byte = 4;
        // One 4 KB block has room for both 800-byte records, so a file above 2048 + 4096 bytes
        // means a header longer than 2048.
        ASSERT_GT(build_table(many).size(), 2048u + 4096u);
        Conversion c = convert(many, {"O2"});
        std::string line;
        for (int f = 0; f < 200; ++f)
            line.append(f ? "\t" : "").append(std::to_string(f - 100));
        EXPECT_EQ(c.run.status, 0) << version;
        EXPECT_EQ(c.text, line + "\r\n" + line + "\r\n") << version;
        EXPECT_NE(c.report.find("Long field name 199  LONG        11\r\n"), std::string::npos) << version;
    }
}

TEST(LaterTables, CutShortKeepsItsCompleteRecords)
{
    TableSpec layout = every_type_table(12);
    // Repeats the first three records in turn up to 43, which must equal the sum of the block
    // counts below.
    for (int i = 0; i < 40; ++i)
        layout.records.push_back(layout.records[static_cast<size_t>(i % 3)]);
    layout.block_records = {14, 14, 14, 1};
    Bytes table = build_table(layout);
    // Records of 71 bytes; the second block begins at 2048 + 1024.
    size_t cut = 2048 + 1024 + 6 + 5 * 71 + 30;
    // Block 1 holds 14 records and the cut leaves 5 whole ones in block 2, with 30 bytes of a
    // sixth, so 19 are kept.
    Conversion c = convert_bytes(Bytes(table.begin(), table.begin() + static_cast<long>(cut)), {"O2"});
    EXPECT_EQ(c.run.status, 1);
    EXPECT_EQ(c.run.console, banner + std::string("\rRECORDS CONVERTED: 1\nTable T.DB ends after 19 of 43 records.\n"));
    std::string all = convert(layout, {"O2"}).text;
    size_t end = 0;
    for (int line = 0; line < 19; ++line)
        end = all.find('\n', end) + 1;
    EXPECT_EQ(c.text, all.substr(0, end));
}

TEST(LaterTables, ThreeXTablesKeepTheirOwnIntegers)
{
    // 7F FB is -32,764 in a 3.x table and -5 in a later one; code 4 is no type in 3.x.
    TableSpec layout;
    // With later_version left unset, the table is built as 3.x.
    layout.fields = {{3, 2, "S"}};
    layout.records = {Bytes{0x7F, 0xFB}};
    EXPECT_EQ(convert(layout, {"O2"}).text, "-32764\r\n");
    layout.fields = {{4, 4, "L"}};
    layout.records = {later_long(5)};
    // An unknown type has a message of its own, not the one for an invalid header.
    EXPECT_EQ(convert(layout, {"O2"}).run.console, banner + std::string("UNDEFINED FIELD TYPE 4\n"));
}

}  // namespace
