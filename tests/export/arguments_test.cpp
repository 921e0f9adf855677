// The tables that the arguments name: directories, companion files, paths
// of other extensions, and wildcards on Windows.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "support/conversion.h"

namespace {

// The set sorts the names, so comparisons do not depend on the order in which the file system
// lists them. Subfolders are listed by name but not entered.
std::set<std::string> names_in(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// A folder as Paradox leaves it: tables named in either case, their memo
// and index files, other files and a subfolder.
void make_folder(const TempDir& dir)
{
    // The argument of mixed_table is the record count, so the number of rows in an output tells
    // which table it came from.
    std::filesystem::create_directories(dir / "data/sub");
    write_table(dir / "data/A.DB", mixed_table(1));
    write_table(dir / "data/b.db", mixed_table(2));
    write_table(dir / "data/C.Db", mixed_table(3));
    write_table(dir / "data/sub/D.DB", mixed_table(4));
    for (const char* other : {"A.PX", "b.X02", "b.YG0", "C.MB", "C.VAL", "notes.txt"})
        write_file(dir / ("data/" + std::string(other)), text_bytes("not a table"));
}

TEST(ExportArguments, ADirectoryStandsForItsTables)
{
    TempDir dir;
    make_folder(dir);
    // data/sub/D.DB has no output: a directory stands for the tables directly in it, not for those
    // of its subfolders. Output names keep the case of the table's name and change the extension
    // to .csv.
    RunResult run = run_export(dir.path, {"-d", "out", "data"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(names_in(dir / "out"), (std::set<std::string>{"A.csv", "b.csv", "C.csv"}));
    EXPECT_EQ(read_file(dir / "out/C.csv"), "Name,Count,Value\r\nR0,0,0\r\nR1,1,0.25\r\nR2,2,0.5\r\n");

    // As the shell expands data/*: the companion files are skipped, told once.
    std::vector<std::string> args = {"-d", "all"};
    // Nine paths result. A.PX, b.X02, b.YG0, C.MB and C.VAL are the five companions; notes.txt has
    // no companion's extension, so it is tried as a table and becomes the one failure of four.
    for (const std::string& name : names_in(dir / "data"))
        if (name != "sub")
            args.push_back("data/" + name);
    run = run_export(dir.path, args);
    EXPECT_EQ(run.errors, "dbscribe-export: 5 memo, index and other companion files of tables were skipped\n"
                          "dbscribe-export: data/notes.txt: invalid table header\n"
                          "dbscribe-export: 1 of 4 tables failed\n");
    EXPECT_EQ(names_in(dir / "all"), (std::set<std::string>{"A.csv", "b.csv", "C.csv"}));
    // With -q the notice about the skipped A.PX is left out as well.
    EXPECT_EQ(run_export(dir.path, {"-q", "-d", "quiet", "data/A.DB", "data/A.PX"}).errors, "");

    std::filesystem::create_directory(dir / "empty");
    // A directory that yields no table is an error with status 1, not an empty success.
    run = run_export(dir.path, {"empty"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "dbscribe-export: empty: a directory without Paradox tables (.db files)\n");
}

// A folder's subfolder named like a table is no table of it; of T.DB and
// T.db, the argument T reads T.DB, as Paradox names its tables.
TEST(ExportArguments, NamesLikeTables)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "data/SUB.DB");
    write_table(dir / "data/T.DB", mixed_table(2));
    RunResult run = run_export(dir.path, {"-d", "out", "data"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(names_in(dir / "out"), (std::set<std::string>{"T.csv"}));
    if (running_on_windows())
        return;  // a name in one case only there
    write_table(dir / "data/T.db", mixed_table(1));
    for (const char* argument : {"data/T", "data/t"}) {
        SCOPED_TRACE(argument);
        run = run_export(dir.path, {"-q", "--no-header", argument});
        EXPECT_EQ(run.console, "R0,0,0\r\nR1,1,0.25\r\n");
    }
    std::filesystem::remove(dir / "data/T.DB");
    run = run_export(dir.path, {"-q", "--no-header", "data/T"});
    EXPECT_EQ(run.console, "R0,0,0\r\n");
}

TEST(ExportArguments, APathOfAnotherExtensionIsReadAsNamed)
{
    TempDir dir;
    // The table is really in counts.txt and there is no counts.DB, so success shows that the
    // extension was not replaced.
    write_table(dir / "counts.txt", mixed_table(2));
    RunResult run = run_export(dir.path, {"-f", "jsonl", "counts.txt"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.console, "{\"Name\":\"R0\",\"Count\":0,\"Value\":0}\n{\"Name\":\"R1\",\"Count\":1,\"Value\":0.25}\n");
    run = run_export(dir.path, {"-d", "out", "counts.txt"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(names_in(dir / "out"), (std::set<std::string>{"counts.csv"}));

    // A table's name and an output's name may be alike.
    write_table(dir / "sample.DB", mixed_table(1));
    run = run_export(dir.path, {"-f", "sql", "-o", "sample", "sample"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(read_file(dir / "sample").substr(0, 7), "BEGIN;\n");
    // The first run left a file named sample beside sample.DB. The argument sample must still mean
    // the table, or this run would read its own earlier output.
    run = run_export(dir.path, {"-f", "sql", "-o", "sample", "sample"});
    EXPECT_EQ(run.status, 0) << run.errors;

    // Messages name a path as it was written.
    write_table(dir / "b.db", looping_table());
    const std::pair<const char*, const char*> named[] = {
        {"b.db", "b.db: damaged block chain"}, {"B.DB", "B.DB: damaged block chain"},
        {"b", "b.db: damaged block chain"}, {"gone.txt", "gone.txt: No such file or directory"},
        {"gone", "gone.DB: No such file or directory"},
    };
    for (const auto& [argument, text] : named) {
        run = run_export(dir.path, {"-q", argument});
        EXPECT_EQ(run.status, 1);
        // 17 is the length of "dbscribe-export: ". Whatever follows the expected text in the
        // message is not compared.
        EXPECT_EQ(run.errors.substr(0, 17 + std::strlen(text)), std::string("dbscribe-export: ") + text);
    }
}

TEST(ExportArguments, WildcardsOnWindows)
{
    if (!running_on_windows())
        GTEST_SKIP() << "a POSIX shell expands wildcards itself";
    TempDir dir;
    make_folder(dir);
    RunResult run = run_export(dir.path, {"-d", "out", "data\\*.db"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(names_in(dir / "out"), (std::set<std::string>{"A.csv", "b.csv", "C.csv"}));
    run = run_export(dir.path, {"-d", "one", "data/?.DB"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(names_in(dir / "one"), (std::set<std::string>{"A.csv", "b.csv", "C.csv"}));
    // A wildcard's files that are not tables are passed over with the companions.
    run = run_export(dir.path, {"-d", "every", "data\\*.*"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "dbscribe-export: 6 memo, index and other companion files of tables were skipped\n");
    EXPECT_EQ(names_in(dir / "every"), (std::set<std::string>{"A.csv", "b.csv", "C.csv", "D.csv"}));
}

}  // namespace
