/*
 * Checks which files the program may write, and that a refused run leaves the user's files as they
 * were. A test builds a table in a fresh TempDir, adds links, devices or a memo file, runs the
 * program there and compares exit status, console text and files with what is expected. Where
 * nothing may change, a snapshot is taken after the setup and again after the run. Expected
 * console text starts with banner, a char pointer, so literals are wrapped in std::string before
 * they are joined to it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "support/conversion.h"

namespace {

// Every entry of a directory: a file's bytes, or a link's target.
std::map<std::string, std::string> snapshot(const std::string& dir)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        // Links are told apart first, since reading through one would give its target's bytes, and
        // a dangling one has none. Recording the target also shows when a run has replaced a link
        // by a file.
        if (entry.is_symlink())
            entries[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
        else
            entries[name] = read_file(entry.path().string());
    }
    return entries;
}

struct LinkCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> symlinks;  // link, target
    // The order is the reverse of symlinks: the existing file first, then the new link.
    std::vector<std::pair<std::string, std::string>> hard_links;
    std::string text_name;
    std::string message;
};

// The text file's name decides the report's: with M.TXT the report is M.STR. Where M.STR is a link
// to M.TXT, which does not exist yet, creating either would create the other, so the names clash
// before there is a file to compare.
TEST(OutputPaths, NamesThatAreTheTableOrEachOtherChangeNothing)
{
    const LinkCase cases[] = {
        {"report a link to the table", {{"OUT.STR", "T.DB"}}, {}, "OUT.TXT",
         "Structure report OUT.STR would overwrite the table.\n"},
        {"report a hard link to the table", {}, {{"T.DB", "OUT.STR"}}, "OUT.TXT",
         "Structure report OUT.STR would overwrite the table.\n"},
        {"report a dangling link to the text file", {{"M.STR", "M.TXT"}}, {}, "M.TXT",
         "Output file M.TXT would be overwritten by the structure report.\n"},
        {"text file a dangling link to the report", {{"D.TXT", "D.STR"}}, {}, "D.TXT",
         "Output file D.TXT would be overwritten by the structure report.\n"},
        {"text file a link to the table", {{"L.TXT", "T.DB"}}, {}, "L.TXT",
         "Output file L.TXT would overwrite the table.\n"},
        {"text file the memo file", {}, {}, "T.MB", "Output file T.MB would overwrite the memo file.\n"},
        {"text file a link to the memo file", {{"L.TXT", "T.MB"}}, {}, "L.TXT",
         "Output file L.TXT would overwrite the memo file.\n"},
        {"text file a hard link to the memo file", {}, {{"T.MB", "H.TXT"}}, "H.TXT",
         "Output file H.TXT would overwrite the memo file.\n"},
        {"report a link to the memo file", {{"OUT.STR", "T.MB"}}, {}, "OUT.TXT",
         "Structure report OUT.STR would overwrite the memo file.\n"},
    };
    for (const LinkCase& c : cases) {
        TempDir dir;
        write_table(dir / "T.DB", mixed_table(3));
        // A memo file beside the table is the user's too, whether the table needs it or not.
        write_file(dir / "T.MB", Bytes(4096, 0));
        for (const auto& [link, target] : c.symlinks)
            ASSERT_EQ(symlink(target.c_str(), (dir / link).c_str()), 0);
        // A hard link needs its file to exist, so the table and memo file are written before this;
        // a symbolic link may dangle.
        for (const auto& [existing, link] : c.hard_links)
            ASSERT_EQ(::link((dir / existing).c_str(), (dir / link).c_str()), 0);
        // Taken after the links are made, so equality afterwards means that no entry was created,
        // emptied, replaced or removed.
        auto before = snapshot(dir.path);
        RunResult run = run_program(dir.path, {"T", c.text_name});
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(run.console, banner + c.message) << c.what;
        EXPECT_EQ(snapshot(dir.path), before) << c.what;
    }
}

// A table whose one record has a memo value in the memo file.
TableSpec note_table(MemoFile& memo)
{
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{1, 4, "Id"}, {12, 12, "Note"}};
    Bytes note = text_bytes("a note of some length");
    layout.records = {record({alpha("one", 4), memo_field(12, note, memo.add_single(note))})};
    return layout;
}

TEST(OutputPaths, TheMemoFileIsOneThatWasThereBeforeTheRun)
{
    MemoFile memo;
    TableSpec layout = note_table(memo);
    {
        // Found without regard to case, through a link too.
        TempDir dir;
        write_table(dir / "T.DB", layout);
        write_file(dir / "t.mb", memo.bytes);
        ASSERT_EQ(symlink("t.mb", (dir / "L.TXT").c_str()), 0);
        auto before = snapshot(dir.path);
        // The table is T.DB and the memo file t.mb, so the clash is found only if the program
        // matches the memo file's name without case and follows L.TXT to it.
        RunResult run = run_program(dir.path, {"T", "L.TXT", "O2"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.console, banner + std::string("Output file L.TXT would overwrite the memo file.\n"));
        EXPECT_EQ(snapshot(dir.path), before);
    }
    if (running_on_windows())
        return;  // T.MB and t.mb are one name there
    {
        // A text file named T.MB beside t.mb is a new file, and t.mb the memo file read.
        TempDir dir;
        write_table(dir / "T.DB", layout);
        write_file(dir / "t.mb", memo.bytes);
        RunResult run = run_program(dir.path, {"T", "T.MB", "O2"});
        EXPECT_EQ(run.status, 0) << run.console;
        // The whole note shows that t.mb was read while T.MB was being written; the next check
        // shows that t.mb kept its bytes.
        EXPECT_EQ(read_file(dir / "T.MB"), "one\ta note of some length\r\n");
        EXPECT_EQ(read_file(dir / "t.mb"), std::string(memo.bytes.begin(), memo.bytes.end()));
    }
    {
        // Without a memo file, the text file the run creates does not become one.
        TempDir dir;
        write_table(dir / "T.DB", layout);
        RunResult run = run_program(dir.path, {"T", "T.MB", "O2"});
        // The run has created T.MB itself by the time it needs the memo value, yet must report it
        // as missing. The new file stays behind, empty.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.console, banner + std::string("\nMemo file T.MB is missing or damaged at record 1 of 1.\n"));
        EXPECT_EQ(read_file(dir / "T.MB"), "");
    }
}

TEST(Console, StandardOutputThatIsTheTableOrItsMemoFile)
{
    if (running_on_windows() || running_under_node())
        GTEST_SKIP() << "wine and node give a program no file identity for the standard output it inherits";
    struct ConsoleCase {
        const char* console_file;
        std::vector<std::string> args;
        const char* message;
    };
    const ConsoleCase cases[] = {
        {"T.DB", {"T", "OUT.TXT"}, "Console output would be written into T.DB.\n"},
        {"t.mb", {"T", "OUT.TXT", "O2"}, "Console output would be written into T.MB.\n"},
        {"T.DB", {"T"}, "Console output would be written into T.DB.\n"},
    };
    for (const ConsoleCase& c : cases) {
        TempDir dir;
        MemoFile memo;
        // note_table fills memo here, before its bytes are written on the next line.
        write_table(dir / "T.DB", note_table(memo));
        write_file(dir / "t.mb", memo.bytes);
        auto before = snapshot(dir.path);
        RunSetting setting;
        setting.console_file = c.console_file;
        // Opening with ">" would empty the table before the program started; appending leaves it
        // whole, so a change in the snapshot is the program's doing.
        setting.console_append = true;
        RunResult run = run_program(dir.path, c.args, setting);
        EXPECT_EQ(run.status, 1) << c.console_file;
        // The message is expected on standard error, since standard output is the very file to be
        // protected. Not even the banner may reach it, as the snapshot check shows.
        EXPECT_EQ(run.errors, c.message) << c.console_file;
        EXPECT_EQ(snapshot(dir.path), before) << c.console_file;
    }
}

TEST(OutputPaths, TextFileOrReportThatIsTheConsoleOutput)
{
    if (running_on_windows() || running_under_node())
        GTEST_SKIP() << "wine and node give a program no file identity for the standard output it inherits";
    struct ConsoleCase {
        const char* console_file;
        const char* message;
    };
    const ConsoleCase cases[] = {
        {"S.TXT", "Output file S.TXT is also the console output.\n"},
        {"S.STR", "Output file S.STR is also the console output.\n"},
    };
    for (const ConsoleCase& c : cases) {
        TempDir dir;
        Bytes table = build_table(mixed_table(300));
        write_file(dir / "T.DB", table);
        RunSetting setting;
        // Without console_append the file is new and holds just the program's output, so it can be
        // compared with banner and message as a whole.
        setting.console_file = c.console_file;
        RunResult run = run_program(dir.path, {"T", "S.TXT"}, setting);
        EXPECT_EQ(run.status, 1) << c.console_file;
        EXPECT_EQ(read_file(dir / c.console_file), banner + std::string(c.message));
        // Only the table and the console's file are there.
        EXPECT_EQ(snapshot(dir.path).size(), 2u) << c.console_file;
        EXPECT_EQ(read_file(dir / "T.DB"), std::string(table.begin(), table.end()));
    }
}

TEST(OutputPaths, DevicesMayBeBothOutputs)
{
    if (running_on_windows())
        GTEST_SKIP() << "no /dev/null on Windows";
    TempDir dir;
    write_table(dir / "T.DB", mixed_table(3));
    ASSERT_EQ(symlink("/dev/null", (dir / "N.TXT").c_str()), 0);
    // Both outputs now lead to the same device. Two regular files that were one would be refused,
    // but nothing is overwritten in a device, so this run must succeed.
    ASSERT_EQ(symlink("/dev/null", (dir / "N.STR").c_str()), 0);
    RunResult run = run_program(dir.path, {"T", "N.TXT"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, banner + progress_and_final(3));
}

TEST(OutputPaths, NamesThatDifferOnlyInCase)
{
    TempDir dir;
    write_table(dir / "T.DB", mixed_table(3));
    auto before = snapshot(dir.path);
    // The report's name is the text file's with the extension STR, here y.STR, which differs from
    // y.str in case alone.
    RunResult run = run_program(dir.path, {"T", "y.str"});
    if (running_on_windows()) {
        // y.str and y.STR are one file there.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.console, banner + std::string("Output file y.str would be overwritten by the structure report.\n"));
        EXPECT_EQ(snapshot(dir.path), before);
    } else {
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(read_file(dir / "y.str").size(), 3 * mixed_line);
        EXPECT_NE(read_file(dir / "y.STR"), "");
    }
}

TEST(TableFiles, OnlyARegularFileIsATable)
{
    if (running_on_windows() || running_under_node())
        GTEST_SKIP() << "FIFOs are written only by the native POSIX build";
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "D.DB").c_str(), 0755), 0);
    // Nobody writes to this FIFO, so a plain open for reading would block for good, and /dev/zero
    // below would supply bytes without end.
    ASSERT_EQ(mkfifo((dir / "F.DB").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir / "Z.DB").c_str()), 0);
    // An output file from before the run: its text must survive, which shows that the table is
    // refused before the output is opened.
    write_file(dir / "OUT.TXT", Bytes{'k', 'e', 'e', 'p'});
    for (const char* name : {"D", "F", "Z"}) {
        RunSetting setting;
        // A program that hangs on the FIFO or the device is killed after 30 seconds and fails the
        // timed_out check, instead of holding up the tests for the default 120.
        setting.seconds = 30;
        RunResult run = run_program(dir.path, {name, "OUT.TXT"}, setting);
        EXPECT_FALSE(run.timed_out) << name;
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_EQ(run.console, banner + std::string("Open error on ") + name + ".DB\n");
        EXPECT_EQ(read_file(dir / "OUT.TXT"), "keep") << name;
        EXPECT_FALSE(file_exists(dir / "OUT.STR")) << name;
    }
}

TEST(TableFiles, DirectoryAsTheTable)
{
    // The directory case again, without the skips of the test above, and with no OUT.TXT
    // beforehand, so that creating one would show.
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "D.DB").c_str(), 0755), 0);
    RunResult run = run_program(dir.path, {"D", "OUT.TXT"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.console, banner + std::string("Open error on D.DB\n"));
    EXPECT_FALSE(file_exists(dir / "OUT.TXT"));
}

// The text expected for a mixed_table of that many records, which are numbered from 0.
std::string mixed_text(int records)
{
    std::string text;
    for (int i = 0; i < records; ++i)
        text += mixed_record_text(i);
    return text;
}

TEST(Console, ClosedStandardDescriptorsAreNotTakenByFiles)
{
    if (running_on_windows())
        GTEST_SKIP() << "descriptors are a POSIX matter";
    TempDir dir;
    write_table(dir / "T.DB", mixed_table(20000));
    RunSetting setting;
    // POSIX gives a newly opened file the lowest free descriptor. With 0 to 2 closed, the table or
    // text file could become descriptor 1 or 2, and console output would then land in it.
    setting.closed_standard = true;
    RunResult run = run_program(dir.path, {"T", "C.TXT"}, setting);
    EXPECT_EQ(run.status, 0);
    // EXPECT_TRUE on the comparison, unlike EXPECT_EQ, does not print both long texts when they
    // differ.
    EXPECT_TRUE(read_file(dir / "C.TXT") == mixed_text(20000));
}

TEST(Console, AConsolePipeThatClosesDoesNotStopTheConversion)
{
    if (running_on_windows())
        GTEST_SKIP() << "SIGPIPE is a POSIX matter";
    TempDir dir;
    // A long run, so that the program is still at work after the pipe's reader has gone.
    const int records = 200000;
    write_table(dir / "T.DB", mixed_table(records));
    RunSetting setting;
    setting.console_pipe = true;
    RunResult run = run_program(dir.path, {"T", "H.TXT"}, setting);
    // A write to a pipe without a reader raises SIGPIPE, which ends a process by default. Signal
    // 0, status 0 and the complete text together show that the console's loss did not cut the
    // conversion short.
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(read_file(dir / "H.TXT") == mixed_text(records));
}

}  // namespace
