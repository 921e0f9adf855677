// The companion files: what --list tells of them, and which are passed
// over, and why, with every record still written.
#include <gtest/gtest.h>

#include <filesystem>

#include "export/commands.h"
#include "export/schema_tables.h"
#include "support/conversion.h"
#include "support/run_program.h"

namespace {

const std::string pets_line =
    "; index Owner (Owner); index Name (Name; descending); index NameFlag (Name, Flag; unique, case-insensitive); "
    "index Names (Name; unique, case-insensitive); checks: Owner lookup in OWNERS.DB; Name required, picture *!; Price minimum 0, maximum 1000, "
    "default 10; Flag default true; reference OwnerRef (Owner) to OWNERS.DB (ID), on update restrict";

TEST(ExportSchema, ListTellsTheIndexesChecksAndReferences)
{
    TempDir dir;
    make_shop(dir.path);
    RunResult run = run_export(dir.path, {"--list", "data"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.console, native_path("data/OWNERS.DB") + ": Paradox 7, 2 records, 2 fields, code page 1252, memo file "
                           "not needed, 1 key field\n" +
                           native_path("data/PETS.DB") + ": Paradox 7, 4 records, 5 fields, code page 1252, memo file "
                           "not needed, 1 key field" + pets_line + "\n");
    EXPECT_EQ(run.errors, "");
}

TEST(ExportSchema, ListsJsonAsPythonReadsIt)
{
    TempDir dir;
    make_shop(dir.path);
    RunResult run = run_export(dir.path, {"--list", "-f", "jsonl", "data/PETS.DB"});
    ASSERT_EQ(run.status, 0) << run.errors;
    write_file(dir / "list.jsonl", text_bytes(run.console));
    int status = 0;
    std::string read = command_output(
        "python3 -c 'import json, sys\n"
        "t = json.loads(open(sys.argv[1]).read())\n"
        "for i in t[\"indexes\"]: print(i[\"name\"], i[\"fields\"], i[\"unique\"], i[\"case_insensitive\"], i[\"descending\"])\n"
        "for c in t[\"checks\"]: print(c[\"field\"], c[\"required\"], c[\"minimum\"], c[\"maximum\"], c[\"default\"], c[\"picture\"], c[\"lookup\"])\n"
        "for r in t[\"references\"]: print(r[\"name\"], r[\"fields\"], r[\"parent\"], r[\"parent_fields\"], r[\"on_update\"])' " +
            dir / "list.jsonl",
        status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read, "Owner ['Owner'] False False False\n"
                    "Name ['Name'] False False True\n"
                    "NameFlag ['Name', 'Flag'] True True False\n"
                    "Names ['Name'] True True False\n"
                    "Owner False None None None None OWNERS.DB\n"
                    "Name True None None None *! None\n"
                    "Price False 0 1000 10 None None\n"
                    "Flag False None None True None None\n"
                    "OwnerRef ['Owner'] OWNERS.DB ['ID'] restrict\n");
}

struct PassedOver {
    const char* file;
    size_t offset;
    uint8_t byte;
    const char* notice;
};

// A companion file passed over leaves the table's records, and its other
// companion files, as they are.
TEST(ExportSchema, CompanionFilesPassedOverAreToldAndEveryRecordComes)
{
    const PassedOver cases[] = {
        {"PETS.VAL", 0x00, 0x41, "PETS.VAL: written for an earlier state of the table; its checks are left out"},
        {"PETS.VAL", 0x01, 0x0C, "PETS.VAL: version 12 is not known here; its checks are left out"},
        {"PETS.VAL", 0x0A, 0x70, "PETS.VAL: damaged; its checks are left out"},
        {"PETS.VAL", 0x35, 0x09, "PETS.VAL: damaged; its checks are left out"},
        {"PETS.X02", change_count_at, 0x41, "PETS.X02: written for an earlier state of the table; its index is left out"},
        {"PETS.X02", 0x04, 0x02, "PETS.X02: not an index of this table, or damaged; its index is left out"},
        {"PETS.X02", 0x39, 0x0D, "PETS.X02: version 13 is not known here; its index is left out"},
        {"PETS.X02", 0x15, 0x03, "PETS.X02: its fields are not this table's; its index is left out"},
        {"PETS.XG0", 0x78, 0x04, "PETS.XG0: its fields are not this table's; its index is left out"},
    };
    for (const PassedOver& c : cases) {
        SCOPED_TRACE(c.notice);
        TempDir dir;
        make_shop(dir.path);
        std::string path = dir / ("data/" + std::string(c.file));
        std::string bytes = read_file(path);
        bytes[c.offset] = static_cast<char>(c.byte);
        write_file(path, Bytes(bytes.begin(), bytes.end()));
        RunResult run = run_export(dir.path, {"-f", "sql", "data/OWNERS.DB", "data/PETS.DB"});
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.errors.find("dbscribe-export: data/" + std::string(c.notice) + "\n"),
                  std::string::npos)
            << run.errors;
        EXPECT_NE(run.console.find("INSERT INTO \"PETS\" VALUES (3,1,NULL,5,NULL);"), std::string::npos);
        bool checks = std::string(c.file) != "PETS.VAL";
        EXPECT_EQ(run.console.find("\"Price\" REAL DEFAULT (10)") != std::string::npos, checks);
        EXPECT_EQ(run.console.find("REFERENCES \"OWNERS\"") != std::string::npos, checks);
        bool owner_index = std::string(c.file) != "PETS.X02";
        EXPECT_EQ(run.console.find("CREATE INDEX \"PETS_Owner\"") != std::string::npos, owner_index);
        EXPECT_NE(run.console.find("CREATE INDEX \"PETS_Names\""), std::string::npos);
    }
}

TEST(ExportSchema, CompanionFilesAreFoundInAnyCase)
{
    TempDir dir;
    make_shop(dir.path);
    for (const char* name : {"PETS.X02", "PETS.XG0", "PETS.VAL"}) {
        std::string lower = name;
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        std::filesystem::rename(dir / ("data/" + std::string(name)), dir / ("data/" + lower));
    }
    RunResult run = run_export(dir.path, {"--list", "data/PETS.DB"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.console, "data/PETS.DB: Paradox 7, 4 records, 5 fields, code page 1252, memo file not needed, 1 key "
                           "field" + pets_line + "\n");
}

TEST(ExportSchema, ReferencesNeedTheParentInTheRunAndItsKey)
{
    TempDir dir;
    make_shop(dir.path);
    RunResult alone = run_export(dir.path, {"-f", "sql", "data/PETS.DB"});
    EXPECT_EQ(alone.status, 0);
    EXPECT_NE(alone.errors.find("data/PETS.DB: its reference to OWNERS.DB is left out: that table is not one of this "
                                "run's\n"),
              std::string::npos)
        << alone.errors;
    EXPECT_EQ(alone.console.find("FOREIGN KEY"), std::string::npos);
    // A table that another run puts into the same database.
    RunResult also = run_export(dir.path, {"-f", "sql", "--also", "data/OWNERS.DB", "data/PETS.DB"});
    EXPECT_EQ(also.errors.find("its reference"), std::string::npos) << also.errors;
    EXPECT_NE(also.console.find("  FOREIGN KEY (\"Owner\") REFERENCES \"OWNERS\" (\"ID\") ON UPDATE RESTRICT ON DELETE "
                                "RESTRICT\n"),
              std::string::npos);
    EXPECT_EQ(run_export(dir.path, {"-f", "sql", "--dialect", "postgresql", "--also", "data/OWNERS.DB", "data/PETS.DB"})
                  .status,
              2);
    RunResult no_keys = run_export(dir.path, {"-f", "sql", "--no-keys", "data"});
    EXPECT_NE(no_keys.errors.find(": its reference to OWNERS.DB is left out: --no-keys leaves out the key it refers to\n"),
              std::string::npos)
        << no_keys.errors;
    EXPECT_EQ(no_keys.console.find("FOREIGN KEY"), std::string::npos);
    ChecksFileSpec other_field = pets_checks();
    other_field.references[0].parent_fields = {2};
    write_file(dir / "data/PETS.VAL", build_checks_file(other_field));
    RunResult not_key = run_export(dir.path, {"-f", "sql", "data"});
    EXPECT_NE(not_key.errors.find(": its reference to OWNERS.DB is left out: the fields it refers to are not that "
                                  "table's key\n"),
              std::string::npos)
        << not_key.errors;
    EXPECT_EQ(not_key.console.find("FOREIGN KEY"), std::string::npos);
    write_file(dir / "data/PETS.VAL", build_checks_file(pets_checks()));
    // Each table in a file of its own: PostgreSQL's references would need an end of the run.
    RunResult files = run_export(dir.path, {"-f", "sql", "--dialect", "postgresql", "-d", "out", "data"});
    EXPECT_EQ(files.status, 0);
    EXPECT_NE(files.errors.find(": its reference to OWNERS.DB is left out: in a file of its own, a table cannot refer "
                                "to another; write the tables to standard output\n"),
              std::string::npos)
        << files.errors;
}

TEST(ExportSchema, NoConstraintsLeavesAllButTheKey)
{
    TempDir dir;
    make_shop(dir.path);
    for (const char* dialect : {"sqlite", "postgresql"}) {
        RunResult run = run_export(dir.path, {"-f", "sql", "--dialect", dialect, "--no-constraints", "data"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.errors, "");
        for (const char* part : {"INDEX", "FOREIGN KEY", "DEFAULT", "CHECK", "SET NOT NULL", "COMMENT", "picture"})
            EXPECT_EQ(run.console.find(part), std::string::npos) << dialect << " " << part;
        EXPECT_NE(run.console.find("PRIMARY KEY (\"ID\")"), std::string::npos);
    }
}

}  // namespace

namespace {

// A text of commas, quotes, parentheses and line ends before a field whose
// blanks are counted: each row's cells are read back from its own text.
TEST(ExportSchema, BlanksAreReadFromEachRowPastAnyText)
{
    TempDir dir;
    TableSpec t;
    t.later_version = 12;
    t.code_page = 1252;
    t.file_type = 0;
    t.key_fields = 1;
    t.fields = {{4, 4, "ID"}, {1, 20, "Note"}, {1, 4, "Code"}};
    t.records = {record({later_long(1), alpha("a, 'b' (c)\r\n", 20), blank(4)}),
                 record({later_long(2), alpha("d)'e,\r", 20), blank(4)}),
                 record({later_long(3), alpha("x", 20), alpha("y", 4)})};
    t.patches = {{change_count_at, 7}};
    write_table(dir / "T.DB", t);
    write_file(dir / "T.XG0", build_index_file({{{1, 4, "Code"}, {4, 4, "ID"}}, {3}, 8, 3, 0x20, 7, 12, "Codes"}));
    ChecksFileSpec c;
    c.change_count = 7;
    c.fields = t.fields;
    c.checks = {CheckSpec{2, true, {}, {}, {}, "", ""}};
    write_file(dir / "T.VAL", build_checks_file(c));
    const char* required = "T.DB: Code is required, but 2 records leave it blank; it is made without NOT NULL\n";
    for (std::vector<std::string> args : {std::vector<std::string>{"-f", "sql", "--dialect", "postgresql", "T"},
                                          {"-f", "sql", "--dialect", "postgresql", "--inserts", "T"}}) {
        RunResult run = run_export(dir.path, args);
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.errors.find(required), std::string::npos) << run.errors;
        EXPECT_NE(run.console.find("CREATE UNIQUE INDEX \"T_Codes\""), std::string::npos) << run.errors;
    }
    // SQLite's text, its CRs in hexadecimal tails: the blanks repeat no value of the unique index.
    RunResult sqlite = run_export(dir.path, {"-f", "sql", "T"});
    EXPECT_EQ(sqlite.errors.find("without UNIQUE"), std::string::npos) << sqlite.errors;
    EXPECT_NE(sqlite.console.find("CREATE UNIQUE INDEX \"T_Codes\" ON \"T\" (\"Code\");"), std::string::npos);
}

}  // namespace

namespace {

// A check's values are written as the records' own values are: each field's
// default here is the stored value of the record, in every form.
TEST(ExportSchema, CheckValuesAreWrittenAsTheRecordsValues)
{
    TempDir dir;
    TableSpec t;
    t.later_version = 12;
    t.code_page = 1252;
    t.fields = {{1, 12, "Name"}, {3, 2, "Short"}, {4, 4, "Long"}, {2, 4, "Date"}, {9, 1, "Flag"}, {20, 4, "Time"},
                {21, 8, "Stamp"}, {23, 3, "Money"}, {23, 0, "Whole"}, {5, 8, "Dollar"}, {6, 8, "Number"}};
    Bytes values = record({alpha("O'Neil, \"x\"", 12), later_short(-5), later_long(-70000), later_long(1),
                           logical(false), later_long(45296789), number(-3 * 86400000.0 + 86399999), bcd("120050", 3, true),
                           bcd("0", 0, false), number(0.1 + 0.2), number(1e21)});
    t.records = {values};
    t.patches = {{change_count_at, 9}};
    write_table(dir / "T.DB", t);
    ChecksFileSpec c;
    c.change_count = 9;
    c.fields = t.fields;
    size_t at = 0;
    for (size_t i = 0; i < t.fields.size(); ++i) {
        size_t width = t.fields[i].type == 23 ? 17 : static_cast<size_t>(t.fields[i].size);
        c.checks.push_back(CheckSpec{static_cast<int>(i), false, {}, {},
                                     Bytes(values.begin() + static_cast<long>(at), values.begin() + static_cast<long>(at + width)),
                                     "", ""});
        at += width;
    }
    write_file(dir / "T.VAL", build_checks_file(c));
    RunResult list = run_export(dir.path, {"--list", "-f", "jsonl", "T"});
    RunResult rows = run_export(dir.path, {"-f", "jsonl", "T"});
    write_file(dir / "list.jsonl", text_bytes(list.console));
    write_file(dir / "rows.jsonl", text_bytes(rows.console));
    int status = 0;
    std::string same = command_output(
        "python3 -c 'import json, sys\n"
        "t = json.loads(open(sys.argv[1]).read()); r = json.loads(open(sys.argv[2]).read())\n"
        "print(all(c[\"default\"] == r[c[\"field\"]] and type(c[\"default\"]) == type(r[c[\"field\"]]) for c in t[\"checks\"]), "
        "len(t[\"checks\"]))' " + dir / "list.jsonl" + " " + dir / "rows.jsonl",
        status);
    EXPECT_EQ(same, "True 11\n") << list.console << rows.console;
    // In SQL, each DEFAULT is the literal of the record's INSERT, in each dialect.
    for (const char* dialect : {"sqlite", "postgresql"}) {
        RunResult sql = run_export(dir.path, {"-f", "sql", "--dialect", dialect, "--inserts", "T"});
        if (std::string(dialect) == "sqlite")
            sql = run_export(dir.path, {"-f", "sql", "T"});
        std::string defaults;
        for (size_t from = 0; (from = sql.console.find(" DEFAULT (", from)) != std::string::npos;) {
            from += 10;
            size_t to = from;
            for (int depth = 1; depth > 0; ++to)
                depth += sql.console[to] == '(' ? 1 : sql.console[to] == ')' ? -1 : 0;
            defaults += (defaults.empty() ? "" : ",") + sql.console.substr(from, to - 1 - from);
        }
        size_t values_at = sql.console.find("VALUES (") + 8;
        EXPECT_EQ("(" + defaults + ");", sql.console.substr(values_at - 1, sql.console.find(");\n", values_at) - values_at + 3))
            << dialect;
    }
}

// A text ends at its first NUL: what follows it in the field is no part of
// the value, and makes no two values different.
TEST(ExportSchema, BytesAfterATextsEndRepeatNoValue)
{
    TempDir dir;
    TableSpec t;
    t.later_version = 12;
    t.code_page = 1252;
    t.file_type = 0;
    t.key_fields = 1;
    t.fields = {{4, 4, "ID"}, {1, 4, "Code"}};
    t.records = {record({later_long(1), Bytes{'a', 'b', 0, 'x'}}), record({later_long(2), Bytes{'a', 'b', 0, 'y'}})};
    t.patches = {{change_count_at, 7}};
    write_table(dir / "T.DB", t);
    write_file(dir / "T.XG0", build_index_file({{{1, 4, "Code"}, {4, 4, "ID"}}, {2}, 8, 2, 0x20, 7, 12, "Codes"}));
    RunResult run = run_export(dir.path, {"-f", "sql", "T"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.errors.find("index \"T_Codes\" is made without UNIQUE: more than one record holds 'ab'\n"),
              std::string::npos)
        << run.errors;
    write_file(dir / "t.sql", text_bytes(run.console));
    int status = 0;
    std::string loaded = command_output("cd " + dir.path + " && sqlite3 -bail t.db < t.sql 2>&1", status);
    EXPECT_EQ(status, 0) << loaded;
}

}  // namespace
