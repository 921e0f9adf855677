/*
 * Checks the structure report OUT.STR that a conversion writes along with its text file OUT.TXT.
 * Tests that choose their own table path, or need something in the directory beforehand, build a
 * TempDir and call run_program; the others hand a layout to convert. Reports are compared whole,
 * padding and CR LF included, so a change to one column breaks several tests.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/conversion.h"

namespace {

// Ends seven spaces into the twelve-character column of the total, so a test appends the total
// padded to five characters, as in "  279".
const char* const rule_and_total_head = "                     ============\r\n          TOTAL......       ";

// The total adds printed widths, not stored sizes: 17 + 30 + 10 + 17 + 6 + 12 = 92, although the
// NUMERIC field stores 8 bytes. The last name has 22 characters and is cut to 20.
TEST(StructureReport, ListsEveryFieldWithTypeAndWidth)
{
    if (running_on_windows())
        GTEST_SKIP() << "the report's example path is a real drive and directory on Windows";
    TempDir dir;
    TableSpec layout;
    layout.fields = {{6, 8, "Customer No"}, {1, 30, "Name"}, {2, 4, "Since"},
                   {5, 8, "Balance"},     {3, 2, "Visits"}, {1, 12, "A very long field name"}};
    write_table(dir / "C:\\DATA\\CUST.DB", layout);
    RunResult run = run_program(dir.path, {"C:\\DATA\\CUST", "OUT.TXT"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir / "OUT.STR"),
              "STRUCTURE FOR C:\\DATA\\CUST.DB\r\n"
              "\r\n"
              "Customer No          NUMERIC   17 (-1)\r\n"
              "Name                 ALPHA     30\r\n"
              "Since                DATE      10\r\n"
              "Balance              DOLLAR    17 (2)\r\n"
              "Visits               SHORT      6\r\n"
              "A very long field na ALPHA     12\r\n"
              "                     ============\r\n"
              "          TOTAL......          92\r\n");
}

// The record size of 10 leaves no trace: the total is a sum over the fields, here 0.
TEST(StructureReport, TableWithoutFieldsHasOnlyHeadingRuleAndTotal)
{
    TableSpec layout;
    layout.record_size = 10;
    Conversion c = convert(layout);
    EXPECT_EQ(c.run.status, 0);
    EXPECT_EQ(c.report, std::string("STRUCTURE FOR T.DB\r\n\r\n") + rule_and_total_head + "    0\r\n");
}

// Codes without a type of their own show the stored size as their width and count towards the
// total: 255 + 3 + 5 + 4 + 9 + 2 + 1 + 0 = 279.
TEST(StructureReport, NamesTypeCodesAndWidthsAtTheirLimits)
{
    TableSpec layout;
    layout.fields = {{1, 255, "Exactly twenty chars"}, {1, 3, ""},       {7, 5, "Seven"},  {0, 4, "Zero"},
                   {4, 9, "Four"},                   {-1, 2, "Minus"}, {8, 1, "Eight"},  {100, 0, "Hundred"}};
    Conversion c = convert(layout, {"D2"});
    EXPECT_EQ(c.report, "STRUCTURE FOR T.DB\r\n\r\n"
                        "Exactly twenty chars ALPHA     255\r\n"
                        "                     ALPHA      3\r\n"
                        "Seven                (null)    5\r\n"
                        "Zero                 ERROR1    4\r\n"
                        "Four                 ERROR2    9\r\n"
                        "Minus                (null)    2\r\n"
                        "Eight                (null)    1\r\n"
                        "Hundred              (null)    0\r\n" +
                            std::string(rule_and_total_head) + "  279\r\n");
}

TEST(StructureReport, LineFeedsInNamesAndInThePathBecomeCrLf)
{
    if (running_on_windows())
        GTEST_SKIP() << "a line feed cannot be part of a file name on Windows";
    TempDir dir;
    TableSpec layout;
    // A line feed counts as one character when a name is cut or padded to 20, and becomes CR LF
    // after that. In the second name it is the twentieth character and survives; in the third it
    // is the twenty-first and is lost.
    layout.fields = {{3, 2, "two\nlines"}, {3, 2, "nineteen characters\ncut"}, {3, 2, "twenty characters ab\n"}};
    write_table(dir / "A\nB.DB", layout);
    RunResult run = run_program(dir.path, {"A\nB", "OUT.TXT"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir / "OUT.STR"), std::string("STRUCTURE FOR A\r\nB.DB\r\n\r\n"
                                                      "two\r\nlines            SHORT      6\r\n"
                                                      "nineteen characters\r\n SHORT      6\r\n"
                                                      "twenty characters ab SHORT      6\r\n") +
                                              rule_and_total_head + "   18\r\n");
}

TEST(StructureReport, ExistingReportIsReplaced)
{
    TempDir dir;
    TableSpec layout;
    layout.fields = {{3, 2, "N"}};
    write_table(dir / "T.DB", layout);
    // Far longer than the new report, so bytes left over from the old one would show.
    write_file(dir / "OUT.STR", Bytes(5000, 'x'));
    RunResult run = run_program(dir.path, {"T", "OUT.TXT"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir / "OUT.STR"), std::string("STRUCTURE FOR T.DB\r\n\r\n"
                                                      "N                    SHORT      6\r\n") +
                                              rule_and_total_head + "    6\r\n");
}

TEST(StructureReport, ReportThatCannotBeCreatedEndsTheRun)
{
    TempDir dir;
    TableSpec layout;
    layout.fields = {{3, 2, "N"}};
    layout.records = {short_value(1)};
    write_table(dir / "T.DB", layout);
    // A directory of that name makes the open fail even for root, whom file permissions would not
    // stop.
    mkdir((dir / "OUT.STR").c_str(), 0755);
    RunResult run = run_program(dir.path, {"T", "OUT.TXT"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, banner + std::string("Open error on OUT.STR\n"));
    // read_file gives an empty string for a missing file too, so this holds whether or not OUT.TXT
    // was created. The table has a record, so a conversion that went on would leave text here.
    EXPECT_EQ(read_file(dir / "OUT.TXT"), "");
}

}  // namespace
