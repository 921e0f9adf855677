#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "support/conversion.h"

namespace {

// Records numbered 1 to count, one SHORT field each.
TableSpec numbered_table(int count)
{
    TableSpec layout;
    layout.fields = {{3, 2, "N"}};
    for (int i = 1; i <= count; ++i)
        layout.records.push_back(short_value(static_cast<int16_t>(i)));
    return layout;
}

std::string numbered_text(std::initializer_list<int> numbers)
{
    std::string text;
    for (int n : numbers)
        text += std::to_string(n) + "\r\n";
    return text;
}

TEST(RecordStream, BlocksComeInChainOrderNotFileOrder)
{
    TableSpec layout = numbered_table(6);
    layout.block_records = {2, 2, 2};
    layout.chain = {1, 3, 2};
    Conversion c = convert(layout, {"O2"});
    EXPECT_EQ(c.run.status, 0);
    EXPECT_EQ(c.text, numbered_text({1, 2, 3, 4, 5, 6}));
}

TEST(RecordStream, BlockSizes)
{
    for (int size : {1, 2, 31}) {
        TableSpec layout = numbered_table(3);
        layout.block_size_byte = size;
        layout.block_records = {1, 1, 1};
        layout.chain = {1, 3, 2};
        Conversion c = convert(layout, {"O2"});
        EXPECT_EQ(c.run.status, 0) << size;
        EXPECT_EQ(c.text, numbered_text({1, 2, 3})) << size;
    }
}

TEST(RecordStream, LastRecordOffsetGivesTheBlockCount)
{
    TableSpec layout = numbered_table(4);
    layout.block_records = {1, 3};
    Conversion c = convert(layout, {"O2"});
    EXPECT_EQ(c.text, numbered_text({1, 2, 3, 4}));
    // A full 1024-byte block of 2-byte records holds 509.
    Conversion full = convert(numbered_table(1200), {"O2"});
    EXPECT_EQ(full.run.status, 0);
    EXPECT_EQ(full.text.substr(full.text.size() - 12), numbered_text({1199, 1200}));
}

TEST(RecordStream, RecordCountSmallerThanTheChainStopsInsideABlock)
{
    TableSpec layout = numbered_table(6);
    layout.block_records = {2, 4};
    layout.record_count = 3;
    Conversion c = convert(layout, {"O2"});
    EXPECT_EQ(c.run.status, 0);
    EXPECT_EQ(c.text, numbered_text({1, 2, 3}));
    EXPECT_EQ(c.run.console, banner + progress_and_final(3));
}

TEST(RecordStream, SeparatorOnlyBetweenFields)
{
    TableSpec one = numbered_table(2);
    EXPECT_EQ(convert(one, {"O1"}).text, "\"1\"\r\n\"2\"\r\n");
    EXPECT_EQ(convert(one, {"O3"}).text, "1\x12\r\n\x05\r\n" "2\x12\r\n\x05\r\n");

    TableSpec three;
    three.fields = {{3, 2, "A"}, {3, 2, "B"}, {3, 2, "C"}};
    three.records = {record({short_value(1), short_value(2), short_value(3)})};
    EXPECT_EQ(convert(three, {"O1"}).text, "\"1\",\"2\",\"3\"\r\n");
    EXPECT_EQ(convert(three).text, "     1     2     3\r\n");
}

TEST(RecordStream, TableWithoutFieldsWritesTerminatorsOnly)
{
    TableSpec layout;
    layout.record_size = 10;
    layout.records = {Bytes(10, 1), Bytes(10, 2), Bytes(10, 3)};
    Conversion c = convert(layout);
    EXPECT_EQ(c.run.status, 0);
    EXPECT_EQ(c.text, "\r\n\r\n\r\n");
    EXPECT_EQ(convert(layout, {"O3"}).text, "\x12\r\n\x05\r\n\x12\r\n\x05\r\n\x12\r\n\x05\r\n");
}

TEST(RecordStream, ProgressEveryHundredRecords)
{
    const std::pair<int, const char*> cases[] = {
        {0, "\rRECORDS CONVERTED: 0\n"},
        {1, "\rRECORDS CONVERTED: 1\rRECORDS CONVERTED: 1\n"},
        {100, "\rRECORDS CONVERTED: 1\rRECORDS CONVERTED: 100\n"},
        {101, "\rRECORDS CONVERTED: 1\rRECORDS CONVERTED: 101\rRECORDS CONVERTED: 101\n"},
        {250, "\rRECORDS CONVERTED: 1\rRECORDS CONVERTED: 101\rRECORDS CONVERTED: 201\rRECORDS CONVERTED: 250\n"},
    };
    for (const auto& [count, console] : cases) {
        Conversion c = convert(numbered_table(count));
        EXPECT_EQ(c.run.status, 0);
        EXPECT_EQ(c.run.console, banner + std::string(console)) << count;
        EXPECT_EQ(c.text.size(), 8u * count);
    }
}

// The last block a chain can name lies almost 2 GiB into the file.
TEST(RecordStream, FarBlockOfALargeSparseTable)
{
    TempDir dir;
    TableSpec layout = numbered_table(1);
    layout.block_size_byte = 31;
    Bytes table = build_table(layout);
    table[2048] = 0xFF;  // block 1 is followed by block 65535
    table[2049] = 0xFF;
    table[6] = 2;
    write_file(dir / "T.DB", table);

    Bytes far_block = {0, 0, 0, 0, 0, 0};
    Bytes value = short_value(-7);
    far_block.insert(far_block.end(), value.begin(), value.end());
    int fd = open((dir / "T.DB").c_str(), O_WRONLY);
    off_t offset = 2048 + off_t{65534} * 31 * 1024;
    ASSERT_EQ(pwrite(fd, far_block.data(), far_block.size(), offset), static_cast<ssize_t>(far_block.size()));
    close(fd);

    RunResult run = run_dbscribe(dir.path, {"T", "OUT.TXT", "O2"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir / "OUT.TXT"), "1\r\n-7\r\n");
}

}  // namespace
