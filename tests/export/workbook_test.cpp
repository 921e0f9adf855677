// -f xlsx: workbooks read back by openpyxl, each value as its type, and
// what a workbook does at its limits and with tables that fail.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <thread>

#include "export/commands.h"
#include "export/every_type.h"
#include "support/conversion.h"
#include "support/run_program.h"

namespace {

// A build without libxlsxwriter says so; the native one must have it where
// DBSCRIBE_REQUIRE_XLSX is set, as the cross builds may not.
bool skipped_without_xlsx()
{
    TempDir dir;
    write_table(dir / "T.DB", mixed_table(1));
    RunResult run = run_export(dir.path, {"-f", "xlsx", "-o", "t.xlsx", "T"});
    if (run.status != 2)
        return false;
    EXPECT_EQ(run.errors, "dbscribe-export: -f xlsx: built without xlsx support\n");
    EXPECT_FALSE(file_exists(dir / "t.xlsx"));
    if (!running_on_windows() && !running_under_node() && std::getenv("DBSCRIBE_REQUIRE_XLSX"))
        ADD_FAILURE() << "this build has no xlsx";
    return true;
}

// The workbook's sheets as openpyxl reads them, a line a row: each value as
// JSON, dates and times in ISO 8601, texts with Excel's _xHHHH_ escapes undone.
std::string sheets(const TempDir& dir, const std::string& workbook)
{
    int status = 0;
    std::string read = command_output(
        "/usr/bin/python3 -c 'import datetime, json, re, sys, openpyxl\n"
        "book = openpyxl.load_workbook(sys.argv[1])\n"
        "def value(cell):\n"
        "    v = cell.value\n"
        "    if isinstance(v, datetime.datetime):\n"
        "        text = v.strftime(\"%Y-%m-%d\") if cell.number_format == \"yyyy-mm-dd\" else v.strftime(\"%Y-%m-%d %H:%M:%S\")\n"
        "        return text + (\".%03d\" % (v.microsecond // 1000) if v.microsecond else \"\")\n"
        "    if isinstance(v, datetime.time):\n"
        "        return v.strftime(\"%H:%M:%S\") + (\".%03d\" % (v.microsecond // 1000) if v.microsecond else \"\")\n"
        "    if isinstance(v, str):\n"
        "        return re.sub(\"_x([0-9A-F]{4})_\", lambda m: chr(int(m.group(1), 16)), v)\n"
        "    return v\n"
        "for sheet in book.worksheets:\n"
        "    print(\"sheet\", sheet.title, sheet.freeze_panes, sheet.auto_filter.ref, sheet[\"A1\"].font.b)\n"
        "    for row in sheet.iter_rows():\n"
        "        print(json.dumps([value(c) for c in row], ensure_ascii=False))' " +
            dir / workbook + " 2>&1",
        status);
    EXPECT_EQ(status, 0) << read;
    return read;
}

TEST(ExportWorkbook, EveryTypeAsItsValue)
{
    if (skipped_without_xlsx())
        GTEST_SKIP() << "this build has no xlsx";
    EveryType t = every_type();
    TempDir dir;
    write_table(dir / "T.DB", t.layout);
    write_file(dir / "T.MB", t.memo.bytes);
    RunResult run = run_export(dir.path, {"-f", "xlsx", "-o", "t.xlsx", "T"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(sheets(dir, "t.xlsx"),
              "sheet T A2 A1:N4 True\n"
              "[\"Name\", \"Short\", \"Long\", \"Auto\", \"Date\", \"Flag\", \"Time\", \"Stamp\", \"Money\", \"Dollar\", "
              "\"Number\", \"Raw\", \"Notes\", \"Data\"]\n"
              "[\"Oak\", -5, -2147483647, 2147483647, \"1992-03-15\", true, \"00:00:00\", \"1992-03-15 12:34:56.789\", "
              "123.45, -12.5, 2.5, \"binary, 3 bytes\", \"shrt\", \"binary, 2 bytes\"]\n"
              "[null, null, null, null, null, null, null, null, null, null, null, null, null, null]\n"
              "[\"Pine\", 32767, -1, 1, \"2000-01-01\", false, \"23:59:59.999\", \"2000-01-01 00:00:00\", -0.05, 0, "
              "-1e+20, \"binary, 3 bytes\", \"He said \\\"hi\\\", then\\r\\nleft\\twith a \\\\ and more text\", "
              "\"binary, 20 bytes\"]\n");
    // A protected table's sheet is the plain table's.
    TableSpec secret = t.layout;
    secret.encryption = 0x5A17C0DE;
    write_table(dir / "S.DB", secret);
    write_file(dir / "S.MB", enciphered_memo(t.memo.bytes, 0x5A17C0DE));
    RunResult protected_run = run_export(dir.path, {"-f", "xlsx", "-o", "s.xlsx", "S"});
    EXPECT_EQ(protected_run.status, 0) << protected_run.errors;
    std::string plain = sheets(dir, "t.xlsx");
    EXPECT_EQ(sheets(dir, "s.xlsx"), "sheet S" + plain.substr(7));
    int status = 0;
    std::string formats = command_output(
        "/usr/bin/python3 -c 'import sys, openpyxl\n"
        "sheet = openpyxl.load_workbook(sys.argv[1]).active\n"
        "print([c.number_format for c in sheet[2]])' " + dir / "t.xlsx",
        status);
    EXPECT_EQ(formats, "['General', 'General', 'General', 'General', 'yyyy-mm-dd', 'General', 'hh:mm:ss', "
                       "'yyyy-mm-dd hh:mm:ss', 'General', '#,##0.00', 'General', 'General', 'General', 'General']\n");
}

// Texts of bytes above 0x7F, control characters and Excel's own escape
// pattern are the texts jsonl has; a U+0000 is left out with a notice; a
// two-byte code page's memo text is whole.
TEST(ExportWorkbook, TextsAsTheyAreInEveryCodePage)
{
    if (skipped_without_xlsx())
        GTEST_SKIP() << "this build has no xlsx";
    EveryType t;
    t.layout.later_version = 12;
    t.layout.code_page = 1252;
    t.layout.fields = {{1, 16, "Text"}, {12, 11, "Notes"}};
    Bytes nul = {'x', 0, 'y', '_', 'x', '0', '0', 'e', '9', '_'};
    t.layout.records = {record({alpha("caf\xe9 \x80 \xff", 16), memo_field(11, nul, t.memo.add_single(nul))}),
                        record({alpha("a\x01" "b\x1f\"'<&>", 16), blank(11)}),
                        record({alpha("_x0041_ _x00421", 16), blank(11)})};
    TempDir dir;
    write_table(dir / "T.DB", t.layout);
    write_file(dir / "T.MB", t.memo.bytes);
    std::string utf8;
    EveryType memo = two_byte_memo_table(utf8);
    write_table(dir / "M.DB", memo.layout);
    write_file(dir / "M.MB", memo.memo.bytes);
    RunResult run = run_export(dir.path, {"-f", "xlsx", "-o", "t.xlsx", "T", "M"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "dbscribe-export: T.DB: 1 characters U+0000, which Excel's cells cannot hold, were left out\n");
    std::string read = sheets(dir, "t.xlsx");
    std::string memo_sheet = "sheet M A2 A1:A2 True\n[\"Notes\"]\n[\"" + utf8 + "\"]\n";
    ASSERT_GT(read.size(), memo_sheet.size());
    EXPECT_EQ(read.substr(0, read.size() - memo_sheet.size()),
              "sheet T A2 A1:B4 True\n[\"Text\", \"Notes\"]\n[\"caf\u00e9 \u20ac \u00ff\", \"xy_x00e9_\"]\n"
              "[\"a\\u0001b\\u001f\\\"'<&>\", null]\n[\"_x0041_ _x00421\", null]\n");
    EXPECT_TRUE(read.substr(read.size() - memo_sheet.size()) == memo_sheet) << "the two-byte memo's sheet differs";
}

// With --blobs a binary value's cell links to its file, from where the workbook is.
TEST(ExportWorkbook, BinaryValuesLinkToTheirFiles)
{
    if (skipped_without_xlsx())
        GTEST_SKIP() << "this build has no xlsx";
    EveryType t = every_type();
    TempDir dir;
    write_table(dir / "T.DB", t.layout);
    write_file(dir / "T.MB", t.memo.bytes);
    RunResult run = run_export(dir.path, {"-f", "xlsx", "-d", "out", "--blobs", "files", "T"});
    EXPECT_EQ(run.status, 0) << run.errors;
    int status = 0;
    std::string links = command_output(
        "/usr/bin/python3 -c 'import sys, openpyxl\n"
        "sheet = openpyxl.load_workbook(sys.argv[1]).active\n"
        "for row in (2, 4):\n"
        "    for column in (\"L\", \"N\"):\n"
        "        print(sheet[column + str(row)].hyperlink.target)' " + dir / "out/T.xlsx",
        status);
    EXPECT_EQ(links, "..\\files\\T-12-1.bin\n..\\files\\T-14-1.bin\n..\\files\\T-12-3.bin\n..\\files\\T-14-3.bin\n");
    EXPECT_EQ(read_file(dir / "files/T-14-3.bin"), std::string(reinterpret_cast<const char*>(counting_bytes(20, 1).data()), 20));
}

TEST(ExportWorkbook, ValuesAtExcelsLimits)
{
    if (skipped_without_xlsx())
        GTEST_SKIP() << "this build has no xlsx";
    TempDir dir;
    TableSpec t;
    t.later_version = 12;
    t.code_page = 1252;
    t.fields = {{1, 8, "Code"}, {2, 4, "Day"}, {23, 2, "Amount"}, {12, 11, "Notes"}, {6, 8, "Score"}};
    MemoFile memo;
    Bytes long_text = text_bytes(std::string(40000, 'x'));
    uint32_t at = memo.add_single(long_text);
    t.records = {record({alpha("00123", 8), later_long(693595), bcd("1234567890123", 2, false), blank(11),
                         number(std::numeric_limits<double>::infinity())}),
                 record({alpha("1e5", 8), later_long(693596), bcd("1234567890123456", 2, true),
                         memo_field(11, long_text, at), number(std::numeric_limits<double>::quiet_NaN())})};
    write_table(dir / "T.DB", t);
    write_file(dir / "T.MB", memo.bytes);
    RunResult run = run_export(dir.path, {"-f", "xlsx", "-o", "t.xlsx", "T"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors,
              "dbscribe-export: T.DB: 1 numbers that are not a number were left as empty cells\n"
              "dbscribe-export: T.DB: 1 texts longer than Excel's 32,767 characters were cut there; -f jsonl or --sqlite "
              "keeps them whole\n"
              "dbscribe-export: T.DB: 1 BCD values of more than 15 digits, which Excel's numbers cannot hold, were "
              "written as their text\n");
    // 1899-12-31 is before Excel's first day, and stays a text; a text of digits stays a text.
    std::string read = sheets(dir, "t.xlsx");
    EXPECT_TRUE(read == "sheet T A2 A1:E3 True\n"
                        "[\"Code\", \"Day\", \"Amount\", \"Notes\", \"Score\"]\n"
                        "[\"00123\", \"1899-12-31\", 12345678901.23, null, \"Infinity\"]\n"
                        "[\"1e5\", \"1900-01-01\", \"-12345678901234.56\", \"" + std::string(32767, 'x') +
                            "\", null]\n")
        << read.substr(0, 300) << " ... " << read.size() << " bytes";
}

TEST(ExportWorkbook, SeveralTablesAreSheetsOfOneWorkbook)
{
    if (skipped_without_xlsx())
        GTEST_SKIP() << "this build has no xlsx";
    TempDir dir;
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    write_table(dir / "a/T.DB", mixed_table(2));
    write_table(dir / "b/t.db", mixed_table(1));
    write_table(dir / "a/Quarterly [Sales] figures of 2026 east.DB", mixed_table(1));
    RunResult run = run_export(dir.path, {"-f", "xlsx", "-o", "book.xlsx", "a/T.DB", "b/t.db",
                                          "a/Quarterly [Sales] figures of 2026 east.DB"});
    EXPECT_EQ(run.status, 0) << run.errors;
    std::string read = sheets(dir, "book.xlsx");
    EXPECT_NE(read.find("sheet T A2 A1:C3 True\n"), std::string::npos) << read;
    EXPECT_NE(read.find("sheet t_2 A2 A1:C2 True\n"), std::string::npos) << read;
    EXPECT_NE(read.find("sheet Quarterly Sales figures of 2026 A2 A1:C2 True\n"), std::string::npos) << read;
    // A damaged table leaves no workbook, as it leaves no file of its own.
    write_table(dir / "a/BROKEN.DB", looping_table());
    RunResult damaged = run_export(dir.path, {"-f", "xlsx", "-o", "two.xlsx", "a/T.DB", "a/BROKEN.DB"});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.errors.find("two.xlsx: not written, as a table of it failed\n"), std::string::npos)
        << damaged.errors;
    EXPECT_FALSE(file_exists(dir / "two.xlsx"));
    RunResult salvaged = run_export(dir.path, {"-f", "xlsx", "--salvage", "-d", "out", "a/BROKEN.DB"});
    EXPECT_EQ(salvaged.status, 1) << salvaged.errors;
    EXPECT_NE(sheets(dir, "out/BROKEN.xlsx").find("sheet BROKEN A2 A1:C61 True\n"), std::string::npos);
    EXPECT_EQ(run_export(dir.path, {"-f", "xlsx", "a/T.DB"}).status, 2);
}

TEST(ExportWorkbook, PastTheRowLimitATableGoesOnInAnotherSheet)
{
    // The row limit of the tests is set through the environment, which WebAssembly's programs do not see.
    if (running_under_node() || skipped_without_xlsx())
        GTEST_SKIP() << "no test row limit here";
    TempDir dir;
    write_table(dir / "T.DB", mixed_table(5));
    setenv("DBSCRIBE_TEST_SHEET_ROWS", "2", 1);
    RunResult run = run_export(dir.path, {"-f", "xlsx", "-o", "t.xlsx", "T"});
    unsetenv("DBSCRIBE_TEST_SHEET_ROWS");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "dbscribe-export: T.DB: past Excel's 1,048,576 rows the table goes on in 2 more sheets\n");
    std::string read = sheets(dir, "t.xlsx");
    EXPECT_NE(read.find("sheet T A2 A1:C3 True\n"), std::string::npos) << read;
    EXPECT_NE(read.find("sheet T (2) A2 A1:C3 True\n"), std::string::npos) << read;
    EXPECT_NE(read.find("sheet T (3) A2 A1:C2 True\n"), std::string::npos) << read;
}

// A signal leaves no part of a workbook, of one table or of several.
TEST(ExportWorkbook, AnInterruptedRunLeavesNoWorkbook)
{
    if (running_on_windows() || running_under_node() || skipped_without_xlsx())
        GTEST_SKIP() << "signals are sent the POSIX way";
    TempDir dir;
    std::filesystem::create_directories(dir / "in");
    write_table(dir / "in/BIG.DB", mixed_table(1000000));
    write_table(dir / "in/SMALL.DB", mixed_table(10));
    for (std::vector<std::string> args : {std::vector<std::string>{"-f", "xlsx", "-o", "out/one.xlsx", "in/BIG.DB"},
                                          {"-f", "xlsx", "-o", "out/two.xlsx", "in/SMALL.DB", "in/BIG.DB"},
                                          {"-f", "xlsx", "-d", "out", "in"}}) {
        std::filesystem::create_directories(dir / "out");
        RunSetting setting;
        setting.while_running = [](pid_t pid) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            kill(pid, SIGINT);
        };
        RunResult run = run_export(dir.path, args, setting);
        EXPECT_EQ(run.signal, SIGINT) << run.errors;
        EXPECT_NE(run.errors.find("interrupted"), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find("all of them kept"), std::string::npos) << run.errors;
        EXPECT_TRUE(std::filesystem::is_empty(dir / "out")) << args[3];
        std::filesystem::remove_all(dir / "out");
    }
}

}  // namespace
