#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

#include "support/conversion.h"

namespace {

std::string ends_message(int written, int count)
{
    return "\nTable T.DB ends after " + std::to_string(written) + " of " + std::to_string(count) + " records.\n";
}

std::string damaged_message(int written, int count)
{
    return "\nDamaged block chain in T.DB after " + std::to_string(written) + " of " + std::to_string(count) +
           " records.\n";
}

std::string progress(int written)
{
    std::string console;
    // A progress line appears at records 1, 101, 201 and so on, so 250 records give three lines,
    // 70 give one and 0 give none.
    for (int n = 1; n <= written; n += 100)
        console += "\rRECORDS CONVERTED: " + std::to_string(n);
    return console;
}

struct HeaderCase {
    const char* what;
    std::map<size_t, uint8_t> patches;
};

TEST(DamagedTables, HeadersOutsideTheModelAreRefused)
{
    std::map<size_t, uint8_t> unterminated_names;
    // Names start after 171 bytes and 6 more for each of the three fields, at 189. Filling from
    // there to 2047 leaves no NUL inside the header.
    for (size_t at = 171 + 18; at < 2048; ++at)
        unterminated_names[at] = 'x';
    // Where a patch changes a field's size, it also changes the record size at offset 0. From 5 +
    // 2 + 8 = 15 bytes, a 1-byte short gives 14 and a 3-byte date as the last field gives 10. The
    // sizes still add up, so only the rule for that field type can refuse the header.
    const HeaderCase cases[] = {
        {"field count 0x80", {{33, 0x80}}},
        {"field count 0xFF", {{33, 0xFF}}},
        {"block size 0", {{5, 0}}},
        {"block size 32", {{5, 32}}},
        {"block size negative", {{5, 0xFF}}},
        {"record size 0", {{0, 0}, {1, 0}}},
        {"record size too large", {{0, 16}}},
        {"record size too small", {{0, 14}}},
        {"short field of 1 byte", {{91, 1}, {0, 14}}},
        {"numeric field of 7 bytes", {{93, 7}, {0, 14}}},
        {"date field of 3 bytes", {{92, 2}, {93, 3}, {0, 10}}},
        {"dollar field of 7 bytes", {{92, 5}, {93, 7}, {0, 14}}},
        {"names not terminated", unterminated_names},
    };
    for (const HeaderCase& c : cases) {
        TableSpec layout = mixed_table(3);
        layout.patches = c.patches;
        TempDir dir;
        write_table(dir / "T.DB", layout);
        RunResult run = run_program(dir.path, {"T", "OUT.TXT", "X"});
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(run.console, banner + std::string("Invalid parameter X ignored.\nInvalid table header in T.DB\n"))
            << c.what;
        EXPECT_FALSE(file_exists(dir / "OUT.STR")) << c.what;
        EXPECT_TRUE(file_exists(dir / "OUT.TXT")) << c.what;
        EXPECT_EQ(read_file(dir / "OUT.TXT"), "") << c.what;
    }
}

TEST(DamagedTables, AFieldCountOf128IsRefusedWhereTheSizesAddUp)
{
    // 128 fields of 1 byte make a record of 128 bytes, but the count reads as -128.
    TableSpec layout;
    for (int f = 0; f < 128; ++f)
        layout.fields.push_back({1, 1, "F"});
    layout.records = {Bytes(128, 'x')};
    Conversion c = convert(layout);
    EXPECT_EQ(c.run.status, 1);
    EXPECT_EQ(c.run.console, banner + std::string("Invalid table header in T.DB\n"));
}

TEST(DamagedTables, ShortFilesAndLastNameAtTheHeaderEnd)
{
    for (size_t size : {size_t{0}, size_t{1}, size_t{100}, size_t{2047}}) {
        Bytes table = build_table(mixed_table(0));
        table.resize(size);
        Conversion c = convert_bytes(table);
        EXPECT_EQ(c.run.console, banner + std::string("Invalid table header in T.DB\n")) << size;
    }
    // A name whose NUL is the header's last byte still fits.
    TableSpec layout = mixed_table(1);
    for (size_t at = 171 + 18 + 5 + 6; at < 2047; ++at)
        layout.patches[at] = 'x';
    Conversion c = convert(layout);
    EXPECT_EQ(c.run.status, 0);
    EXPECT_EQ(c.text.size(), mixed_line);
}

// Records wholly in the file up to length, walking the chain as the writer laid it out.
int complete_records(size_t length, const std::vector<int>& counts, const std::vector<uint16_t>& chain, size_t record_size)
{
    int complete = 0;
    for (size_t i = 0; i < chain.size(); ++i) {
        // Block numbers start at 1, so block 3 lies at 2048 + 2 * 1024 = 4096. A block opens with
        // 6 bytes that must be present before a record in it counts.
        size_t block = 2048 + (chain[i] - 1u) * 1024;
        // A missing block ends the walk even if later ones in the chain are in the file. With the
        // chain 1, 3, 2 cut at 4000, the 33 records of block 1 count, but the 32 in block 2 do
        // not, since block 3 comes before it.
        if (block + 6 > length)
            return complete;
        for (int r = 0; r < counts[i]; ++r, ++complete)
            if (block + 6 + static_cast<size_t>(r + 1) * record_size > length)
                return complete;
    }
    return complete;
}

TEST(DamagedTables, TruncatedAtEveryOffsetKeepsEveryCompleteRecord)
{
    TableSpec layout = mixed_table(70);
    layout.block_records = {33, 5, 32};
    layout.chain = {1, 3, 2};
    Bytes table = build_table(layout);
    std::string full = convert_bytes(table).text;
    ASSERT_EQ(full.size(), 70 * mixed_line);

    // Each length is a run of its own; they share nothing, so they run side by side.
    std::vector<std::string> failures(table.size() + 1);
    // A worker has its own directory and writes only to the slots of its own lengths, so the
    // vector needs no lock. The worker with w = 3 takes 2051, 2059 and so on; together they cover
    // each length once.
    auto check_lengths = [&](size_t first, size_t step) {
        TempDir dir;
        for (size_t length = first; length <= table.size(); length += step) {
            write_file(dir / "T.DB", Bytes(table.begin(), table.begin() + static_cast<long>(length)));
            RunResult run = run_program(dir.path, {"T", "OUT.TXT"});
            int complete = complete_records(length, layout.block_records, layout.chain, 15);
            std::string text = read_file(dir / "OUT.TXT");
            // The unused rest of the last block may be missing. At 4177 bytes the fifth record of
            // block 3 is complete and the run succeeds; at 4176 only 33 + 4 = 37 records are.
            bool whole = complete == 70;
            std::string console = whole ? banner + progress_and_final(70)
                                        : banner + progress(complete) + ends_message(complete, 70);
            if (run.status != (whole ? 0 : 1) || text != full.substr(0, static_cast<size_t>(complete) * mixed_line) || run.console != console)
                failures[length] = "status " + std::to_string(run.status) + ", console " + run.console;
        }
    };
    std::vector<std::thread> workers;
    const size_t worker_count = 8;
    for (size_t w = 0; w < worker_count; ++w)
        workers.emplace_back(check_lengths, 2048 + w, worker_count);
    for (std::thread& worker : workers)
        worker.join();
    for (size_t length = 2048; length <= table.size(); ++length)
        EXPECT_EQ(failures[length], "") << "cut at " << length;
}

// The patches change a block's next number or its bytes 4 and 5. There, 0x0F and 0x04 give 0x040F
// = 1039, more than a 1024-byte block can hold, and nothing of that block is written. An empty
// chain leaves the blocks in file order.
struct ChainCase {
    const char* what;
    std::vector<int> block_records;
    std::vector<uint16_t> chain;
    uint32_t record_count;
    std::map<size_t, uint8_t> patches;
    // Records that reach the text file. A looping chain writes a block once, so 1, 2, 1 gives 2 +
    // 3 = 5.
    int written;
    // Chooses the expected message: set where the chain repeats a block or a block claims too
    // much, clear where the chain runs out.
    bool damaged;
};

TEST(DamagedTables, ChainsThatEndEarlyOrLoop)
{
    // Blocks are 1024 bytes from offset 2048; each block's next_block is its first two bytes.
    const ChainCase cases[] = {
        {"next block 0", {2, 3}, {}, 9, {}, 5, false},
        {"next block past the end", {2, 3}, {}, 9, {{2048, 9}}, 2, false},
        {"next block at the end", {2, 3}, {}, 9, {{2048, 3}}, 2, false},
        {"loop 1 2 1", {2, 3}, {}, 9, {{3072, 1}}, 5, true},
        {"block loops to itself", {2}, {}, 9, {{2048, 1}}, 2, true},
        {"overfull block", {2, 3}, {}, 5, {{3072 + 4, 0x0F}, {3072 + 5, 0x04}}, 2, true},
        {"empty block skipped", {2, 0, 3}, {}, 5, {}, 5, false},
        {"empty block looping", {2, 0}, {}, 5, {{3072, 2}}, 2, true},
        {"record count past the chain's end", {2, 3}, {1, 3}, 100, {}, 5, false},
        {"a block linking back to another, followed", {2, 3}, {}, 5, {{3072 + 2, 7}}, 5, false},
    };
    for (const ChainCase& c : cases) {
        TableSpec layout = mixed_table(5);
        layout.block_records = c.block_records;
        layout.chain = c.chain;
        layout.record_count = c.record_count;
        layout.patches = c.patches;
        Conversion run = convert(layout);
        int count = static_cast<int>(c.record_count);
        bool complete = c.written == count;
        EXPECT_EQ(run.run.status, complete ? 0 : 1) << c.what;
        std::string tail = complete ? "\rRECORDS CONVERTED: " + std::to_string(count) + "\n"
                                    : (c.damaged ? damaged_message(c.written, count) : ends_message(c.written, count));
        EXPECT_EQ(run.run.console, banner + progress(c.written) + tail) << c.what;
        EXPECT_EQ(run.text.size(), static_cast<size_t>(c.written) * mixed_line) << c.what;
    }
}

// The unnamed namespace keeps this type apart from the different PathCase in paths_test.cpp.
struct PathCase {
    const char* what;
    const char* text_name;
    const char* message;
};

TEST(OutputPaths, TextFileMayNotBeTheTableOrTheReport)
{
    const PathCase cases[] = {
        {"the table's name", "T.DB", "Output file T.DB would overwrite the table.\n"},
        {"the table's path", "./T.DB", "Output file ./T.DB would overwrite the table.\n"},
        {"a hard link to the table", "LINK.TXT", "Output file LINK.TXT would overwrite the table.\n"},
        {"the report's name", "OUT.STR", "Output file OUT.STR would be overwritten by the structure report.\n"},
        {"a hard link to the report", "OTHER.TXT",
         "Output file OTHER.TXT would be overwritten by the structure report.\n"},
    };
    for (const PathCase& c : cases) {
        TempDir dir;
        Bytes table = build_table(mixed_table(2));
        write_file(dir / "T.DB", table);
        // The links give one file two names, so comparing names alone would miss the clash.
        // OTHER.TXT leads to the report name OTHER.STR, which is the same file here.
        ASSERT_EQ(link((dir / "T.DB").c_str(), (dir / "LINK.TXT").c_str()), 0);
        write_file(dir / "OTHER.STR", Bytes{'k', 'e', 'e', 'p'});
        ASSERT_EQ(link((dir / "OTHER.STR").c_str(), (dir / "OTHER.TXT").c_str()), 0);

        RunResult run = run_program(dir.path, {"T", c.text_name});
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(run.console, banner + std::string(c.message)) << c.what;
        // Opening the table for output would have emptied it, so its old contents show that the
        // refusal came first.
        EXPECT_EQ(read_file(dir / "T.DB"), std::string(table.begin(), table.end())) << c.what;
        EXPECT_EQ(read_file(dir / "OTHER.STR"), "keep") << c.what;
        EXPECT_FALSE(file_exists(dir / "OUT.STR")) << c.what;
    }
}

TEST(WriteErrors, FullDiskOnTheTextFile)
{
    for (int records : {3, 1000}) {
        TempDir dir;
        write_table(dir / "T.DB", mixed_table(records));
        // /dev/full can be opened, but a write to it fails as on a full disk.
        ASSERT_EQ(symlink("/dev/full", (dir / "OUT.TXT").c_str()), 0);
        RunResult run = run_program(dir.path, {"T", "OUT.TXT"});
        EXPECT_EQ(run.status, 1) << records;
        // The error shows when the 16,384-byte buffer is first written out.
        int written = records == 3 ? 3 : 16384 / static_cast<int>(mixed_line) + 1;
        // Three records stay in the buffer until the end of the run. With 1000, the first line
        // that no longer fits forces the write, hence the + 1, and progress stops at that record.
        EXPECT_EQ(run.console, banner + progress(written) + "\nWrite error on OUT.TXT\n") << records;
        EXPECT_NE(read_file(dir / "OUT.STR"), "");
    }
}

TEST(WriteErrors, FullDiskOnTheReport)
{
    TempDir dir;
    write_table(dir / "T.DB", mixed_table(3));
    ASSERT_EQ(symlink("/dev/full", (dir / "OUT.STR").c_str()), 0);
    RunResult run = run_program(dir.path, {"T", "OUT.TXT"});
    EXPECT_EQ(run.status, 1);
    // The report is written before any record, so no progress line appears and the text file stays
    // empty.
    EXPECT_EQ(run.console, banner + std::string("Write error on OUT.STR\n"));
    EXPECT_EQ(read_file(dir / "OUT.TXT"), "");
}

}  // namespace
