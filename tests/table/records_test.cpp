/*
 * Checks the conversion of whole tables into text, from the order of blocks and records to the
 * terminators at the end of a line. A test describes a table in a TableSpec, passes it to convert
 * with a style such as O2 and compares the resulting text, often with the exit status or the
 * console output as well. numbered_table and numbered_text work as a pair: each record holds its
 * own number, so a lost, repeated or misplaced record shows in the text. The sparse table test
 * patches the built bytes itself and therefore runs the program directly.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "support/conversion.h"

namespace {

// Records numbered 1 to count, one SHORT field each.
TableSpec numbered_table(int count)
{
    TableSpec layout;
    // The records are appended as raw bytes, so the field size given here has to match the 2 bytes
    // of a stored SHORT.
    layout.fields = {{3, 2, "N"}};
    for (int i = 1; i <= count; ++i)
        layout.records.push_back(short_value(static_cast<int16_t>(i)));
    return layout;
}

// Gives the text expected in style O2 for one-field records, each number unpadded and ended by CR
// LF: {1, 2} becomes "1\r\n2\r\n".
std::string numbered_text(std::initializer_list<int> numbers)
{
    std::string text;
    for (int n : numbers)
        text += std::to_string(n) + "\r\n";
    return text;
}

TEST(RecordStream, ManyShortRecordsBeforeOneRunOfText)
{
    // 5,000 records of 3 to 6 bytes: more records than one run of text keeps count of.
    const int count = 5000;
    TableSpec layout = numbered_table(count);
    Conversion c = convert(layout, {"O2"});
    EXPECT_EQ(c.run.status, 0);
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += std::to_string(i) + "\r\n";
    // A mismatch prints only the size, where 28,893 is right, instead of two texts of that length.
    EXPECT_TRUE(c.text == text) << c.text.size();
}

TEST(RecordStream, BlocksComeInChainOrderNotFileOrder)
{
    TableSpec layout = numbered_table(6);
    layout.block_records = {2, 2, 2};
    // Block 1 is followed by block 3, then by block 2. The numbers still come out ascending, so
    // records 3 and 4 lie in the third block of the file; reading by position would put 5 and 6
    // before them.
    layout.chain = {1, 3, 2};
    Conversion c = convert(layout, {"O2"});
    EXPECT_EQ(c.run.status, 0);
    EXPECT_EQ(c.text, numbered_text({1, 2, 3, 4, 5, 6}));
}

TEST(RecordStream, BlockSizes)
{
    // The sizes are in KiB. With one record in each block, every record after the first is reached
    // through a link, whose target depends on the block size.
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

TEST(RecordStream, RecordsLongerThanOneReadRun)
{
    // 17 full ALPHA fields of 255 bytes: 4,335 bytes a record, in blocks of 8 KiB.
    TableSpec layout;
    // Two records would need 8,670 bytes and a block has 8,192, so each record gets a block of its
    // own.
    layout.block_size_byte = 8;
    std::string expected;
    for (int f = 0; f < 17; ++f)
        layout.fields.push_back({1, 255, "F" + std::to_string(f)});
    for (int r = 0; r < 5; ++r) {
        Bytes bytes;
        for (int f = 0; f < 17; ++f) {
            // The letter moves on by one with each field across records: record 1 starts with 'r',
            // as 17 % 26 is 17. Neighbouring fields thus differ, and a shifted or repeated one is
            // noticed.
            std::string text(255, static_cast<char>('a' + (r * 17 + f) % 26));
            expected += (f ? "\t" : "") + text;
            Bytes field = alpha(text, 255);
            bytes.insert(bytes.end(), field.begin(), field.end());
        }
        expected += "\r\n";
        layout.records.push_back(bytes);
    }
    Conversion c = convert(layout, {"O2"});
    EXPECT_EQ(c.run.status, 0);
    EXPECT_EQ(c.text, expected);
}

TEST(RecordStream, FullTextsWhoseSizeIsNoMultipleOfEightEndAtTheirSize)
{
    // The bytes behind each text are not zero: a text may not run into them.
    TableSpec layout;
    // The two texts of 13 and 7 bytes are each followed directly by a number's stored bytes.
    layout.fields = {{1, 13, "A"}, {3, 2, "S"}, {1, 7, "B"}, {6, 8, "N"}};
    layout.records = {record({alpha("ABCDEFGHIJKLM", 13), short_value(-1234), alpha("abcdefg", 7), number(-7.5)})};
    for (const char* style : {"O2", "O4"}) {
        Conversion c = convert(layout, {style});
        EXPECT_EQ(c.text, std::string(style) == "O2" ? "ABCDEFGHIJKLM\t-1234\tabcdefg\t-7.5\r\n"
                                                     : "\"ABCDEFGHIJKLM\",-1234,\"abcdefg\",-7.5\r\n");
    }
    // Without a style the columns have fixed widths and no separator: the SHORT takes 6 places and
    // the number 17, hence the 13 spaces before -7.5.
    EXPECT_EQ(convert(layout).text, "ABCDEFGHIJKLM -1234abcdefg             -7.5\r\n");
}

TEST(RecordStream, RecordsLongerThanTheTextHeldAtOnce)
{
    // Four texts of 30,000 decimals are more than the record text holds at
    // once; 120 of 20 decimals are written in several runs of fields.
    struct Case {
        int fields;
        int places;
    };
    const double values[] = {1.0 / 3, -2.5e-300, 12345.678, 0.1, 9.87654321e15};
    for (Case c : {Case{4, 30000}, Case{120, 20}}) {
        TableSpec layout;
        std::string expected;
        Bytes bytes;
        for (int f = 0; f < c.fields; ++f) {
            layout.fields.push_back({6, 8, "N" + std::to_string(f)});
            // The factor keeps fields that share a base value apart: fields 0 and 5 hold 1/3 and
            // 6/3.
            double value = values[f % 5] * (f + 1);
            Bytes stored = number(value);
            bytes.insert(bytes.end(), stored.begin(), stored.end());
            // Room for the longest text: 30,000 decimals plus a sign, a point and a few whole
            // digits.
            std::vector<char> text(40000);
            // The space flag puts a blank before a value that is not negative, and 17 is only a
            // minimum width, so longer texts are not cut.
            std::snprintf(text.data(), text.size(), "% 17.*f", c.places, value);
            expected += text.data();
        }
        // The same record twice shows that nothing left over from writing the first one changes
        // the second.
        layout.records = {bytes, bytes};
        Conversion run = convert(layout, {"P" + std::to_string(c.places)});
        EXPECT_EQ(run.run.status, 0) << c.fields;
        EXPECT_TRUE(run.text == expected + "\r\n" + expected + "\r\n") << c.fields << " " << run.text.size();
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
    // The 1,200 records fill two blocks of 509 and leave 182 for a third.
    EXPECT_EQ(full.run.status, 0);
    // "1199\r\n1200\r\n" is 12 characters long.
    EXPECT_EQ(full.text.substr(full.text.size() - 12), numbered_text({1199, 1200}));
}

TEST(RecordStream, RecordCountSmallerThanTheChainStopsInsideABlock)
{
    TableSpec layout = numbered_table(6);
    layout.block_records = {2, 4};
    // The blocks hold six records, so the conversion has to end after the first record of the
    // second block.
    layout.record_count = 3;
    Conversion c = convert(layout, {"O2"});
    EXPECT_EQ(c.run.status, 0);
    EXPECT_EQ(c.text, numbered_text({1, 2, 3}));
    EXPECT_EQ(c.run.console, banner + progress_and_final(3));
}

TEST(RecordStream, SeparatorOnlyBetweenFields)
{
    TableSpec one = numbered_table(2);
    // O1 puts numbers in quotes too, whereas O4 quotes only the texts.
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
    // With no fields to add up, the record size has to be given. The bytes 1, 2 and 3 in the
    // records must not reach the text.
    layout.record_size = 10;
    layout.records = {Bytes(10, 1), Bytes(10, 2), Bytes(10, 3)};
    Conversion c = convert(layout);
    EXPECT_EQ(c.run.status, 0);
    EXPECT_EQ(c.text, "\r\n\r\n\r\n");
    EXPECT_EQ(convert(layout, {"O3"}).text, "\x12\r\n\x05\r\n\x12\r\n\x05\r\n\x12\r\n\x05\r\n");
}

TEST(RecordStream, ProgressEveryHundredRecords)
{
    // Progress is shown at records 1, 101, 201 and so on, and the total always follows with a
    // newline. At 101 both fall on the same record, so the number appears twice; an empty table
    // shows the total alone.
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
        // Each line is a SHORT padded to 6 places plus CR LF.
        EXPECT_EQ(c.text.size(), 8u * static_cast<unsigned>(count));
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
    // Raises the record count from 1 to 2; otherwise the conversion would stop before it reached
    // the far block.
    table[6] = 2;
    write_file(dir / "T.DB", table);

    // The six bytes of a block's header, all zero: no block follows, and a last record offset of 0
    // means one record.
    Bytes far_block = {0, 0, 0, 0, 0, 0};
    Bytes value = short_value(-7);
    far_block.insert(far_block.end(), value.begin(), value.end());
    // Opened without O_TRUNC, so the table already written stays. Writing far beyond its end
    // leaves a hole that reads as zeros, and the file ends right after the one record, well short
    // of a full block.
    int fd = open((dir / "T.DB").c_str(), O_WRONLY);
    off_t offset = 2048 + off_t{65534} * 31 * 1024;
    ASSERT_EQ(pwrite(fd, far_block.data(), far_block.size(), offset), static_cast<ssize_t>(far_block.size()));
    close(fd);

    RunResult run = run_program(dir.path, {"T", "OUT.TXT", "O2"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir / "OUT.TXT"), "1\r\n-7\r\n");
}

}  // namespace
