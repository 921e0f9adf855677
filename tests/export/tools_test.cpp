// The outputs read back by the tools their users load them with: the
// sqlite3 command, psql and Python's csv module.
#include <gtest/gtest.h>

#include "export/commands.h"
#include "support/conversion.h"
#include "support/run_program.h"
#include "support/table_writer.h"

namespace {

// Texts with each kind of line end, short ones and a memo value.
const char* const line_end_texts[] = {"a\r\nb", "c\rd", "e\nf", "\r\n", "g\r"};

// Fills the caller's memo file while building the records that point into it, so it has to be
// called before the memo's bytes are written out.
TableSpec line_end_table(MemoFile& memo)
{
    TableSpec layout;
    layout.later_version = 12;
    layout.code_page = 1252;
    layout.fields = {{4, 4, "Id"}, {1, 10, "Short"}, {12, 11, "Notes"}};
    // Numbered from 1 in the order of the array, so sorting by Id gives the rows in the order
    // line_end_rows builds them.
    int id = 0;
    for (const char* text : line_end_texts) {
        // The text stands at both ends of the value, so line ends are tried at its very start and
        // very end as well. For "a\r\nb" the note is 4 + 40 + 4 = 48 bytes, more than its 11-byte
        // field can hold.
        std::string note = std::string(text) + std::string(40, 'x') + text;
        uint32_t pointer = memo.add_single(text_bytes(note));
        layout.records.push_back(
            record({later_long(++id), alpha(text, 10), memo_field(11, text_bytes(note), pointer)}));
    }
    return layout;
}

// The hexadecimal of each text of the table, as both databases print it.
std::string line_end_rows(bool upper)
{
    std::string rows;
    for (const char* text : line_end_texts) {
        std::string note = std::string(text) + std::string(40, 'x') + text;
        std::string h = lower_hex(text) + "|" + lower_hex(note);
        // SQLite's hex() prints capital letters and PostgreSQL's encode() small ones. The "|"
        // between the columns is not changed by this.
        if (upper)
            for (char& c : h)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        rows += h + "\n";
    }
    return rows;
}

TEST(ExportTools, LineEndsInTextsSurviveTheSqlite3Command)
{
    TempDir dir;
    MemoFile memo;
    write_table(dir / "T.DB", line_end_table(memo));
    write_file(dir / "T.MB", memo.bytes);
    RunResult run = run_export(dir.path, {"-f", "sql", "-o", "t.sql", "T"});
    ASSERT_EQ(run.status, 0) << run.errors;
    int status = 0;
    // The values are read back as hexadecimal, so neither the command's output nor the pipe can
    // alter a line end unnoticed.
    std::string rows = command_output("cd " + dir.path + " && sqlite3 t.db < t.sql && "
                                      "sqlite3 t.db 'SELECT hex(Short), hex(Notes) FROM T ORDER BY Id' 2>&1", status);
    EXPECT_EQ(status, 0) << rows;
    EXPECT_EQ(rows, line_end_rows(true));
}

TEST(ExportTools, LineEndsInTextsSurvivePsql)
{
    SKIP_WITHOUT_POSTGRESQL();
    TempDir dir;
    MemoFile memo;
    write_table(dir / "T.DB", line_end_table(memo));
    write_file(dir / "T.MB", memo.bytes);
    RunResult run = run_export(dir.path, {"-f", "sql", "--dialect", "postgresql", "-o", "t.sql", "T"});
    ASSERT_EQ(run.status, 0) << run.errors;
    ScratchDatabase db("line_ends");
    int status = 0;
    // -X keeps a user's startup file out of the test, and ON_ERROR_STOP makes psql exit with an
    // error at the first failed statement, which it would otherwise pass over. The / binds tighter
    // than +, so the path is joined first.
    std::string load = command_output("psql -X -q -v ON_ERROR_STOP=1 -d " + db.name + " -f " + dir / "t.sql" + " 2>&1",
                                      status);
    EXPECT_EQ(status, 0) << load;
    std::string rows = psql_rows(db.name,
                                 "SELECT encode(convert_to(\"Short\", 'UTF8'), 'hex') || '|' || "
                                 "encode(convert_to(\"Notes\", 'UTF8'), 'hex') FROM \"T\" ORDER BY \"Id\"",
                                 status);
    EXPECT_EQ(status, 0) << rows;
    EXPECT_EQ(rows, line_end_rows(false));
}

TEST(ExportTools, ARecordOfOneBlankFieldIsARecordToPythonsCsv)
{
    TempDir dir;
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{1, 8, "Name"}};
    layout.records = {alpha("a", 8), blank(8), alpha("b", 8)};
    write_table(dir / "T.DB", layout);
    RunResult run = run_export(dir.path, {"-o", "t.csv", "T"});
    ASSERT_EQ(run.status, 0) << run.errors;
    // The blank record is written as "" and not as an empty line, because Python's csv.DictReader
    // skips empty lines and the record would vanish.
    EXPECT_EQ(read_file(dir / "t.csv"), "Name\r\na\r\n\"\"\r\nb\r\n");
    int status = 0;
    // With newline="" Python leaves the line ends to the csv module instead of translating them
    // first.
    std::string names = command_output(
        "python3 -c 'import csv,sys; print([r[\"Name\"] for r in csv.DictReader(open(sys.argv[1], newline=\"\"))])' " +
            dir / "t.csv",
        status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(names, "['a', '', 'b']\n");
}

TEST(ExportTools, ASpreadsheetsCsvReadByPythonsCsv)
{
    TempDir dir;
    TableSpec layout;
    layout.later_version = 12;
    layout.code_page = 1252;
    layout.fields = {{1, 12, "Name"}, {6, 8, "Amount"}};
    // The byte FC is ü in code page 1252 and must come out as the two bytes C3 BC in UTF-8.
    layout.records = {record({alpha("M\xFCller; K", 12), number(1.5)}), record({alpha("a,b", 12), number(-2)}),
                      record({alpha("say \"x\"", 12), number(0)})};
    write_table(dir / "T.DB", layout);
    RunResult run = run_export(dir.path, {"--delimiter", ";", "--bom", "-o", "t.csv", "T"});
    ASSERT_EQ(run.status, 0) << run.errors;
    // Quoting follows the delimiter chosen: the value with "; " is quoted, while a,b is not, since
    // a comma separates nothing here.
    EXPECT_EQ(read_file(dir / "t.csv"), "\xEF\xBB\xBFName;Amount\r\n\"M\xC3\xBCller; K\";1.5\r\na,b;-2\r\n"
                                       "\"say \"\"x\"\"\";0\r\n");
    int status = 0;
    // The utf-8-sig encoding takes the byte order mark off; with plain utf-8 it would become part
    // of the first column's name.
    std::string rows = command_output(
        "python3 -c 'import csv,sys; print(list(csv.reader(open(sys.argv[1], newline=\"\", encoding=\"utf-8-sig\"), "
        "delimiter=\";\")))' " + dir / "t.csv",
        status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(rows, "[['Name', 'Amount'], ['M\xC3\xBCller; K', '1.5'], ['a,b', '-2'], ['say \"x\"', '0']]\n");
}

TEST(ExportTools, NamesPostgresqlWouldCutAreCutAndKeptApart)
{
    SKIP_WITHOUT_POSTGRESQL();
    TempDir dir;
    // PostgreSQL keeps 63 bytes of a name, so both tables, which differ after those, end up with
    // the same one.
    std::string shared(63, 't');
    TableSpec layout;
    layout.later_version = 12;
    layout.code_page = 1252;
    // 22 euro signs take 66 bytes in UTF-8: both names cut to 21 of them.
    std::string euros(22, '\x80');
    layout.fields = {{4, 4, euros + "AAA"}, {4, 4, euros + "BBB"}};
    layout.records = {record({later_long(1), later_long(2)})};
    write_table(dir / (shared + "_one.DB"), layout);
    layout.records = {record({later_long(3), later_long(4)})};
    write_table(dir / (shared + "_two.DB"), layout);
    RunResult run = run_export(dir.path, {"-f", "sql", "--dialect", "postgresql", "--replace", shared + "_one", shared + "_two"});
    // The second table has to fail: with --replace its DROP TABLE would remove the first table
    // just written under that name.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "dbscribe-export: " + shared + "_two: table " + shared +
                              " is written from another table already\n"
                              "dbscribe-export: 1 of 2 tables failed\n");
    write_file(dir / "t.sql", text_bytes(run.console));

    ScratchDatabase db("long_names");
    int status = 0;
    std::string load = command_output("psql -X -q -v ON_ERROR_STOP=1 -d " + db.name + " -f " + dir / "t.sql" + " 2>&1",
                                      status);
    EXPECT_EQ(status, 0) << load;
    std::string euro = "\xE2\x82\xAC";
    std::string first, second;
    // 21 signs of 3 bytes are exactly 63 bytes. The second column would be cut to the same name,
    // so it gets "_2" and gives up one more sign to make room: 60 + 2 = 62 bytes.
    for (int i = 0; i < 21; ++i)
        first += euro;
    for (int i = 0; i < 20; ++i)
        second += euro;
    std::string columns = psql_rows(db.name,
                                    "SELECT column_name FROM information_schema.columns WHERE table_schema = 'public' "
                                    "ORDER BY table_name, ordinal_position",
                                    status);
    EXPECT_EQ(columns, first + "\n" + second + "_2\n");
    // The row is that of the first table; 3|4 would mean that the second had replaced it.
    std::string rows = psql_rows(db.name, "SELECT * FROM \"" + shared + "\"", status);
    EXPECT_EQ(rows, "1|2\n");
}

// A table that fails inside COPY's rows on standard output, after part of
// a row has gone out, commits nothing even to a psql that goes on after an
// error; the tables around it are loaded.
TEST(ExportTools, ACopyThatFailsMidRowCommitsNothingInPsql)
{
    SKIP_WITHOUT_POSTGRESQL();
    TempDir dir;
    write_table(dir / "a.db", mixed_table(2));
    write_table(dir / "c.db", mixed_table(1));
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{1, 8, "Name"}, {12, 11, "Big"}, {12, 11, "Bad"}};
    MemoFile memo;
    // Large enough that part of record 2 has been written out before its last field is found to be
    // damaged, so the row can no longer be held back.
    Bytes big = text_bytes(std::string(300000, 'x'));
    Bytes small = text_bytes(std::string(40, 'y'));
    uint32_t big_at = memo.add_single(big);
    uint32_t small_at = memo.add_single(small);
    // Record 2's second memo value points past the end of the memo file.
    layout.records = {record({alpha("one", 8), memo_field(11, big, big_at), memo_field(11, small, small_at)}),
                      record({alpha("two", 8), memo_field(11, big, big_at), memo_field(11, small, 0x00FFFF00)})};
    write_table(dir / "T.DB", layout);
    write_file(dir / "T.MB", memo.bytes);
    RunSetting setting;
    // Standard output goes to a file in the test's directory, which is read below and then given
    // to psql.
    setting.console_file = "all.sql";
    RunResult run = run_export(dir.path, {"-f", "sql", "--dialect", "postgresql", "-q", "a", "T", "c"}, setting);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "dbscribe-export: T.MB: memo file missing or damaged at record 2 of 2\n"
                          "dbscribe-export: 1 of 3 tables failed\n");
    std::string text = read_file(dir / "all.sql");
    // The row already begun is filled with 256 tabs, far more columns than the table's three, so
    // COPY rejects it. The line \. then ends the data, so that psql reads ROLLBACK as a statement
    // and not as another row.
    EXPECT_NE(text.find(std::string(256, '\t') + "\n\\.\nROLLBACK;\n"), std::string::npos);

    ScratchDatabase db("copy_mid_row");
    int status = 0;
    // ON_ERROR_STOP is left out on purpose here: psql reports the failed COPY and goes on to the
    // next table. Its output and status are not checked, just what the database holds afterwards.
    command_output("psql -X -q -d " + db.name + " -f " + dir / "all.sql" + " 2>&1", status);
    EXPECT_EQ(psql_rows(db.name, "SELECT tablename FROM pg_tables WHERE schemaname = 'public' ORDER BY 1", status), "a\nc\n");
}

}  // namespace
