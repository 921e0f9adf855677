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
