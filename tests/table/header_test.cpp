/*
 * Checks where the converter finds a table's data blocks: at offset 2048, or, in a compact table,
 * at the header size stated in bytes 2 and 3. Several tests build the same records in both layouts
 * and compare status, console, text and report. The usual layout wins wherever it fits. The stated
 * size counts only where it does not, and then the version byte at 0x39 must be there too.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/conversion.h"

namespace {

// Five fields of 34 bytes in all, 29 records to a 1 KB block.
TableSpec five_type_table(int records)
{
    TableSpec layout;
    layout.fields = {{1, 12, "Name"}, {2, 4, "Since"}, {3, 2, "Visits"}, {5, 8, "Balance"}, {6, 8, "Amount"}};
    // Values change from record to record, so a block read from the wrong offset or out of order
    // changes the text. A block holds 29 records because 6 + 29 * 34 = 992 fits in 1024 and one
    // more does not.
    for (int i = 0; i < records; ++i)
        layout.records.push_back(record({alpha("Name " + std::to_string(i), 12), date_value(727272 + i),
                                         short_value(static_cast<int16_t>(i - 7)), number(i * 10.25),
                                         number(i / 3.0)}));
    return layout;
}

// Where the names end: the offset right after the last NUL.
uint16_t names_end(const TableSpec& layout)
{
    // For the five-field table this is 171 + 30 = 201, plus 33 for the names with their NULs,
    // which gives 234.
    size_t end = 171 + 6 * layout.fields.size();
    for (const FieldSpec& field : layout.fields)
        end += field.name.size() + 1;
    return static_cast<uint16_t>(end);
}

// Works on a copy, so the caller keeps the usual layout to compare with. The fields must be final
// here, since the size is taken from their names.
TableSpec compact(TableSpec layout)
{
    layout.header_size = names_end(layout);
    return layout;
}

const std::vector<std::vector<std::string>> every_style = {{}, {"O1"}, {"O2"}, {"O3"}, {"O4"}, {"D2", "P2"}};

void expect_same_conversion(const TableSpec& layout, const TableSpec& usual, const char* what)
{
    for (const auto& options : every_style) {
        Conversion got = convert(layout, options);
        Conversion expected = convert(usual, options);
        EXPECT_EQ(got.run.status, expected.run.status) << what;
        EXPECT_EQ(got.run.console, expected.run.console) << what;
        EXPECT_EQ(got.text, expected.text) << what << " " << ::testing::PrintToString(options);
        EXPECT_EQ(got.report, expected.report) << what;
    }
}

TEST(CompactHeaders, DataBlocksStartWhereTheHeaderSaysInEveryStyle)
{
    TableSpec usual = five_type_table(40);
    usual.block_records = {10, 15, 15};
    // The chain is out of file order, so a block must be found by its number from the new start,
    // not just read in sequence.
    usual.chain = {1, 3, 2};
    TableSpec layout = compact(usual);
    Bytes table = build_table(layout);
    ASSERT_EQ(table.size(), names_end(layout) + 3 * 1024u);
    ASSERT_LT(names_end(layout), 300);
    expect_same_conversion(layout, usual, "three blocks");
}

TEST(CompactHeaders, FileShorterThan2048Bytes)
{
    TableSpec usual = five_type_table(5);
    TableSpec layout = compact(usual);
    ASSERT_LT(build_table(layout).size(), 2048u);
    expect_same_conversion(layout, usual, "one block");
    Conversion c = convert(layout);
    EXPECT_EQ(c.run.status, 0);
    EXPECT_EQ(c.run.console, banner + progress_and_final(5));
}

TableSpec many_fields(int records)
{
    TableSpec layout;
    layout.fields.resize(60, FieldSpec{1, 1, ""});
    // Each name takes 28 characters and a NUL, so the 60 names end at 171 + 360 + 1740 = 2271.
    for (int f = 0; f < 60; ++f)
        layout.fields[static_cast<size_t>(f)].name = "A field with a long name " + std::to_string(100 + f);
    for (int i = 0; i < records; ++i) {
        Bytes bytes;
        for (int f = 0; f < 60; ++f)
            bytes.push_back(static_cast<uint8_t>('A' + (i + f) % 26));
        layout.records.push_back(bytes);
    }
    return layout;
}

TEST(CompactHeaders, HeaderLongerThan2048Bytes)
{
    TableSpec layout = many_fields(50);
    // The 40 spare bytes set the stated size, 2311, apart from the names' end, so the blocks
    // cannot be found from the names alone.
    layout.header_size = static_cast<uint16_t>(names_end(layout) + 40);
    ASSERT_GT(names_end(layout), 2048);
    std::string text;
    for (int i = 0; i < 50; ++i) {
        for (int f = 0; f < 60; ++f)
            text += std::string(f ? "\t" : "") + static_cast<char>('A' + (i + f) % 26);
        text += "\r\n";
    }
    // Paradox 3.0 (file version 3) and 3.5 (4) alike.
    for (uint8_t version : {uint8_t{3}, uint8_t{4}}) {
        layout.patches[0x39] = version;
        Conversion c = convert(layout, {"O2"});
        EXPECT_EQ(c.run.status, 0) << int{version};
        EXPECT_EQ(c.text, text) << int{version};
        EXPECT_EQ(c.report.substr(22, 35), "A field with a long  ALPHA      1\r\n");  // the name cut to 20
        EXPECT_NE(c.report.find("          TOTAL......          60\r\n"), std::string::npos);
    }

    // Without the version byte the stated size is not believed.
    layout.patches[0x39] = 0;
    Conversion refused = convert(layout);
    EXPECT_EQ(refused.run.status, 1);
    EXPECT_EQ(refused.run.console, banner + std::string("Invalid table header in T.DB\n"));
}

TEST(CompactHeaders, StatedSizeIgnoredWhereTheUsualLayoutFits)
{
    TableSpec usual = five_type_table(40);
    for (uint16_t stated : {uint16_t{0}, uint16_t{1024}, names_end(usual), uint16_t{2304}, uint16_t{0xFFFF}}) {
        for (uint8_t file_type : {uint8_t{0}, uint8_t{2}, uint8_t{0xFF}}) {
            TableSpec patched = usual;
            // The size is stored low byte first: 2304 is 0x0900, so offset 2 gets 0 and offset 3
            // gets 9.
            patched.patches = {{2, static_cast<uint8_t>(stated)}, {3, static_cast<uint8_t>(stated >> 8)},
                               {4, file_type}, {0x39, 3}};
            expect_same_conversion(patched, usual, ("stated " + std::to_string(stated)).c_str());
        }
    }
}

// The text must hold at least count lines: past the last line feed, npos + 1 is 0 and the search
// starts again from the top.
std::string first_lines(const std::string& text, size_t count)
{
    size_t end = 0;
    for (size_t line = 0; line < count; ++line)
        end = text.find('\n', end) + 1;
    return text.substr(0, end);
}

TEST(CompactHeaders, ALaterVersionByteAloneChangesNothing)
{
    // The later layout is taken only where its descriptors at 120 check out.
    TableSpec usual = five_type_table(40);
    // Setting offset 0x22 to 1 would turn 5 fields into 0x0105 = 261 if the count were read as two
    // bytes.
    for (uint8_t version = 5; version <= 12; ++version) {
        TableSpec patched = usual;
        // The byte after the field count too, which a later table would read as its high byte.
        patched.patches = {{0x39, version}, {2, 0x00}, {3, 0x08}, {4, 2}, {0x22, 0x01}};
        expect_same_conversion(patched, usual, ("version " + std::to_string(version)).c_str());
    }
}

TEST(CompactHeaders, BothLayoutsFitAndTheUsualOneStands)
{
    // Blocks of 1 KB from offset 1024 are whole blocks from 2048 as well:
    // block 1 is then the one at 2048, the compact layout's block 2.
    TableSpec layout = five_type_table(20);
    layout.block_records = {10, 10};
    // Read in the usual layout, the block at 2048 comes first and holds records 11 to 20. It also
    // ends the chain, so the run stops after 10 records and the text is the second half.
    layout.header_size = 1024;
    Conversion c = convert(layout, {"O2"});
    EXPECT_EQ(c.run.status, 1);
    EXPECT_EQ(c.run.console, banner + std::string("\rRECORDS CONVERTED: 1\nTable T.DB ends after 10 of 20 records.\n"));
    std::string whole = convert(five_type_table(20), {"O2"}).text;
    EXPECT_EQ(c.text, whole.substr(first_lines(whole, 10).size()));
}

// Records wholly in the first cut bytes of a compact table of three
// blocks of 20 records, in file order, from offset start.
size_t complete_records(size_t cut, size_t start)
{
    // A block that is not full stops the count. With start 234 and cut 2395, the blocks at 234 and
    // 1258 give 20 each and the one at 2282 gives (2395 - 2282 - 6) / 34 = 3, so 43 in all.
    size_t complete = 0;
    for (size_t block = start; block + 6 <= cut && complete % 20 == 0 && complete < 60; block += 1024)
        complete += std::min<size_t>(20, (cut - block - 6) / 34);
    return complete;
}

TEST(CompactHeaders, CutShortKeepsItsCompleteRecords)
{
    TableSpec layout = compact(five_type_table(60));
    layout.block_records = {20, 20, 20};
    Bytes table = build_table(layout);
    std::string full = convert(layout).text;

    size_t third_block = names_end(layout) + 2 * 1024u;
    for (size_t cut : {third_block + 6 + 3 * 34 + 5, third_block + 6 + 19 * 34 + 33, third_block + 3, third_block - 1,
                       third_block - 1024 + 6 + 34 * 7}) {
        // A cut at a whole number of blocks after 2048 could pass for the usual layout too. For
        // the shortest cut, 1502, the unsigned difference wraps, but 1024 divides the range of
        // size_t, so the remainder still holds.
        ASSERT_NE((cut - 2048) % 1024, 0u);
        Bytes shorter(table.begin(), table.begin() + static_cast<long>(cut));
        Conversion c = convert_bytes(shorter);
        size_t complete = complete_records(cut, names_end(layout));
        EXPECT_EQ(c.run.status, 1) << cut;
        EXPECT_EQ(c.text, first_lines(full, complete)) << cut;
        std::string tail = "Table T.DB ends after " + std::to_string(complete) + " of 60 records.\n";
        EXPECT_EQ(c.run.console.substr(c.run.console.size() - tail.size()), tail) << cut;
    }
}

}  // namespace
