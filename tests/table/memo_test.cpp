/*
 * The tests build a table and its memo file in memory, run the converter on them and compare the
 * exit status, the console output and the converted text with expected values. A value goes into
 * the MemoFile first, because adding it returns the pointer that memo_field then stores in the
 * record. The damage tests change pointers, lengths, block headers or the file's length after that
 * step, and expect the run to stop with status 1 and keep just the records completed before it.
 * Other tests place values at block limits, make them larger than the program's buffers, or
 * measure its peak memory.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/conversion.h"

namespace {

// Stops at the first whole line past 9,000 bytes, so with its 9-byte block header the note needs
// three blocks of 4,096 bytes. The quotes, the comma and the CR LF in each line are characters a
// delimited style has to carry through intact.
std::string long_note()
{
    std::string note;
    for (int line = 0; note.size() < 9000; ++line)
        note += "Line " + std::to_string(line) + " says \"hello, world\"\r\n";
    return note;
}

// A table and its memo file with values in the record, in blocks of their
// own and in shared blocks, and blank ones.
struct MemoTable {
    // The records in layout hold pointers into memo, so the two belong together and a change to
    // one has to fit the other.
    TableSpec layout;
    MemoFile memo;
};

// Widths of fields 1 to 5 of memo_table(), in the same order. The damage test adds them up to find
// a field inside the raw record, so they must change together with the layout.
const int memo_sizes[] = {20, 14, 12, 15, 12};  // MEMO, BLOB, GRAPHIC, FMTMEMO, OLE

// Gives one record with values held in the record, one whose values are all in the memo file, and
// a blank one of zero bytes. memo_texts() lists the expected texts in the same order.
MemoTable memo_table()
{
    MemoTable t;
    t.layout.later_version = 12;
    t.layout.fields = {{1, 4, "Id"}, {12, 20, "Notes"}, {13, 14, "Data"}, {16, 12, "Pic"}, {14, 15, "Fmt"}, {15, 12, "Ole"}};
    // The order of the add calls fixes the block numbers: the note takes blocks 1 to 3, the
    // picture block 4 and the shared values block 5. The damage cases address these blocks by
    // number, so a new value belongs after them.
    uint32_t note = t.memo.add_single(text_bytes(long_note()));
    // The picture's record gives its length as 58 for 50 bytes of image: an image counts 8 bytes
    // more than the converter shows.
    uint32_t picture = t.memo.add_single(counting_bytes(50, 9), true);
    std::vector<uint32_t> shared =
        t.memo.add_shared({counting_bytes(20, 1), text_bytes("formatted memo text"), counting_bytes(7, 3)});
    t.layout.records = {
        record({alpha("A", 4), memo_field(20, text_bytes("short"), 0), memo_field(14, Bytes{1, 2, 3}, 0),
                memo_field(12, Bytes{}, 0), memo_field(15, text_bytes("fmt"), 0), memo_field(12, Bytes{}, 0)}),
        record({alpha("B", 4), memo_field(20, text_bytes(long_note()), note), memo_field(14, counting_bytes(20, 1), shared[0]),
                memo_field(12, counting_bytes(50, 9), picture, 58), memo_field(15, text_bytes("formatted memo text"), shared[1]),
                memo_field(12, counting_bytes(7, 3), shared[2])}),
        Bytes(4 + 20 + 14 + 12 + 15 + 12, 0),
    };
    return t;
}

// Expected texts of memo_table()'s records, uncut; the second item of each entry is the column
// width that the fixed style cuts to.
std::vector<std::vector<FieldText>> memo_texts()
{
    // A memo column is as wide as its field less the 10 bytes at its end, and doubled where the
    // value is shown in hex: 20 gives 10 for Notes, 14 gives 4 bytes or 8 digits for Data.
    auto row = [](std::vector<std::string> t) {
        return std::vector<FieldText>{{t[0], 4, false, true},        {t[1], 10, false, true, true},
                                      {t[2], 8, false, true, true},  {t[3], 4, false, true, true},
                                      {t[4], 5, false, true, true},  {t[5], 4, false, true, true}};
    };
    return {
        row({"A", "short", "010203", "", "fmt", ""}),
        row({"B", long_note(), hex(counting_bytes(20, 1)), hex(counting_bytes(50, 9)), "formatted memo text",
             hex(counting_bytes(7, 3))}),
        row({"", "", "", "", "", ""}),
    };
}

Conversion convert_with_memo(const TableSpec& layout, const Bytes& memo, const std::vector<std::string>& options)
{
    return convert_bytes(build_table(layout), options, &memo);
}

TEST(MemoFields, EveryKindOfValueInEveryStyle)
{
    MemoTable t = memo_table();
    // Style 0 stands for no option at all, which gives the fixed-width text.
    for (int style : {0, 1, 2, 3, 4}) {
        std::vector<std::string> options;
        if (style != 0)
            options.push_back("O" + std::to_string(style));
        Conversion c = convert_with_memo(t.layout, t.memo.bytes, options);
        EXPECT_EQ(c.run.status, 0) << style;
        // The five cut values are those of record B: each is longer than its column, as with the
        // 40 hex digits of Data in a column of 8. Record A's values all fit, "010203" with 6
        // digits in 8, so they add nothing to the count.
        std::string notice = style == 0 ? "\n5 values were cut to their column width; the delimited styles keep them whole.\n" : "";
        EXPECT_EQ(c.run.console, banner + std::string("\rRECORDS CONVERTED: 1") + notice + "\rRECORDS CONVERTED: 3\n")
            << style;
        EXPECT_EQ(c.text, styled(memo_texts(), style)) << style;
    }
    // The report gives column widths and not field sizes, so its total is 4 + 10 + 8 + 4 + 5 + 4 =
    // 35.
    Conversion c = convert_with_memo(t.layout, t.memo.bytes, {});
    EXPECT_EQ(c.report, "STRUCTURE FOR T.DB (Paradox 7, code page 437)\r\n\r\n"
                        "Id                   ALPHA        4\r\n"
                        "Notes                MEMO        10\r\n"
                        "Data                 BLOB         8\r\n"
                        "Pic                  GRAPHIC      4\r\n"
                        "Fmt                  FMTMEMO      5\r\n"
                        "Ole                  OLE          4\r\n"
                        "                     ============\r\n"
                        "          TOTAL......          35\r\n");
}

TEST(MemoFields, TheMemoFileIsFoundWithoutRegardToCase)
{
    MemoTable t = memo_table();
    TempDir dir;
    write_table(dir / "cust.db", t.layout);
    write_file(dir / "Cust.mb", t.memo.bytes);
    // The argument is in capitals, while the table is in small letters and the memo file in mixed
    // ones, so on a file system that tells case apart neither opens under the name as typed.
    RunResult run = run_program(dir.path, {"CUST", "OUT.TXT", "O2"});
    EXPECT_EQ(run.status, 0) << run.console;
    EXPECT_EQ(read_file(dir / "OUT.TXT"), styled(memo_texts(), 2));
}

TEST(MemoFields, ValuesHeldInTheRecordNeedNoMemoFile)
{
    MemoTable t = memo_table();
    // Takes out record B, the one with pointers into the memo file. The values left have pointer
    // 0, and convert() is given no memo bytes.
    t.layout.records.erase(t.layout.records.begin() + 1);
    Conversion c = convert(t.layout, {"O2"});
    EXPECT_EQ(c.run.status, 0);
    EXPECT_EQ(c.text, "A\tshort\t010203\t\tfmt\t\r\n\t\t\t\t\t\r\n");
}

// One way to damage the second record of memo_table() or the memo file behind it. The parts
// combine, since some faults show only when the record and the block agree on a wrong length.
struct DamageCase {
    const char* what;
    std::map<size_t, uint8_t> memo_patches;  // bytes of the memo file changed
    // Applied after the patches, so a patched offset has to lie inside the file as it was built.
    std::optional<size_t> memo_length;       // the memo file cut or padded to this length
    bool no_memo_file;
    // Counted before the test puts a blank record in front, which moves it on by one.
    int record;                              // the record whose value is damaged, from 0
    size_t field;                            // and its field
    uint32_t pointer;                        // written over that field's pointer, unless 0
    uint32_t length;                         // written over that field's length, unless 0
};

// Offsets in memo_table()'s memo file: block 1 holds the long note, block 4
// the picture, block 5 the shared values, whose entry 0 (the 20 bytes of
// the second record's Data) points at unit 21, of 2 units, 4 bytes in the last.
constexpr size_t shared_block = 5 * 4096;
// Entries are 5 bytes each and follow a 12-byte block header. Byte 0 is the first unit of 16
// bytes, byte 1 the number of units and byte 4 the bytes used in the last one, so entry 0 has a
// length of (2 - 1) * 16 + 4 = 20.
constexpr size_t entry0 = shared_block + 12;
// Where an entry 64 would stand if the table went on. It is byte 332 of the block, so the first
// unit free for values is 21, at byte 336.
constexpr size_t after_entries = shared_block + 12 + 5 * 64;

// Whatever the damage, the result is the same: status 1, one message that names the memo file and
// the record, and a text that ends after the last whole record.
TEST(MemoFields, DamageEndsTheRunAfterTheCompleteRecords)
{
    // A pointer is a block's offset with an index in its low byte, 0xFF for a value in blocks of
    // its own: 0x00001003 asks for entry 3 of block 1, which is no shared block. The value at unit
    // 255 with 2 units would end at unit 257 of 256; the file is padded to seven blocks there, so
    // the bytes exist and the block's end alone rules them out. In the cases of 0 and 17 bytes the
    // record's length is changed to match, 2 * 16 + 0 = 32 and 0 * 16 + 17 = 17, which leaves the
    // count in the last unit as the sole fault.
    const DamageCase cases[] = {
        {"no memo file", {}, {}, true, 1, 1, 0, 0},
        {"pointer past the end", {}, {}, false, 1, 2, 0x00100005, 0},
        {"pointer to the header block", {}, {}, false, 1, 1, 0x000000FF, 0},
        {"free block", {{4096, 4}}, {}, false, 1, 1, 0, 0},
        {"single block with a shared index", {}, {}, false, 1, 1, 0x00001003, 0},
        {"lengths disagree in a single block", {{4096 + 3, 0x99}}, {}, false, 1, 1, 0, 0},
        {"single value longer than its blocks", {{4096 + 1, 2}}, {}, false, 1, 1, 0, 0},
        {"lengths disagree in a shared block", {{entry0 + 4, 9}}, {}, false, 1, 2, 0, 0},
        {"shared index past the table, an entry behind it",
         {{after_entries, 21}, {after_entries + 1, 2}, {after_entries + 4, 4}}, {}, false, 1, 2, 0x00005040, 0},
        {"shared value past its block", {{entry0, 255}}, 7 * 4096, false, 1, 2, 0, 0},
        {"shared value in the entry table", {{entry0, 20}}, {}, false, 1, 2, 0, 0},
        {"shared value of 0 bytes in its last unit", {{entry0 + 1, 3}, {entry0 + 4, 0}}, {}, false, 1, 2, 0, 32},
        {"shared value of 17 bytes in its last unit", {{entry0 + 1, 1}, {entry0 + 4, 17}}, {}, false, 1, 2, 0, 17},
        {"memo file cut short", {}, 4096 + 5000, false, 1, 1, 0, 0},
        {"memo file cut in its header", {}, 2000, false, 1, 1, 0, 0},
    };
    for (const DamageCase& c : cases) {
        // Built afresh for each case, so that no damage carries over into the next one.
        MemoTable t = memo_table();
        // A first record without memo values comes through whole.
        t.layout.records.insert(t.layout.records.begin(), t.layout.records[2]);
        // Finds the 10 bytes at the field's end, which begin with the pointer and the length. For
        // field 2 that is 4 + 20 + 14 - 10 = 28, with the pointer in bytes 28 to 31 and the length
        // in 32 to 35.
        size_t at = 4;
        for (size_t f = 1; f < c.field; ++f)
            at += static_cast<size_t>(memo_sizes[f - 1]);
        at += static_cast<size_t>(memo_sizes[c.field - 1]) - 10;
        Bytes& bytes = t.layout.records[static_cast<size_t>(c.record) + 1];
        // Both numbers are stored with their low byte first.
        for (int i = 0; i < 4; ++i) {
            if (c.pointer != 0)
                bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(c.pointer >> (8 * i));
            if (c.length != 0)
                bytes[at + 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(c.length >> (8 * i));
        }
        for (const auto& [offset, byte] : c.memo_patches)
            t.memo.bytes[offset] = byte;
        if (c.memo_length)
            t.memo.bytes.resize(*c.memo_length);
        for (int style : {0, 2}) {
            TempDir dir;
            write_table(dir / "T.DB", t.layout);
            if (!c.no_memo_file)
                write_file(dir / "T.MB", t.memo.bytes);
            std::vector<std::string> args = {"T", "OUT.TXT"};
            if (style != 0)
                args.push_back("O" + std::to_string(style));
            RunResult run = run_program(dir.path, args);
            EXPECT_EQ(run.status, 1) << c.what << " " << style;
            // The records are now blank, A, B, blank, so the damaged B is record 3 of 4. A missing
            // memo file gets the same message as a damaged one.
            EXPECT_EQ(run.console,
                      banner + std::string("\rRECORDS CONVERTED: 1\nMemo file T.MB is missing or damaged at record 3 of 4.\n"))
                << c.what << " " << style;
            EXPECT_EQ(read_file(dir / "OUT.TXT"), styled({memo_texts()[2], memo_texts()[0]}, style)) << c.what << " " << style;
        }
    }
}

TEST(MemoFields, AValuePastTheFilesEndIsDamageWhereOnlyItsStartIsShown)
{
    // The fixed-width column shows 2 bytes of a 3,000-byte value whose
    // memo file ends after 1,000 of them.
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{1, 2, "Id"}, {12, 12, "Note"}};
    MemoFile memo;
    Bytes note(3000, 'n');
    uint32_t pointer = memo.add_single(note);
    // Keeps the header block, the value's 9-byte block header and 1,000 of its bytes.
    memo.bytes.resize(4096 + 9 + 1000);
    layout.records = {record({alpha("a", 2), memo_field(12, Bytes{}, 0)}),
                      record({alpha("b", 2), memo_field(12, note, pointer)})};
    // The tab style would run into the end by itself; the fixed style has its 2 bytes at hand and
    // must still notice that the value is incomplete.
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"O2"}}) {
        Conversion c = convert_with_memo(layout, memo.bytes, options);
        EXPECT_EQ(c.run.status, 1);
        EXPECT_EQ(c.run.console, banner + std::string("\rRECORDS CONVERTED: 1\nMemo file T.MB is missing or damaged at record 2 of 2.\n"));
        EXPECT_EQ(c.text, options.empty() ? "a   \r\n" : "a\t\r\n");
    }
}

TEST(MemoFields, ValuesAtTheBoundsOfTheirBlocks)
{
    // A value that fills its one block, an empty image, and a shared value
    // from the end of the entry table to the end of its block, which is the
    // memo file's last byte.
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{13, 10, "Blob"}, {16, 10, "Pic"}, {13, 10, "Shared"}};
    MemoFile memo;
    // A block of a single value begins with a 9-byte header, so 4,087 bytes fill it to the last
    // byte.
    Bytes full = counting_bytes(4096 - 9, 1);
    // Units 21 to 255 of a shared block, 235 * 16 = 3,760 bytes, the last unit full with 16.
    Bytes last = counting_bytes((256 - 21) * 16, 2);
    uint32_t full_pointer = memo.add_single(full);
    uint32_t empty_picture = memo.add_single(Bytes{}, true);
    uint32_t last_pointer = memo.add_shared({last})[0];
    // Header, full value, picture and shared block. A fifth block would mean that the full value
    // had spilled over and the test no longer sat on the bound.
    ASSERT_EQ(memo.bytes.size(), 4u * 4096);
    layout.records = {record({memo_field(10, full, full_pointer), memo_field(10, Bytes{}, empty_picture, 8),
                              memo_field(10, last, last_pointer)})};
    Conversion c = convert_with_memo(layout, memo.bytes, {"O2"});
    EXPECT_EQ(c.run.status, 0) << c.run.console;
    // Compared inside EXPECT_TRUE so that a failure prints the size and not thousands of hex
    // digits.
    EXPECT_TRUE(c.text == hex(full) + "\t\t" + hex(last) + "\r\n") << c.text.size();
}

TEST(MemoFields, DamageAfterPartOfTheRecordWasWritten)
{
    // The first value is written in pieces before the second one turns out damaged.
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{12, 10, "Big"}, {13, 10, "Bad"}};
    MemoFile memo;
    Bytes big(200000, 'x');
    uint32_t pointer = memo.add_single(big);
    layout.records = {record({memo_field(10, Bytes{}, 0), memo_field(10, Bytes{}, 0)}),
                      record({memo_field(10, big, pointer), memo_field(10, Bytes(40, 1), 0x00FF00FF)})};
    Conversion c = convert_with_memo(layout, memo.bytes, {"O2"});
    EXPECT_EQ(c.run.status, 1);
    EXPECT_EQ(c.run.console, banner + std::string("\rRECORDS CONVERTED: 1\nMemo file T.MB is missing or damaged at record 2 of 2.\n"));
    // Of the second record nothing may stay, not even the 200,000 characters that came before the
    // damage.
    EXPECT_EQ(c.text, "\t\r\n");
}

// Peak resident memory of a conversion, in KiB, measured in a child of its own.
long peak_memory(const std::string& dir, const std::vector<std::string>& args)
{
    // Returns -1 if the pipe cannot be made, the run fails or the child ends without an answer.
    // The extra process is needed because RUSAGE_CHILDREN gives the largest peak of all children
    // waited for so far, and earlier runs of this test program would hide a smaller one.
    int report[2];
    if (pipe(report) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0) {
        RunResult run = run_program(dir, args);
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        long peak = run.status == 0 ? usage.ru_maxrss : -1;
        (void)!write(report[1], &peak, sizeof peak);
        // Leaves without the exit handlers and buffered output that the fork copied from the test
        // program.
        _exit(0);
    }
    // With the parent's write end closed, the read below ends at once if the child dies before
    // writing, and peak stays -1.
    close(report[1]);
    long peak = -1;
    (void)!read(report[0], &peak, sizeof peak);
    close(report[0]);
    waitpid(child, nullptr, 0);
    return peak;
}

TEST(MemoFields, A20MegabyteBlobInFlatMemory)
{
    if (running_on_windows() || running_under_node())
        GTEST_SKIP() << "the peak memory would be wine's or node's";
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{1, 4, "Id"}, {13, 10, "Blob"}};
    MemoFile memo;
    Bytes blob = counting_bytes(20 << 20, 5);
    uint32_t pointer = memo.add_single(blob);
    layout.records = {record({alpha("big", 4), memo_field(10, blob, pointer)}),
                      record({alpha("none", 4), memo_field(10, Bytes{}, 0)})};
    TempDir dir;
    write_table(dir / "T.DB", layout);
    write_file(dir / "T.MB", memo.bytes);
    long with_blob = peak_memory(dir.path, {"T", "OUT.TXT", "O2"});
    std::string text = read_file(dir / "OUT.TXT");
    EXPECT_TRUE(text == "big\t" + hex(blob) + "\r\nnone\t\r\n");

    // The same number of records with no blob gives the program's own footprint to compare
    // against.
    layout.records = {layout.records[1], layout.records[1]};
    write_table(dir / "T.DB", layout);
    long without = peak_memory(dir.path, {"T", "OUT.TXT", "O2"});
    // Both must be above 0, because a failed measurement of -1 would distort the difference.
    ASSERT_GT(with_blob, 0);
    ASSERT_GT(without, 0);
    // The blob is 20 MB and its text 40 MB, so holding even a small part of either whole would go
    // past 256 KiB.
    EXPECT_LT(with_blob - without, 256) << with_blob << " KiB against " << without << " KiB";
}

}  // namespace

TEST(MemoFields, LongValuesBetweenOtherFields)
{
    // Each blob's text is longer than the record text holds at once, so the
    // fields after it are written behind text that has moved on to the file.
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{1, 4, "Id"}, {13, 10, "Blob"}, {1, 6, "Name"}, {13, 10, "More"}, {3, 2, "N"}};
    MemoFile memo;
    Bytes first = counting_bytes(70000, 3);
    Bytes second = counting_bytes(50000, 7);
    uint32_t first_pointer = memo.add_single(first);
    uint32_t second_pointer = memo.add_single(second);
    // Used for two records, so the second one reads both blobs again after the text has moved on.
    Bytes bytes = record({alpha("big", 4), memo_field(10, first, first_pointer), alpha("middle", 6),
                          memo_field(10, second, second_pointer), later_short(-42)});
    layout.records = {bytes, bytes};
    std::string line = "big\t" + hex(first) + "\tmiddle\t" + hex(second) + "\t-42\r\n";
    Conversion c = convert_with_memo(layout, memo.bytes, {"O2"});
    EXPECT_EQ(c.run.status, 0);
    EXPECT_TRUE(c.text == line + line) << c.text.size();
}

namespace {

// Values visited in an order that no handful of held blocks serves: twenty
// shared blocks in turn, long values between them, and back to the first
// values at the end, each read back whole in the tab style.
TEST(MemoFields, ValuesInAnyOrderOfTheirBlocks)
{
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{4, 4, "Id"}, {12, 11, "Notes"}};
    MemoFile memo;
    std::vector<std::vector<Bytes>> shared_values(20);
    for (int block = 0; block < 20; ++block)
        for (int i = 0; i < 5; ++i)
            shared_values[static_cast<size_t>(block)].push_back(text_bytes("b" + std::to_string(block) + "v" +
                                                                           std::to_string(i) + std::string(40, 'x')));
    std::vector<std::vector<uint32_t>> pointers;
    for (const std::vector<Bytes>& values : shared_values)
        pointers.push_back(memo.add_shared(values));
    std::string expected;
    // Adds the record and its expected line together, which keeps the two in step.
    auto add = [&](int32_t id, const Bytes& value, uint32_t pointer) {
        layout.records.push_back(record({later_long(id), memo_field(11, value, pointer)}));
        expected += std::to_string(id) + "\t" + std::string(value.begin(), value.end()) + "\r\n";
    };
    int32_t id = 1;
    // The value number is the outer loop, so neighbouring records never share a block and each
    // shared block comes up again after the nineteen others.
    for (int i = 0; i < 5; ++i)
        for (int block = 0; block < 20; ++block) {
            const Bytes& value = shared_values[static_cast<size_t>(block)][static_cast<size_t>(i)];
            add(id++, value, pointers[static_cast<size_t>(block)][static_cast<size_t>(i)]);
            // Blocks 0, 7 and 14 add a long value in each round, 15 in all. At 5,000 bytes and
            // more each takes two blocks, added behind those already there, so earlier pointers
            // stay valid.
            if (block % 7 == 0) {
                Bytes long_value = text_bytes(std::string(static_cast<size_t>(5000 + block), static_cast<char>('a' + block % 26)));
                add(id++, long_value, memo.add_single(long_value));
            }
        }
    add(id++, shared_values[0][0], pointers[0][0]);
    add(id++, shared_values[19][4], pointers[19][4]);
    Conversion c = convert_bytes(build_table(layout), {"O2"}, &memo.bytes);
    EXPECT_EQ(c.run.status, 0) << c.run.console;
    EXPECT_TRUE(c.text == expected);
}

}  // namespace
