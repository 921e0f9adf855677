// What is at an output's name, and the files a run makes and removes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "support/conversion.h"

namespace {

// What mixed_table(5) becomes as CSV, with CRLF line ends. The tests compare whole files with it,
// so a partly written output fails too.
const std::string five_records = "Name,Count,Value\r\nR0,0,0\r\nR1,1,0.25\r\nR2,2,0.5\r\nR3,3,0.75\r\nR4,4,1\r\n";

std::set<std::string> names_in(const std::string& dir)
{
    // Links, directories and hidden files are included but not what lies inside a subdirectory. A
    // temporary left behind shows as one name too many.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

mode_t mode_of(const std::string& path)
{
    // stat follows links, so this is the mode of the file at the end of them. The mask drops the
    // file type and keeps the permission, set-id and sticky bits; a file that cannot be read up
    // gives 0.
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST(ExportOutputs, ASymbolicLinkStaysAndItsTargetIsReplaced)
{
    if (running_on_windows())
        GTEST_SKIP() << "symbolic links are a POSIX matter here";
    TempDir dir;
    write_table(dir / "G.DB", mixed_table(5));
    std::filesystem::create_directory(dir / "sub");
    write_file(dir / "sub/real.csv", text_bytes("old"));
    ASSERT_EQ(symlink("sub/real.csv", (dir / "link.csv").c_str()), 0);
    // A chain of two links, the last one dangling.
    ASSERT_EQ(symlink("dangling.csv", (dir / "sub/next.csv").c_str()), 0);
    // A relative target is read from the link's own folder, so chain.csv leads to sub/next.csv,
    // and that one to sub/dangling.csv and not to a file beside chain.csv.
    ASSERT_EQ(symlink("sub/next.csv", (dir / "chain.csv").c_str()), 0);
    for (const char* name : {"link.csv", "chain.csv"}) {
        RunResult run = run_export(dir.path, {"-o", name, "G"});
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_TRUE(is_link(dir / name)) << name;
    }
    EXPECT_EQ(read_file(dir / "sub/real.csv"), five_records);
    EXPECT_EQ(read_file(dir / "sub/dangling.csv"), five_records);
    // The missing target was made where the last link points, the middle link is still there, and
    // no temporary stays beside them.
    EXPECT_EQ(names_in(dir / "sub"), (std::set<std::string>{"real.csv", "next.csv", "dangling.csv"}));
}

TEST(ExportOutputs, AFifoIsWrittenInto)
{
    if (running_on_windows() || running_under_node())
        GTEST_SKIP() << "FIFOs are written only by the native POSIX build";
    TempDir dir;
    write_table(dir / "G.DB", mixed_table(5));
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO waits for the other end, so the reader needs a thread of its own, started
    // before the run. The join comes before received is looked at, since the thread writes to it.
    std::thread reader([&] { received = read_file(dir / "pipe"); });
    RunResult run = run_export(dir.path, {"-o", "pipe", "G"});
    reader.join();
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(received, five_records);
    struct stat status;
    // Looks at the name itself: a finished file renamed over the pipe would show here as a regular
    // file.
    ASSERT_EQ(lstat((dir / "pipe").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"G.DB", "pipe"}));

    // Standard output by its name in /dev, here a file that no name leads to any more.
    run = run_export(dir.path, {"-o", "/dev/stdout", "G"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.console, five_records);
    EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"G.DB", "pipe"}));

