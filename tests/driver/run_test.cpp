/*
 * Runs the converter in a fresh temporary directory and compares its exit status, console text,
 * text file and structure report with exact expected strings. The command line tests share one
 * small table and build the expected report from a fixed head and field_lines, so a change to the
 * report's layout is made in one place. The table name tests use one-field tables instead, whose
 * stored number turns up in the text file and so tells which of several files was opened.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "support/conversion.h"

namespace {

// Compared character for character with the console, after the banner, so a change to the
// program's help has to be repeated here, spaces included.
const std::string usage =
    "\n"
    "usage: DBSCRIBE PDOXTABLE.DB TEXTFILE [Pn[,n,n,n...]] [On] [Dn]\n\n"
    "where:\n"
    "PDOXTABLE.DB = name of Paradox table to process\n"
    "TEXTFILE = name of converted output file\n"
    "Pn,n,n = optional # decimal places (0-7) to show in NUMERIC fields\n"
    "On = optional output format (1=comma/quote delimited, 2=tab delimited,\n"
    "                             3=WordPerfect5.1, 4=comma delimited)\n"
    "Dn = optional date format (2=mm/dd/yy, 4=mm/dd/yyyy)\n"
    "\nSee the program documentation for details on these options.\n";

// The two type 6 fields appear in the report as NUMERIC and take the P values, first and second;
// the type 2 field appears as DATE and takes the D width. Two numeric fields are needed to tell a
// list such as P2,3 from a single P2.
TableSpec numeric_and_date_table()
{
    TableSpec layout;
    layout.fields = {{6, 8, "Amount"}, {6, 8, "Rate"}, {2, 4, "When"}};
    layout.records = {record({number(1.5), number(2.25), date_value(727272)})};
    return layout;
}

const char* const numeric_and_date_report_head =
    "STRUCTURE FOR T.DB\r\n\r\n";

const int numeric_width = 17;

// Builds the report after its head. The total adds up the field widths: 2 * 17 + 10 = 44 with the
// four-digit year, 42 with the two-digit one.
std::string field_lines(const char* amount, const char* rate, int date_width)
{
    // The width is right-aligned, so the 8 has one more space before it than the 10.
    std::string when = date_width == 8 ? "When                 DATE       8\r\n" : "When                 DATE      10\r\n";
    return std::string("Amount               NUMERIC   17 (") + amount + ")\r\n" + "Rate                 NUMERIC   17 (" + rate +
           ")\r\n" + when + "                     ============\r\n" + "          TOTAL......          " +
           std::to_string(2 * numeric_width + date_width) + "\r\n";
}

TEST(CommandLine, FewerThanTwoArgumentsShowUsage)
{
    for (std::vector<std::string> args : {std::vector<std::string>{}, std::vector<std::string>{"T"}}) {
        TempDir dir;
        RunResult run = run_program(dir.path, args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.console, banner + usage);
        EXPECT_EQ(run.errors, "");
        // The run stops before it creates any output file.
        EXPECT_TRUE(std::filesystem::is_empty(dir.path));
    }
}

TEST(CommandLine, MissingTableNamesTheDerivedPath)
{
    TempDir dir;
    // The extension typed is replaced, not kept: NOPE.X is looked for, and reported, as NOPE.DB.
    RunResult run = run_program(dir.path, {"NOPE.X", "OUT.TXT"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, banner + std::string("Open error on NOPE.DB\n"));
    EXPECT_FALSE(file_exists(dir / "OUT.TXT"));
}

TEST(CommandLine, TextFileThatCannotBeCreatedIsNamedAsTyped)
{
    TempDir dir;
    write_table(dir / "T.DB", numeric_and_date_table());
    // X is no valid option, yet the console has no message about it: the text file is opened
    // before the options are read, and that failure ends the run.
    RunResult run = run_program(dir.path, {"T", "no/such/dir/OUT.TXT", "X"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, banner + std::string("Open error on no/such/dir/OUT.TXT\n"));
}

TEST(CommandLine, AnyTableExtensionOpensTheSameTable)
{
    for (const char* name : {"T", "T.TXT", "T.", "T.DB"}) {
        TempDir dir;
        write_table(dir / "T.DB", numeric_and_date_table());
        RunResult run = run_program(dir.path, {name, "OUT.TXT"});
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_EQ(run.console, banner + progress_and_final(1)) << name;
    }
}

TEST(CommandLine, UnrecognisedOptionsAreReportedInOrderAndSkipped)
{
    // The valid p2 stands between invalid ones to show that a bad option does not stop the later
    // ones from being read. The empty argument is reported too, which leaves two spaces in its
    // message.
    Conversion c = convert(numeric_and_date_table(), {"X1", "", "p2", "#", "2"});
    EXPECT_EQ(c.run.status, 0);
    EXPECT_EQ(c.run.console, banner + std::string("Invalid parameter X1 ignored.\n"
                                                  "Invalid parameter  ignored.\n"
                                                  "Invalid parameter # ignored.\n"
                                                  "Invalid parameter 2 ignored.\n") +
                                 progress_and_final(1));
    EXPECT_EQ(c.report, numeric_and_date_report_head + field_lines("2", "2", 10));
}

struct OptionCase {
    std::vector<std::string> options;
    const char* amount;
    const char* rate;
    int date_width;
};

TEST(CommandLine, OptionsShowInTheReport)
{
    // Without options both decimal places show as -1 and the date is 10 wide. A later P replaces
    // the whole earlier list, P70000 wraps to 70000 - 65536 = 4464, and of the D values here D2
    // alone narrows the date to 8: D3 and a bare D still give 10.
    const OptionCase cases[] = {
        {{}, "-1", "-1", 10},
        {{"P2,3"}, "2", "3", 10},
        {{"p2,3"}, "2", "3", 10},
        {{"P"}, "0", "0", 10},
        {{"P2,"}, "2", "0", 10},
        {{"P,3"}, "0", "3", 10},
        {{"P5", "P-1"}, "-1", "-1", 10},
        {{"P70000"}, "4464", "4464", 10},
        {{"D2"}, "-1", "-1", 8},
        {{"d2"}, "-1", "-1", 8},
        {{"D2", "D4"}, "-1", "-1", 10},
        {{"D3"}, "-1", "-1", 10},
        {{"D"}, "-1", "-1", 10},
    };
    for (const OptionCase& c : cases) {
        Conversion run = convert(numeric_and_date_table(), c.options);
        EXPECT_EQ(run.run.status, 0);
        EXPECT_EQ(run.report, numeric_and_date_report_head + field_lines(c.amount, c.rate, c.date_width))
            << ::testing::PrintToString(c.options);
    }
}

TEST(CommandLine, ValueSplitFromItsLetterIsTwoOptions)
{
    // D alone is a valid option without a number, so the 2 after it is taken as an option of its
    // own and refused; the date stays 10 wide.
    Conversion c = convert(numeric_and_date_table(), {"D", "2"});
    EXPECT_EQ(c.run.console, banner + std::string("Invalid parameter 2 ignored.\n") + progress_and_final(1));
    EXPECT_EQ(c.report, numeric_and_date_report_head + field_lines("-1", "-1", 10));
}

TEST(CommandLine, TableWithoutRecordsWritesReportAndEmptyText)
{
    TableSpec layout = numeric_and_date_table();
    layout.records.clear();
    Conversion c = convert(layout);
    EXPECT_EQ(c.run.status, 0);
    // With no record converted the final count is the whole console text after the banner.
    EXPECT_EQ(c.run.console, banner + std::string("\rRECORDS CONVERTED: 0\n"));
    EXPECT_EQ(c.text, "");
    EXPECT_EQ(c.report, numeric_and_date_report_head + field_lines("-1", "-1", 10));
}

TEST(CommandLine, ExistingTextFileIsEmptiedEvenWhenTheRunFails)
{
    TempDir dir;
    // A hundred zero bytes do not make a valid table, so the run fails after the text file was
    // opened. Its ten old bytes are gone by then.
    write_file(dir / "T.DB", Bytes(100, 0));
    write_file(dir / "OUT.TXT", Bytes(10, 'x'));
    RunResult run = run_program(dir.path, {"T", "OUT.TXT"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(read_file(dir / "OUT.TXT"), "");
}

}  // namespace

namespace {

// A one-field table whose single record shows which file was opened.
Bytes marked_table(int16_t mark)
{
    TableSpec layout;
    layout.fields = {{3, 2, "Mark"}};
    layout.records = {short_value(mark)};
    return build_table(layout);
}

// The derived name keeps the case of the argument and gets an upper-case .DB, whatever the file on
// disk is called.
struct CaseCase {
    const char* argument;
    const char* derived;
};

TEST(TableNames, CaseIsIgnoredAsOnDos)
{
    const CaseCase cases[] = {{"CUST", "CUST.DB"}, {"CUST.X", "CUST.DB"}, {"Cust", "Cust.DB"}, {"cust.db", "cust.DB"},
                              {"AZ", "AZ.DB"}, {"az", "az.DB"}};
    for (const CaseCase& c : cases) {
        // A new directory for each case leaves one candidate file, so the 7 in the output proves
        // that the name was matched without regard to case.
        TempDir dir;
        // Every letter from a to z folds, the last one too.
        write_file(dir / (c.argument[0] == 'A' || c.argument[0] == 'a' ? "aZ.db" : "cust.db"), marked_table(7));
        // With O2, tab delimited, the single field comes out bare, as the number and a line end.
        RunResult run = run_program(dir.path, {c.argument, "OUT.TXT", "O2"});
        EXPECT_EQ(run.status, 0) << c.argument;
        EXPECT_EQ(read_file(dir / "OUT.TXT"), "7\r\n") << c.argument;
        // The report names the table by the derived path, not by the name found on disk: for the
        // argument CUST.X it says CUST.DB although the file is cust.db.
        std::string heading = std::string("STRUCTURE FOR ") + c.derived + "\r\n";
        EXPECT_EQ(read_file(dir / "OUT.STR").substr(0, heading.size()), heading)
            << c.argument;
    }
}

TEST(TableNames, FirstMatchInByteOrderAndExactNamesFirst)
{
    if (running_on_windows())
        GTEST_SKIP() << "names that differ only in case are one name on Windows";
    TempDir dir;
    // Each file holds another mark, so the output tells which one was chosen. For the argument
    // CUST no file is named exactly CUST.DB, and upper-case letters come before lower-case ones in
    // byte order.
    write_file(dir / "cust.DB", marked_table(2));
    write_file(dir / "Cust.db", marked_table(1));
    write_file(dir / "CUST.dB", marked_table(3));
    RunResult run = run_program(dir.path, {"cust", "OUT.TXT", "O2"});
    EXPECT_EQ(read_file(dir / "OUT.TXT"), "2\r\n");  // cust.DB is the derived name itself
    run = run_program(dir.path, {"CUST", "OUT.TXT", "O2"});
    EXPECT_EQ(read_file(dir / "OUT.TXT"), "3\r\n");  // CUST.dB < Cust.db < cust.DB
}

TEST(TableNames, ANameThatOnlyBeginsLikeTheTableIsNotIt)
{
    TempDir dir;
    // One name is longer than CUST.DB and the other shorter, so a comparison that stopped at the
    // end of either name would wrongly open one of them.
    write_file(dir / "cust.dbx", marked_table(5));
    write_file(dir / "cus.db", marked_table(6));
    RunResult run = run_program(dir.path, {"CUST", "OUT.TXT"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, banner + std::string("Open error on CUST.DB\n"));
    EXPECT_FALSE(file_exists(dir / "OUT.TXT"));
}

TEST(TableNames, DirectoriesAndMissingTablesKeepTheDerivedPath)
{
    TempDir dir;
    mkdir((dir / "sub").c_str(), 0755);
    write_file(dir / "sub/cust.db", marked_table(4));
    RunResult run = run_program(dir.path, {"sub/CUST", "OUT.TXT", "O2"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir / "OUT.TXT"), "4\r\n");
    // The 27 characters are the whole first line: 14 of the heading, 11 of sub/CUST.DB and 2 of
    // the line end.
    EXPECT_EQ(read_file(dir / "OUT.STR").substr(0, 27), "STRUCTURE FOR sub/CUST.DB\r\n");

    run = run_program(dir.path, {"NOPE", "OUT.TXT"});
    EXPECT_EQ(run.console, banner + std::string("Open error on NOPE.DB\n"));
    // Case is ignored in the file name but not in the directory before it, so SUB does not find
    // sub. On Windows the file system itself would match it.
    if (!running_on_windows()) {
        run = run_program(dir.path, {"SUB/CUST", "OUT.TXT"});
        EXPECT_EQ(run.console, banner + std::string("Open error on SUB/CUST.DB\n"));
    }
}

}  // namespace
