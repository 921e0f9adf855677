// Password-protected tables: their blocks and memo files enciphered by the
// tests' own cipher, read as their plain twins are.
#include <gtest/gtest.h>

#include "support/conversion.h"

namespace {

const std::vector<std::vector<std::string>> styles = {{}, {"O1"}, {"O2"}, {"O3"}, {"O4"}};

// A table of every type of its version, with enough records for more than
// 256 blocks, so that the blocks' numbers wrap in the cipher.
TableSpec many_blocks(int version, bool compact)
{
    TableSpec layout;
    if (version == 0) {
        layout = mixed_table(20000);
        // Paradox 3.0's compact header ends right after the field names.
        if (compact)
            layout.header_size = static_cast<uint16_t>(171 + 6 * 3 + 17);
        return layout;
    }
    layout.later_version = version;
    layout.code_page = 1252;
    layout.fields = {{1, 8, "Name"},  {3, 2, "Short"},   {4, 4, "Long"},    {22, 4, "Auto"}, {2, 4, "Date"},
                     {9, 1, "Flag"},  {20, 4, "Time"},   {21, 8, "Stamp"},  {23, 2, "Money"}, {5, 8, "Dollar"},
                     {6, 8, "Number"}, {24, 3, "Raw"}};
    for (int i = 0; i < 3700; ++i)
        layout.records.push_back(record({alpha("R" + std::to_string(i), 8), later_short(static_cast<int16_t>(i - 1000)),
                                         later_long(i * 7919 - 5000000), later_long(i + 1), later_long(700000 + i),
                                         logical(i % 2 == 0), later_long(i * 1000), number(6.3e10 + i * 1e7),
                                         bcd(std::to_string(i * 37), 2, i % 3 == 0), number(i * 0.25),
                                         number(-i / 7.0), Bytes{static_cast<uint8_t>(i), 0xAB, static_cast<uint8_t>(i >> 8)}}));
    return layout;
}

std::string with_encrypted_heading(const std::string& report)
{
    std::string text = report;
    size_t end = text.find(")\r\n");
    return text.insert(end, ", encrypted");
}

TEST(ProtectedTables, ReadAsTheirPlainTwinsInEveryStyle)
{
    struct Layout {
        int version;  // 0 for 3.x
        bool compact;
        const char* name;
    };
    const Layout layouts[] = {{0, true, "3.0 compact"}, {0, false, "3.5"}, {9, false, "4"}, {10, false, "5"},
                              {12, false, "7"}};
    for (const Layout& l : layouts) {
        TableSpec plain = many_blocks(l.version, l.compact);
        for (uint32_t key : {1u, 0xCAFEBABEu}) {
            TableSpec protected_table = plain;
            protected_table.encryption = key;
            ASSERT_NE(build_table(plain), build_table(protected_table));
            for (const std::vector<std::string>& style : styles) {
                Conversion want = convert(plain, style);
                Conversion got = convert(protected_table, style);
                std::string what = std::string(l.name) + " key " + std::to_string(key) + " " +
                                   (style.empty() ? "fixed" : style[0]);
                EXPECT_EQ(got.run.status, 0) << what << "\n" << got.run.console.substr(0, 400);
                EXPECT_EQ(got.run.console, want.run.console) << what;
                EXPECT_TRUE(got.text == want.text) << what;
                EXPECT_EQ(got.report, l.version ? with_encrypted_heading(want.report) : want.report) << what;
            }
        }
    }
}

// A 3.x table that was never protected may hold anything in the word at
// 0x25: its blocks read as plain ones, and it converts as it always did.
TEST(ProtectedTables, AThreeXWordAt0x25BeforePlainBlocksIsNoKey)
{
    for (bool compact : {false, true}) {
        TableSpec plain = many_blocks(0, compact);
        TableSpec odd = plain;
        odd.patches = {{0x25, 0x9C}, {0x26, 0x01}, {0x27, 0xFF}, {0x28, 0x42}};
        for (const std::vector<std::string>& style : {std::vector<std::string>{}, std::vector<std::string>{"O2"}}) {
            Conversion want = convert(plain, style);
            Conversion got = convert(odd, style);
            EXPECT_EQ(got.run.console, want.run.console) << compact;
            EXPECT_TRUE(got.text == want.text) << compact;
            EXPECT_EQ(got.report, want.report) << compact;
        }
    }
}

TEST(ProtectedTables, TheReportSaysSoForALaterTable)
{
    TableSpec layout = many_blocks(10, false);
    layout.records.resize(2);
    layout.encryption = 0x00010203;
    EXPECT_EQ(convert(layout).report.substr(0, 59), "STRUCTURE FOR T.DB (Paradox 5, code page 1252, encrypted)\r\n");
    // The key may also stand at 0x25 itself.
    layout.patches = {{0x25, 0x03}, {0x26, 0x02}, {0x27, 0x01}, {0x28, 0x00}};
    Conversion c = convert(layout);
    EXPECT_EQ(c.run.status, 0) << c.run.console;
    layout.encryption = 0;
    layout.patches.clear();
    EXPECT_EQ(c.text, convert(layout).text);
}

TEST(ProtectedTables, DamageAsInAPlainTable)
{
    // A chain that leads back to block 1 after 60 records; its pointer is in
    // the first piece of the block, patched before the blocks are enciphered.
    TableSpec plain = looping_table();
    Bytes table = build_table(plain);
    encipher_data_blocks(table, 2048, 1024, 0x5A5A);
    table[0x25] = 0x5A;
    table[0x26] = 0x5A;
    Conversion c = convert_bytes(table, {"O2"});
    Conversion twin = convert(plain, {"O2"});
    EXPECT_EQ(c.run.status, 1);
    EXPECT_EQ(c.run.console, twin.run.console);
    EXPECT_EQ(c.text, twin.text);

    // Cut inside block 2: only the records in its whole pieces of 256 bytes are there.
    TableSpec layout = mixed_table(200);
    layout.encryption = 77;
    Bytes whole = build_table(layout);
    // 15-byte records, 67 to a block; block 2 begins at 2048 + 1024.
    size_t cut = 2048 + 1024 + 6 + 30 * 15;
    Conversion short_one = convert_bytes(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)), {"O2"});
    EXPECT_EQ(short_one.run.status, 1);
    // 256 of the block's bytes are readable: its header and 16 records.
    EXPECT_EQ(short_one.run.console,
              banner + std::string("\rRECORDS CONVERTED: 1\nTable T.DB ends after 83 of 200 records.\n"));
    EXPECT_EQ(short_one.text, convert(mixed_table(83), {"O2"}).text);
}