    // A device: the null device stays what it is.
    run = run_export(dir.path, {"-o", "/dev/null", "G"});
    EXPECT_EQ(run.status, 0) << run.errors;
    // Writing through a temporary and a rename would put a regular file at this name, if the
    // user's rights allowed it.
    ASSERT_EQ(stat("/dev/null", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
}

TEST(ExportOutputs, AReplacedFileKeepsItsModeAndANewOneGetsTheUmasks)
{
    if (running_on_windows())
        GTEST_SKIP() << "modes are a POSIX matter";
    TempDir dir;
    write_table(dir / "G.DB", mixed_table(5));
    write_file(dir / "kept.csv", text_bytes("old"));
    // Read-only for everyone, so an ordinary user could not open it for writing. The export still
    // succeeds, and the new content has to come with the old mode.
    ASSERT_EQ(chmod((dir / "kept.csv").c_str(), 0444), 0);
    RunResult run = run_export(dir.path, {"-o", "kept.csv", "G"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(read_file(dir / "kept.csv"), five_records);
    EXPECT_EQ(mode_of(dir / "kept.csv"), 0444u);

    // The program inherits this mask: 0666 without the bits of 027 is 0640. It is put back before
    // the checks so that the rest of the test process does not go on with it.
    mode_t old_mask = umask(027);
    run = run_export(dir.path, {"-o", "new.csv", "G"});
    RunResult in_directory = run_export(dir.path, {"-d", "out", "G"});
    umask(old_mask);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(mode_of(dir / "new.csv"), 0640u);
    EXPECT_EQ(in_directory.status, 0) << in_directory.errors;
    EXPECT_EQ(mode_of(dir / "out/G.csv"), 0640u);
}

TEST(ExportOutputs, ANameThatFitsNeverFailsForItsTemporary)
{
    TempDir dir;
    write_table(dir / "G.DB", mixed_table(5));
    // Common file systems allow names of 255 bytes. The lengths leave 15, 8, 4 and 0 bytes to
    // spare, so a temporary named by adding a suffix to the output's name would be too long for
    // some or all of them.
    for (size_t length : {240u, 247u, 251u, 255u}) {
        std::string name = std::string(length - 4, 'n') + ".csv";
        RunResult run = run_export(dir.path, {"-o", name, "G"});
        EXPECT_EQ(run.status, 0) << length << run.errors;
        EXPECT_EQ(read_file(dir / name), five_records) << length;
        std::filesystem::remove(dir / name);
    }
    EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"G.DB"}));
}

TEST(ExportOutputs, AnOutputThatCannotBePutInPlaceFailsAndLeavesNoTemporary)
{
    TempDir dir;
    write_table(dir / "G.DB", mixed_table(5));
    // A file cannot be renamed over a directory, so the failure comes when the output is to take
    // its name.
    std::filesystem::create_directory(dir / "out.csv");
    RunResult run = run_export(dir.path, {"-o", "out.csv", "G"});
    EXPECT_EQ(run.status, 1);
    // Only the start is compared, because the reason after it can differ between systems.
    EXPECT_EQ(run.errors.find("dbscribe-export: out.csv: "), 0u) << run.errors;
    EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"G.DB", "out.csv"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "out.csv"));

    // -d naming a file.
    write_file(dir / "plain", text_bytes("x"));
    run = run_export(dir.path, {"-d", "plain", "G"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "dbscribe-export: plain: Not a directory\n");
}

// A table of five records with a BYTES value each, or one whose block
// chain leads back to its first block after records_before_damage of them.
TableSpec table_with_blobs(int records_before_damage, uint8_t fill)
{
    // With 0 records before the damage the table is whole and has five. The fill byte tells which
    // table a blob file came from, and the byte after it is the record's number.
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{1, 4, "Id"}, {24, 2, "Raw"}};
    int records = records_before_damage > 0 ? records_before_damage : 5;
    for (int r = 0; r < records; ++r)
        layout.records.push_back(record({alpha(std::to_string(r), 4), Bytes{fill, static_cast<uint8_t>(r + 1)}}));
    if (records_before_damage > 0) {
        // The header promises five records while two are written, so a reader has to go on to the
        // next block and meets the chain that leads back.
        layout.record_count = 5;
        layout.patches = {{2048, 1}};
    }
    return layout;
}

TEST(ExportOutputs, TheBlobFilesOfAFailedTableAreNotPutInPlace)
{
    TempDir dir;
    write_table(dir / "T.DB", table_with_blobs(0, 0xAA));
    RunResult run = run_export(dir.path, {"--blobs", "files", "-o", "t.csv", "T"});
    ASSERT_EQ(run.status, 0) << run.errors;
    std::set<std::string> files = names_in(dir / "files");
    EXPECT_EQ(files.size(), 5u);

    // The same table name as before, so its blob files would get the same names. Its first two
    // records are readable and carry 0xBB, which leaves time to write blobs before the damage is
    // met.
    write_table(dir / "T.DB", table_with_blobs(2, 0xBB));
    run = run_export(dir.path, {"--blobs", "files", "-o", "t.csv", "T"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "dbscribe-export: T.DB: damaged block chain after 2 of 5 records\n");
    EXPECT_EQ(names_in(dir / "files"), files);
    // Field 2 of records 1 and 2, still with the 0xAA of the first run. Equal names alone would
    // not show that the files had kept their content.
    EXPECT_EQ(read_file(dir / "files/T-2-1.bin"), "\xAA\x01");
    EXPECT_EQ(read_file(dir / "files/T-2-2.bin"), "\xAA\x02");
    EXPECT_EQ(read_file(dir / "t.csv").substr(0, 7), "Id,Raw\r");
}

}  // namespace
