// --salvage in every form and database, memo values that are lost, what
// --list tells of a damaged table, and every output unchanged without it.
#include <gtest/gtest.h>

#include <filesystem>

#include "export/commands.h"
#include "export/salvage_tables.h"
#include "support/conversion.h"

namespace {

using namespace salvage_tables;

// The Windows and WebAssembly builds have neither SQLite nor libpq.
bool has_databases()
{
    return !running_on_windows() && !running_under_node();
}

// The chain's block 13 unreadable: 216 records are kept, 96 before it.
TableSpec damaged_table()
{
    TableSpec layout = chained_table();
    // Positions count from 0, so 12 blocks of 8 records, 96, come before the damage and 15 blocks,
    // 120, after it. The chain does not follow the file: position 12 is block 1 + 132 mod 28 = 21.
    unfit_header(layout, 12);
    return layout;
}

// Compared whole, line end included. The counts follow from damaged_table and change with it.
const std::string damage_message =
    "dbscribe-export: T.DB: damaged block chain after 96 of 224 records; salvaged 216 records (96 before the damage, "
    "120 from the end of the chain), 8 lost\n";

// The names of the records kept, one a line, in chain order.
std::string kept_names()
{
    // The lost range includes both its ends, so position 12 alone is left out: the names run from
    // R0 to R95 and from R104 to R223.
    std::string names;
    for (int p : positions_but({{12, 12}}))
        for (int r = 0; r < records_per_block; ++r)
            names += "R" + std::to_string(p * records_per_block + r) + "\n";
    return names;
}

// Each format must leave its file although the status is 1. The expected lines come from
// csv_of_positions, which exports the undamaged table in the same format and picks the kept
// positions. That needs one line a record and no header, hence --no-header here too.
TEST(ExportSalvage, EveryTextFormKeepsItsFile)
{
    for (const char* format : {"csv", "tsv", "jsonl"}) {
        SCOPED_TRACE(format);
        TempDir dir;
        write_table(dir / "T.DB", damaged_table());
        RunResult run = run_export(dir.path, {"-q", "--no-header", "-f", format, "--salvage", "-d", "out", "T"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors, damage_message);
        EXPECT_EQ(read_file(dir / ("out/T." + std::string(format))),
                  csv_of_positions(positions_but({{12, 12}}), {"-f", format}));
    }
}

// The SQL text is loaded by the sqlite3 program, and then the exporter writes a database itself.
// Both must hold the kept records, so the work has to be committed even though the export ends
// with status 1. Sorting by rowid gives the order of insertion, which is the chain's.
TEST(ExportSalvage, SqlAndDatabasesCommitWhatWasKept)
{
    TempDir dir;
    write_table(dir / "T.DB", damaged_table());
    RunResult text = run_export(dir.path, {"-q", "-f", "sql", "--salvage", "-o", "t.sql", "T"});
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.errors, damage_message);
    int status = 0;
    std::string names = command_output("cd " + dir.path + " && sqlite3 t.db < t.sql && sqlite3 t.db "
                                       "'SELECT Name FROM T ORDER BY rowid'", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(names, kept_names());
    // The part above needs only the SQL text, so it also runs for builds without a database.
    if (!has_databases())
        return;
    RunResult database = run_export(dir.path, {"-q", "--sqlite", "d.db", "--salvage", "T"});
    EXPECT_EQ(database.status, 1);
    EXPECT_EQ(database.errors, damage_message);
    names = command_output("sqlite3 " + dir / "d.db" + " 'SELECT Name FROM T ORDER BY rowid'", status);
    EXPECT_EQ(names, kept_names());
}

TEST(ExportSalvage, PostgresqlCommitsWhatWasKept)
{
    SKIP_WITHOUT_POSTGRESQL();
    ScratchDatabase scratch("salvage");
    TempDir dir;
    write_table(dir / "T.DB", damaged_table());
    RunResult text = run_export(dir.path, {"-q", "-f", "sql", "--dialect", "postgresql", "--salvage", "-o", "t.sql", "T"});
    EXPECT_EQ(text.errors, damage_message);
    int status = 0;
    // The loaded T is renamed to U, so that the direct export can make its own T in the same
    // database and one psql call can read both.
    std::string loaded = command_output("psql -X -q -v ON_ERROR_STOP=1 -d " + scratch.name + " -f " + dir / "t.sql" +
                                            " 2>&1 && psql -X -A -t -d " + scratch.name +
                                            " -c 'ALTER TABLE \"T\" RENAME TO \"U\"'",
                                        status);
    EXPECT_EQ(status, 0) << loaded;
    if (!has_databases())
        return;
    RunResult direct = run_export(dir.path, {"-q", "--postgresql", "dbname=" + scratch.name, "--salvage", "T"});
    EXPECT_EQ(direct.status, 1);
    EXPECT_EQ(direct.errors, damage_message);
    std::string names = command_output("psql -X -A -t -d " + scratch.name +
                                           " -c 'SELECT \"Name\" FROM \"U\"' -c 'SELECT \"Name\" FROM \"T\"' 2>&1",
                                       status);
    EXPECT_EQ(names, kept_names() + kept_names());
}

// Six records, each with a memo text in the memo file.
struct MemoTable {
    TableSpec layout;
    MemoFile memo;
};

// Each note has 13 bytes, more than the 4 that its field of 14 keeps in the record, so reading it
// needs the memo file.
MemoTable memo_table()
{
    MemoTable t;
    t.layout.later_version = 12;
    t.layout.fields = {{1, 8, "Name"}, {12, 14, "Notes"}};
    for (int i = 0; i < 6; ++i) {
        Bytes note = text_bytes("note number " + std::to_string(i));
        t.layout.records.push_back(
            record({alpha("N" + std::to_string(i), 8), memo_field(14, note, t.memo.add_single(note))}));
    }
    return t;
}

TEST(ExportSalvage, AMemoValueLostIsNullAndTheRestOfItsRecordKept)
{
    MemoTable t = memo_table();
    // Record 3's pointer names a block that is no memo block.
    t.layout.records[2][8 + 4 + 1] = 0x7F;
    TempDir dir;
    write_table(dir / "T.DB", t.layout);
    write_file(dir / "T.MB", t.memo.bytes);
    RunResult run = run_export(dir.path, {"-q", "--salvage", "T"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, "Name,Notes\r\nN0,note number 0\r\nN1,note number 1\r\nN2,\r\nN3,note number 3\r\n"
                           "N4,note number 4\r\nN5,note number 5\r\n");
    EXPECT_EQ(run.errors, "dbscribe-export: T.MB: memo file missing or damaged; 1 memo value lost, written as NULL\n");

    RunResult strict = run_export(dir.path, {"-q", "T"});
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.errors, "dbscribe-export: T.MB: memo file missing or damaged at record 3 of 6\n");

    // A memo file is named as its folder lists it.
    std::filesystem::rename(dir / "T.MB", dir / "t.mb");
    EXPECT_EQ(run_export(dir.path, {"-q", "--salvage", "T"}).errors,
              "dbscribe-export: t.mb: memo file missing or damaged; 1 memo value lost, written as NULL\n");
    EXPECT_EQ(run_export(dir.path, {"-q", "T"}).errors,
              "dbscribe-export: t.mb: memo file missing or damaged at record 3 of 6\n");

    std::filesystem::remove(dir / "t.mb");
    RunResult missing = run_export(dir.path, {"-q", "-f", "jsonl", "--salvage", "T"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.console.substr(0, 28), "{\"Name\":\"N0\",\"Notes\":null}\n{");
    EXPECT_EQ(missing.errors, "dbscribe-export: T.MB: memo file missing or damaged; 6 memo values lost, written as null\n");
}

TEST(ExportSalvage, ListTellsWhereTheChainIsDamaged)
{
    TempDir dir;
    write_table(dir / "T.DB", damaged_table());
    write_table(dir / "U.DB", chained_table());
    RunResult run = run_export(dir.path, {"--list", "T", "U"});
    // Damage is something --list reports and not a failure of the run, so the status stays 0.
    EXPECT_EQ(run.status, 0) << run.errors;
    // Position 11 is the last before the damage, block 1 + 121 mod 28 = 10.
    EXPECT_EQ(run.console, "T.DB: Paradox 3.0, 224 records, 3 fields, code page 437 (none stated), memo file not "
                           "needed, 0 key fields, damaged block chain after 96 of 224 records, past block " +
                               std::to_string(block_of(damaged_table(), 11)) +
                               "; --salvage keeps 216, 8 lost\n"
                               "U.DB: Paradox 3.0, 224 records, 3 fields, code page 437 (none stated), memo file not "
                               "needed, 0 key fields\n");
    RunResult json = run_export(dir.path, {"--list", "-f", "jsonl", "T", "U"});
    write_file(dir / "list.jsonl", text_bytes(json.console));
    int status = 0;
    // Python does not allow a for statement after import on one line, so the quoted program holds
    // a real line break. U has no damage, which prints as None.
    std::string read = command_output("python3 -c 'import json, sys\nfor line in open(sys.argv[1]): "
                                      "print(json.loads(line)[\"damage\"])' " + dir / "list.jsonl",
                                      status);
    EXPECT_EQ(read, "{'kind': 'damaged block chain', 'records_before': 96, 'last_sound_block': " +
                        std::to_string(block_of(damaged_table(), 11)) +
                        ", 'salvage_keeps': 216, 'salvage_loses': 8}\nNone\n");
}

TEST(ExportSalvage, OutputsUnchangedWithoutIt)
{
    TempDir dir;
    write_table(dir / "T.DB", damaged_table());
    RunResult run = run_export(dir.path, {"-q", "-d", "out", "T"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "dbscribe-export: T.DB: damaged block chain after 96 of 224 records\n");
    // Without --salvage not even the 96 records before the damage are left in a file.
    EXPECT_FALSE(std::filesystem::exists(dir / "out/T.csv"));

    // A sound table comes out byte for byte as without --salvage.
    write_table(dir / "U.DB", chained_table());
    for (const std::vector<std::string>& form : {std::vector<std::string>{"-f", "csv"}, {"-f", "jsonl"},
                                                  {"-f", "sql", "--dialect", "postgresql"}}) {
        std::vector<std::string> args = form;
        args.push_back("U");
        RunResult plain = run_export(dir.path, args);
        // Added after the plain run, so that the two runs differ in this option alone.
        args.insert(args.begin(), "--salvage");
        RunResult salvaged = run_export(dir.path, args);
        EXPECT_EQ(salvaged.status, 0);
        EXPECT_EQ(salvaged.console, plain.console);
        EXPECT_EQ(salvaged.errors, plain.errors);
    }
}

}  // namespace
