// dbscribe-export's SQL text in both dialects, loaded back by the sqlite3
// library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <string>

#include "export/commands.h"
#include "export/every_type.h"
#include "export/sqlite_reader.h"
#include "support/conversion.h"

namespace {

// Tells where the parts that use --sqlite are left out. Callers return early on it, so everything
// before that point, including loading the SQL text through the library, is still checked on those
// platforms.
bool without_sqlite()
{
    return running_on_windows() || running_under_node();
}

TEST(ExportSql, EveryTypeInBothDialects)
{
    EveryType t = every_type();
    TempDir dir;
    write_table(dir / "T.DB", t.layout);
    write_file(dir / "T.MB", t.memo.bytes);
    const std::string columns_sqlite =
        "CREATE TABLE \"T\" (\n  \"Name\" TEXT,\n  \"Short\" INTEGER,\n  \"Long\" INTEGER,\n  \"Auto\" INTEGER,\n"
        "  \"Date\" TEXT,\n  \"Flag\" INTEGER,\n  \"Time\" TEXT,\n  \"Stamp\" TEXT,\n  \"Money\" TEXT,\n"
        "  \"Dollar\" REAL,\n  \"Number\" REAL,\n  \"Raw\" BLOB,\n  \"Notes\" TEXT,\n  \"Data\" BLOB\n);\n";
    const std::string blank_row = "INSERT INTO \"T\" VALUES (NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,"
                                  "NULL,NULL,NULL);\n";
    std::string data = hex(counting_bytes(20, 1));
    RunResult sqlite = run_export(dir.path, {"-f", "sql", "T"});
    EXPECT_EQ(sqlite.status, 0) << sqlite.errors;
    EXPECT_EQ(sqlite.console,
              "BEGIN;\n" + columns_sqlite +
                  "INSERT INTO \"T\" VALUES ('Oak',-5,-2147483647,2147483647,'1992-03-15',1,'00:00:00',"
                  "'1992-03-15 12:34:56.789','123.45',-12.5,2.5,X'00ABFF','shrt',X'0102');\n" +
                  blank_row +
                  "INSERT INTO \"T\" VALUES ('Pine',32767,-1,1,'2000-01-01',0,'23:59:59.999','2000-01-01 00:00:00',"
                  "'-0.05',0,-100000000000000000000,X'123456','He said \"hi\", then'||CAST(X'" +
                  hex(text_bytes("\r\nleft\twith a \\ and more text")) + "' AS TEXT),X'" + data + "');\n"
                  "COMMIT;\n");

    // PostgreSQL's types, and its rows in COPY's text or, with --inserts, as statements.
    const std::string columns_postgresql =
        "CREATE TABLE \"T\" (\n  \"Name\" TEXT,\n  \"Short\" INTEGER,\n  \"Long\" INTEGER,\n  \"Auto\" INTEGER,\n"
        "  \"Date\" DATE,\n  \"Flag\" BOOLEAN,\n  \"Time\" TIME,\n  \"Stamp\" TIMESTAMP,\n  \"Money\" NUMERIC(32, 2),\n"
        "  \"Dollar\" NUMERIC,\n  \"Number\" DOUBLE PRECISION,\n  \"Raw\" BYTEA,\n  \"Notes\" TEXT,\n"
        "  \"Data\" BYTEA\n);\n";
    const std::string preamble = "SET client_encoding = 'UTF8';\nSET standard_conforming_strings = on;\nBEGIN;\n"
                                 "DROP TABLE IF EXISTS \"T\";\n";
    RunResult copy = run_export(dir.path, {"-f", "sql", "--dialect", "postgresql", "--replace", "T"});
    EXPECT_EQ(copy.status, 0) << copy.errors;
    EXPECT_EQ(copy.console,
              preamble + columns_postgresql +
                  "COPY \"T\" (\"Name\", \"Short\", \"Long\", \"Auto\", \"Date\", \"Flag\", \"Time\", \"Stamp\", "
                  "\"Money\", \"Dollar\", \"Number\", \"Raw\", \"Notes\", \"Data\") FROM stdin;\n"
                  "Oak\t-5\t-2147483647\t2147483647\t1992-03-15\tt\t00:00:00\t1992-03-15 12:34:56.789\t123.45\t-12.5\t"
                  "2.5\t\\\\x00ABFF\tshrt\t\\\\x0102\n"
                  "\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\n"
                  "Pine\t32767\t-1\t1\t2000-01-01\tf\t23:59:59.999\t2000-01-01 00:00:00\t-0.05\t0\t-100000000000000000000\t"
                  "\\\\x123456\tHe said \"hi\", then\\r\\nleft\\twith a \\\\ and more text\t\\\\x" + data + "\n"
                  "\\.\nCOMMIT;\n");

    RunResult inserts = run_export(dir.path, {"-f", "sql", "--dialect", "postgresql", "--replace", "--inserts", "T"});
    EXPECT_EQ(inserts.status, 0) << inserts.errors;
    EXPECT_EQ(inserts.console,
              preamble + columns_postgresql +
                  "INSERT INTO \"T\" VALUES ('Oak',-5,-2147483647,2147483647,'1992-03-15',TRUE,'00:00:00',"
                  "'1992-03-15 12:34:56.789',123.45,-12.5,2.5,'\\x00ABFF'::bytea,'shrt','\\x0102'::bytea);\n" +
                  blank_row +
                  "INSERT INTO \"T\" VALUES ('Pine',32767,-1,1,'2000-01-01',FALSE,'23:59:59.999','2000-01-01 00:00:00',"
                  "-0.05,0,-100000000000000000000,'\\x123456'::bytea,'" + note + "','\\x" + data + "'::bytea);\n"
                  "COMMIT;\n");

    RunResult schema = run_export(dir.path, {"-f", "sql", "--schema", "T"});
    EXPECT_EQ(schema.status, 0) << schema.errors;
    EXPECT_EQ(schema.console, columns_sqlite);
}

// Numbers that are not finite, and a BCD with a digit above 9: what each
// dialect can hold of them, and a notice for what becomes NULL.
TEST(ExportSql, NumbersThatNoDecimalLiteralWrites)
{
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{6, 8, "N"}, {23, 2, "B"}};
    // The character ":" follows "9" in ASCII, so "1:5" puts a digit of value 10 in the middle.
    // With 2 decimals it reads 1.A5, and "15" reads 0.15.
    layout.records = {record({number(std::nan("")), bcd("1:5", 2, false)}), record({number(HUGE_VAL), bcd("15", 2, false)}),
                      record({number(-HUGE_VAL), bcd("15", 2, true)})};
    TempDir dir;
    write_table(dir / "T.DB", layout);
    RunResult sqlite = run_export(dir.path, {"-f", "sql", "T"});
    EXPECT_EQ(sqlite.status, 0);
    // SQLite has no literal for infinity, but 9e999 is too large for a double and is read as one.
    // The odd BCD value fits because its column is TEXT, so NaN is the one value that is lost
    // here.
    EXPECT_NE(sqlite.console.find("VALUES (NULL,'1.A5');\nINSERT INTO \"T\" VALUES (9e999,'0.15');\n"
                                  "INSERT INTO \"T\" VALUES (-9e999,'-0.15');\n"),
              std::string::npos)
        << sqlite.console;
    EXPECT_EQ(sqlite.errors, "dbscribe-export: T.DB: 1 numbers that are not a number were written as NULL\n");
    RunResult postgresql = run_export(dir.path, {"-f", "sql", "--dialect", "postgresql", "T"});
    EXPECT_EQ(postgresql.status, 0);
    // The losses are the other way round in PostgreSQL: DOUBLE PRECISION takes NaN and both
    // infinities, while NUMERIC cannot take 1.A5, which becomes NULL and gives the notice.
    EXPECT_NE(postgresql.console.find("FROM stdin;\nNaN\t\\N\nInfinity\t0.15\n-Infinity\t-0.15\n\\.\n"), std::string::npos)
        << postgresql.console;
    EXPECT_EQ(postgresql.errors, "dbscribe-export: T.DB: 1 BCD values with digits above 9 were written as NULL\n");
    postgresql = run_export(dir.path, {"-f", "sql", "--dialect", "postgresql", "--inserts", "T"});
    EXPECT_EQ(postgresql.status, 0);
    // Inside a statement the three special values need quotes, since a bare NaN or Infinity would
    // be read as a column name.
    EXPECT_NE(postgresql.console.find("VALUES ('NaN',NULL);\nINSERT INTO \"T\" VALUES ('Infinity',0.15);\n"
                                      "INSERT INTO \"T\" VALUES ('-Infinity',-0.15);\n"),
              std::string::npos)
        << postgresql.console;
    EXPECT_EQ(postgresql.errors, "dbscribe-export: T.DB: 1 BCD values with digits above 9 were written as NULL\n");
    // An empty string means that the statements ran. This load creates the database that the next
    // check reads.
    EXPECT_EQ(execute(dir / "loaded.db", sqlite.console), "");
    const std::vector<std::string> held = {"null NULL | text '1.A5'", "real Inf | text '0.15'", "real -Inf | text '-0.15'"};
    EXPECT_EQ(typed_rows(dir / "loaded.db", "T"), held);