// A damaged key deciphers into noise, which reads as damage, never as records.
TEST(ProtectedTables, ADamagedKeyIsDamageNeverNoise)
{
    struct KeyCase {
        int version;
        size_t key_at;
        int block_size_byte;
    };
    // In blocks of 32 KiB, half of all noise still reads as a count of records.
    for (KeyCase k : {KeyCase{0, 0x25, 4}, KeyCase{12, 0x5C, 32}}) {
        TableSpec plain = mixed_table(300);
        plain.later_version = k.version;
        plain.block_size_byte = k.block_size_byte;
        TableSpec protected_table = plain;
        protected_table.encryption = 0xCAFEBABE;
        Bytes table = build_table(protected_table);
        TempDir dir;
        write_table(dir / "P.DB", plain);
        std::string want = run_export(dir.path, {"P"}).console;
        for (int bit = 0; bit < 32; ++bit) {
            Bytes damaged = table;
            damaged[k.key_at + static_cast<size_t>(bit / 8)] ^= static_cast<uint8_t>(1u << (bit % 8));
            write_file(dir / "T.DB", damaged);
            RunResult run = run_export(dir.path, {"T"});
            std::string what = "version " + std::to_string(k.version) + " bit " + std::to_string(bit);
            if (run.status == 0)
                EXPECT_EQ(run.console, want) << what;
            else
                EXPECT_EQ(run.errors, "dbscribe-export: T.DB: damaged block chain after 0 of 300 records\n") << what;
            if (bit % 8 == 0) {
                Conversion c = convert_bytes(damaged, {"O2"});
                if (c.run.status == 0)
                    EXPECT_EQ(c.text, convert(plain, {"O2"}).text) << what;
                else
                    EXPECT_NE(c.run.console.find("records.\n"), std::string::npos) << what << c.run.console;
            }
        }
    }
}