    if (without_sqlite())
        return;
    // The database written directly must hold the same values as the one loaded from the SQL text,
    // and the same notice must be given.
    RunResult direct = run_export(dir.path, {"--sqlite", "direct.db", "T"});
    EXPECT_EQ(direct.status, 0);
    EXPECT_EQ(direct.errors, "dbscribe-export: T.DB: 1 numbers that are not a number were written as NULL\n");
    EXPECT_EQ(typed_rows(dir / "direct.db", "T"), held);
}

// Names and texts that SQL quotes, a NUL inside a memo text, names that
// SQLite takes as one, and the binary types of memo files.
TEST(ExportSql, QuotedNamesAndTextsAndTheMemoTypes)
{
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{1, 12, "It's \"x\""}, {1, 4, "name"}, {1, 4, "NAME"}, {12, 11, "Memo"},
                     {16, 11, "Pic"},       {15, 11, "Ole"}, {14, 11, "Fmt"}};
    MemoFile memo;
    Bytes with_nul = text_bytes(std::string("a'\0b", 4));
    Bytes picture = text_bytes("BM picture");
    uint32_t nul_at = memo.add_single(with_nul);
    uint32_t picture_at = memo.add_single(picture, true);
    std::vector<uint32_t> shared = memo.add_shared({text_bytes("ole"), text_bytes("{\\rtf1}")});
    layout.records = {record({alpha("O'Neil", 12), alpha("a", 4), alpha("b", 4), memo_field(11, with_nul, nul_at),
                              memo_field(11, picture, picture_at, static_cast<uint32_t>(picture.size() + 8)), memo_field(11, text_bytes("ole"), shared[0]),
                              memo_field(11, text_bytes("{\\rtf1}"), shared[1])})};
    TempDir dir;
    write_table(dir / "Q.DB", layout);
    write_file(dir / "Q.MB", memo.bytes);
    RunResult run = run_export(dir.path, {"-f", "sql", "-o", "q.sql", "Q"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(read_file(dir / "q.sql"),
              "BEGIN;\nCREATE TABLE \"Q\" (\n  \"It's \"\"x\"\"\" TEXT,\n  \"name\" TEXT,\n  \"NAME_2\" TEXT,\n"
              "  \"Memo\" TEXT,\n  \"Pic\" BLOB,\n  \"Ole\" BLOB,\n  \"Fmt\" BLOB\n);\n"
              "INSERT INTO \"Q\" VALUES ('O''Neil','a','b','a'''||CAST(X'0062' AS TEXT),X'" + hex(picture) + "',X'" +
                  hex(text_bytes("ole")) + "',X'" + hex(text_bytes("{\\rtf1}")) + "');\nCOMMIT;\n");
    EXPECT_EQ(execute(dir / "q.db", read_file(dir / "q.sql")), "");
    std::vector<StoredRow> loaded = query(dir / "q.db", "SELECT * FROM Q");
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0][3].bytes, std::string("a'\0b", 4));

    // PostgreSQL's texts hold no U+0000: it is left out, and the user told.
    for (bool inserts : {false, true}) {
        std::vector<std::string> options = {"-f", "sql", "--dialect", "postgresql", "Q"};
        if (inserts)
            options.insert(options.begin(), "--inserts");
        RunResult postgresql = run_export(dir.path, options);
        EXPECT_EQ(postgresql.status, 0) << postgresql.errors;
        std::string row = inserts ? "'a''b','\\x" + hex(picture) + "'::bytea" : "\ta'b\t\\\\x" + hex(picture) + "\t";
        EXPECT_NE(postgresql.console.find(row), std::string::npos) << postgresql.console;
        EXPECT_EQ(postgresql.errors,
                  "dbscribe-export: Q.DB: 1 characters U+0000, which PostgreSQL's texts cannot hold, were left out\n");
    }

    if (without_sqlite())
        return;
    run = run_export(dir.path, {"--sqlite", "direct.db", "Q"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(typed_rows(dir / "direct.db", "Q"), typed_rows(dir / "q.db", "Q"));
    std::vector<StoredRow> direct = query(dir / "direct.db", "SELECT * FROM Q");
    EXPECT_EQ(direct[0][3].bytes, std::string("a'\0b", 4));
    EXPECT_EQ(direct[0][4].bytes, std::string("BM picture"));
}

TEST(ExportSql, SeveralTablesOnStandardOutputADamagedOneRolledBack)
{
    TempDir dir;
    write_table(dir / "a.db", mixed_table(2));
    write_table(dir / "B.DB", looping_table());
    write_table(dir / "M.DB", every_type().layout);  // its memo file missing: damage inside record 3
    write_table(dir / "c.db", mixed_table(1));
    RunResult run = run_export(dir.path, {"-f", "sql", "-q", "a", "B", "M", "c"});
    EXPECT_EQ(run.status, 1);
    // The failures are listed in the order of the arguments, and the tables after a failed one are
    // still exported. The summary line counts 2 failures of 4 tables.
    EXPECT_EQ(run.errors, "dbscribe-export: B.DB: damaged block chain after 60 of 100 records\n"
                          "dbscribe-export: M.MB: memo file missing or damaged at record 3 of 3\n"
                          "dbscribe-export: 2 of 4 tables failed\n");
    const std::string& text = run.console;
    auto count = [&](const std::string& what) {
        size_t n = 0;
        // The search goes on one character after each match, and the loop ends when find gives
        // npos.
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    // Each table has a transaction of its own, so a failure undoes that table alone: 4 begun, 2
    // committed for a and c, 2 rolled back for B and M.
    EXPECT_EQ(count("BEGIN;\n"), 4u);
    EXPECT_EQ(count("COMMIT;\n"), 2u);
    EXPECT_EQ(count("ROLLBACK;\n"), 2u);
    // Rows go out as they are read, so the 60 records before B's damage are already in the text,
    // and it is the ROLLBACK that takes them back. M has its first two records out, which need no
    // memo file.
    EXPECT_EQ(count("INSERT INTO \"B\""), 60u);
    EXPECT_EQ(count("INSERT INTO \"M\""), 2u);
    size_t m = text.find("CREATE TABLE \"M\"");
    ASSERT_NE(m, std::string::npos);
    const std::string cut = "NULL,NULL,NULL);\nROLLBACK;\n";  // the blank record 2, then no part of record 3
    // ROLLBACK; and its line feed are 10 characters, so the right side is where the fragment must
    // start if it ends exactly with M's own ROLLBACK. Anything written of record 3 would move the
    // two apart.
    EXPECT_EQ(text.find(cut, m), text.find("ROLLBACK;\n", m) - cut.size() + 10);
    const std::string last = "INSERT INTO \"c\" VALUES ('R0',0,0);\nCOMMIT;\n";
    EXPECT_EQ(text.substr(text.size() - last.size()), last);

    // What follows needs a Unix shell and the sqlite3 command; without them the test ends here
    // with the checks above done.
    if (running_on_windows() || running_under_node() || std::system("sqlite3 -version > /dev/null 2>&1") != 0)
        return;
    write_file(dir / "all.sql", Bytes(text.begin(), text.end()));
    EXPECT_EQ(std::system(("cd " + dir.path + " && sqlite3 all.db < all.sql").c_str()), 0);
    // CREATE TABLE is part of the transaction in SQLite, so rolling back removes B and M
    // themselves and not just their rows.
    EXPECT_EQ(table_names(dir / "all.db"), (std::vector<std::string>{"a", "c"}));
    // The count is compared as text because query keeps an integer as its decimal digits.
    EXPECT_EQ(query(dir / "all.db", "SELECT count(*) FROM a")[0][0].bytes, "2");
}

}  // namespace

namespace {

// Texts of many CRs, CR LF pairs, lone CRs and U+0000 load into SQLite as
// one expression each, every byte as stored: through the sqlite3 command,
// Python's sqlite3 and the library.
TEST(ExportSql, TextsOfAnyNumberOfCarriageReturnsLoad)
{
    std::vector<std::string> memos;
    std::string many;
    for (int i = 0; i < 25000; ++i)
        many += i % 3 == 0 ? "line\r\n\r" : i % 3 == 1 ? "\r\r\nx" : "\r'\r";  // 100,000 CRs in all
    memos.push_back(many);
    for (int n : {1, 999, 1000, 1037, 3000})
        memos.push_back(std::string(static_cast<size_t>(n), '\r'));
    memos.push_back(std::string("\r\n\0\r", 4) + std::string(2000, '\n') + "end\r");
    memos.push_back(std::string(1500, '\0') + "\xE9t\xE9\r");
    TableSpec layout;
    layout.later_version = 12;
    layout.code_page = 1252;
    layout.fields = {{1, 10, "Name"}, {12, 11, "Memo"}};
    MemoFile memo;
    for (size_t i = 0; i < memos.size(); ++i) {
        Bytes bytes = text_bytes(memos[i]);
        layout.records.push_back(record({alpha("a\r\rb" + std::to_string(i), 10),
                                         memo_field(11, bytes, memo.add_single(bytes))}));
    }
    TempDir dir;
    write_table(dir / "T.DB", layout);
    write_file(dir / "T.MB", memo.bytes);
    RunResult run = run_export(dir.path, {"-f", "sql", "-o", "t.sql", "T"});
    ASSERT_EQ(run.status, 0) << run.errors;
    std::string expected;
    for (size_t i = 0; i < memos.size(); ++i) {
        std::string utf8;
        for (char ch : memos[i])
            utf8 += ch == '\xE9' ? std::string("\xC3\xA9") : std::string(1, ch);
        expected += hex(text_bytes("a\r\rb" + std::to_string(i))) + " " + hex(text_bytes(utf8)) + "\n";
    }
    EXPECT_EQ(execute(dir / "lib.db", read_file(dir / "t.sql")), "");
    std::string by_library;
    for (const StoredRow& row : query(dir / "lib.db", "SELECT Name, Memo FROM T ORDER BY rowid"))
        by_library += hex(text_bytes(row[0].bytes)) + " " + hex(text_bytes(row[1].bytes)) + "\n";
    EXPECT_EQ(by_library, expected);

    // A double-byte code page's text goes on in hexadecimal as well.
    TableSpec japanese;
    japanese.later_version = 12;
    japanese.code_page = 932;
    japanese.fields = {{1, 12, "Name"}};
    japanese.records = {record({alpha("\x82\xA0\r\n\x82\xA2\r", 12)})};
    write_table(dir / "J.DB", japanese);
    RunResult sjis = run_export(dir.path, {"-f", "sql", "-o", "j.sql", "J"});
    ASSERT_EQ(sjis.status, 0) << sjis.errors;
    EXPECT_EQ(execute(dir / "j.db", read_file(dir / "j.sql")), "");
    EXPECT_EQ(query(dir / "j.db", "SELECT Name FROM J")[0][0].bytes, "\xE3\x81\x82\r\n\xE3\x81\x84\r");
    if (without_sqlite() || std::system("sqlite3 -version > /dev/null 2>&1") != 0)
        return;
    int status = 0;
    command_output("cd " + dir.path + " && sqlite3 -bail shell.db < t.sql 2>&1", status);
    EXPECT_EQ(status, 0);
    std::string by_shell;
    for (const StoredRow& row : query(dir / "shell.db", "SELECT Name, Memo FROM T ORDER BY rowid"))
        by_shell += hex(text_bytes(row[0].bytes)) + " " + hex(text_bytes(row[1].bytes)) + "\n";
    EXPECT_EQ(by_shell, expected);
    std::string by_python = command_output(
        "cd " + dir.path + " && python3 -c 'import sqlite3\n"
        "db = sqlite3.connect(\":memory:\")\ndb.text_factory = bytes\n"
        "db.executescript(open(\"t.sql\", encoding=\"utf-8\", newline=\"\").read())\n"
        "for a, b in db.execute(\"SELECT Name, Memo FROM T ORDER BY rowid\"): print(a.hex().upper(), b.hex().upper())'",
        status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(by_python, expected);
}

}  // namespace

namespace {

// Names of files that are not UTF-8 come out as valid UTF-8 in every
// output, a byte that begins no character as U+FFFD; a name holding a
// newline stays on its --list line.
TEST(ExportSql, FileNamesThatAreNotUtf8)
{
    if (without_sqlite())
        GTEST_SKIP() << "names of bytes that are not UTF-8 are POSIX's";
    TempDir dir;
    std::filesystem::create_directory(dir / "odd");
    write_table(dir / "odd/caf\xE9.db", mixed_table(2));
    write_table(dir / "odd/two\nlines.db", mixed_table(1));
    // An overlong form and a surrogate are no UTF-8 either; a character of four bytes is.
    write_table(dir / "odd/o\xC0\xAF.db", mixed_table(1));
    write_table(dir / "odd/s\xED\xA0\x80.db", mixed_table(1));
    write_table(dir / "odd/z\xF0\x9F\x98\x80.db", mixed_table(1));
    RunResult list = run_export(dir.path, {"--list", "odd"});
    EXPECT_EQ(list.status, 0) << list.errors;
    EXPECT_EQ(std::count(list.console.begin(), list.console.end(), '\n'), 5) << list.console;
    EXPECT_EQ(list.console.find("odd/caf\xEF\xBF\xBD.db: Paradox 3.0"), 0u) << list.console;
    EXPECT_NE(list.console.find("odd/two\xEF\xBF\xBDlines.db: Paradox 3.0"), std::string::npos) << list.console;
    RunResult json = run_export(dir.path, {"--list", "-f", "jsonl", "odd"});
    RunResult sql = run_export(dir.path, {"-f", "sql", "--dialect", "postgresql", "odd"});
    write_file(dir / "list.jsonl", text_bytes(json.console));
    write_file(dir / "t.sql", text_bytes(sql.console));
    int status = 0;
    std::string read = command_output(
        "python3 -c 'import json, sys\n"
        "for line in open(sys.argv[1], encoding=\"utf-8\"): print(ascii(json.loads(line)[\"path\"]))\n"
        "open(sys.argv[2], encoding=\"utf-8\").read()' " + dir / "list.jsonl" + " " + dir / "t.sql",
        status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read, "'odd/caf\\ufffd.db'\n'odd/o\\ufffd\\ufffd.db'\n'odd/s\\ufffd\\ufffd\\ufffd.db'\n"
                    "'odd/two\\nlines.db'\n'odd/z\\U0001f600.db'\n");
    EXPECT_NE(sql.console.find("CREATE TABLE \"caf\xEF\xBF\xBD\""), std::string::npos);
    RunResult database = run_export(dir.path, {"--sqlite", "t.db", "odd"});
    EXPECT_EQ(database.status, 0) << database.errors;
    EXPECT_EQ(table_names(dir / "t.db"),
              (std::vector<std::string>{"caf\xEF\xBF\xBD", "o\xEF\xBF\xBD\xEF\xBF\xBD",
                                        "s\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "two\nlines", "z\xF0\x9F\x98\x80"}));
}

}  // namespace