// A later table with memo and binary values, in the record, in blocks of
// their own and in shared blocks, its memo file enciphered.
TEST(ProtectedTables, MemoFilesDecipheredWhole)
{
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{1, 4, "Id"}, {12, 14, "Notes"}, {13, 12, "Data"}};
    MemoFile memo;
    std::vector<Bytes> notes = {text_bytes("shrt"), text_bytes(std::string(5000, 'n') + "end"),
                                text_bytes("a shared text of some length"), text_bytes("another one, shared too")};
    Bytes data = counting_bytes(700, 3);
    std::vector<uint32_t> at = {0, memo.add_single(notes[1])};
    std::vector<uint32_t> shared = memo.add_shared({notes[2], notes[3], counting_bytes(40, 9)});
    uint32_t data_at = memo.add_single(data);
    layout.records = {
        record({alpha("a", 4), memo_field(14, notes[0], 0), memo_field(12, data, data_at)}),
        record({alpha("b", 4), memo_field(14, notes[1], at[1]), memo_field(12, counting_bytes(40, 9), shared[2])}),
        record({alpha("c", 4), memo_field(14, notes[2], shared[0]), memo_field(12, Bytes{}, 0)}),
        record({alpha("d", 4), memo_field(14, notes[3], shared[1]), memo_field(12, Bytes{1, 2}, 0)}),
    };
    const uint32_t key = 0xA1B2C3D4;
    TableSpec protected_table = layout;
    protected_table.encryption = key;
    Bytes enciphered = enciphered_memo(memo.bytes, key);
    ASSERT_NE(enciphered, memo.bytes);
    for (const std::vector<std::string>& style : styles) {
        Conversion want = convert_bytes(build_table(layout), style, &memo.bytes);
        Conversion got = convert_bytes(build_table(protected_table), style, &enciphered);
        EXPECT_EQ(got.run.status, 0) << got.run.console;
        EXPECT_EQ(got.run.console, want.run.console);
        EXPECT_EQ(got.text, want.text);
    }

    // dbscribe-export reads it the same way.
    TempDir dir;
    write_table(dir / "P.DB", protected_table);
    write_file(dir / "P.MB", enciphered);
    write_table(dir / "Q.DB", layout);
    write_file(dir / "Q.MB", memo.bytes);
    RunResult plain = run_export(dir.path, {"-f", "jsonl", "Q"});
    RunResult got = run_export(dir.path, {"-f", "jsonl", "P"});
    EXPECT_EQ(got.status, 0) << got.errors;
    EXPECT_EQ(got.console, plain.console);

    // A value that needs bytes of a last piece shorter than 256 bytes cannot be deciphered.
    // The last block holds the 700 bytes of Data from its byte 9 on: cut in its third piece.
    Bytes cut(enciphered.begin(), enciphered.end() - 4096 + 720);
    Conversion damaged = convert_bytes(build_table(protected_table), {"O2"}, &cut);
    EXPECT_EQ(damaged.run.status, 1);
    EXPECT_NE(damaged.run.console.find("T.MB"), std::string::npos) << damaged.run.console;
    Bytes plain_cut(memo.bytes.begin(), memo.bytes.end() - 4096 + 720);
    EXPECT_EQ(convert_bytes(build_table(layout), {"O2"}, &plain_cut).run.status, 0);
}

}  // namespace
