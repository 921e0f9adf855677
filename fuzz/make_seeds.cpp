// Writes valid tables as a seed corpus for the conversion fuzzer: make_seeds DIR
// Each seed is the table's length (4 bytes, little-endian), the table and its memo file.
#include <cmath>
#include <string>

#include "support/sample_table.h"

namespace {

void write_seed(const std::string& path, const TableSpec& layout, const Bytes& memo = {})
{
    Bytes table = build_table(layout);
    Bytes seed(4);
    for (int i = 0; i < 4; ++i)
        seed[static_cast<size_t>(i)] = static_cast<uint8_t>(table.size() >> (8 * i));
    seed.insert(seed.end(), table.begin(), table.end());
    seed.insert(seed.end(), memo.begin(), memo.end());
    write_file(path, seed);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    std::string dir = argv[1];
    write_seed(dir + "/sample.db", sample_table());

    TableSpec numbers;
    numbers.fields = {{6, 8, "N"}, {5, 8, "D"}, {3, 2, "S"}, {2, 4, "T"}};
    const double values[] = {0, 1.0 / 3, -2.5, 1e300, 5e-324, INFINITY, NAN, 1234.56789, 0.125};
    for (int i = 0; i < 9; ++i)
        numbers.records.push_back(record({number(values[i]), number(-values[i]), short_value(static_cast<int16_t>(i * 1000 - 4000)),
                                          date_value(i * 400000 - 1000000)}));
    numbers.block_records = {4, 0, 5};
    numbers.chain = {1, 3, 2};
    write_seed(dir + "/numbers.db", numbers);

    // Compact headers: data right after the names, the file not padded.
    TableSpec compact = numbers;
    compact.header_size = 260;
    write_seed(dir + "/compact.db", compact);
    TableSpec compact_sample = sample_table();
    compact_sample.header_size = 400;
    write_seed(dir + "/compactsample.db", compact_sample);

    // Paradox 4, 5 and 7 tables with every fixed-size type.
    TableSpec later;
    later.later_version = 12;
    later.fields = {{1, 6, "A"}, {3, 2, "S"}, {4, 4, "L"}, {9, 1, "B"}, {20, 4, "T"}, {21, 8, "TS"},
                    {22, 4, "I"}, {23, 2, "BCD"}, {24, 3, "Y"}, {2, 4, "D"}};
    for (int i = 0; i < 6; ++i)
        later.records.push_back(record({alpha("v" + std::to_string(i), 6), later_short(static_cast<int16_t>(i - 3)),
                                        later_long(i * 1000003 - 7), logical(i % 2), later_long(i * 9999999),
                                        number(i * 6.3e13), later_long(i), bcd(std::to_string(i * 12345), 2, i % 2),
                                        Bytes{static_cast<uint8_t>(i), 0xAB, 0}, later_long(730000 + i)}));
    write_seed(dir + "/later.db", later);
    later.later_version = 9;
    later.file_type = 0;
    write_seed(dir + "/later9.db", later);

    TableSpec odd;
    odd.fields = {{1, 3, "A"}, {4, 2, "Four"}, {1, 255, "Wide"}};
    odd.records = {record({alpha("abc", 3), blank(2), alpha("x", 255)})};
    odd.block_size_byte = 2;
    write_seed(dir + "/odd.db", odd);

    TableSpec no_fields;
    no_fields.record_size = 3;
    no_fields.records = {Bytes(3, 0), Bytes(3, 1)};
    write_seed(dir + "/nofields.db", no_fields);

    // Memo and binary fields: values in the record, in blocks of their own and shared.
    TableSpec memo_table;
    memo_table.later_version = 12;
    memo_table.fields = {{1, 3, "A"}, {12, 14, "M"}, {13, 11, "B"}, {16, 10, "G"}};
    MemoFile memo;
    uint32_t note = memo.add_single(text_bytes(std::string(5000, 'n') + "\r\n\"end\""));
    uint32_t picture = memo.add_single(Bytes(30, 0x7E), true);
    std::vector<uint32_t> shared = memo.add_shared({Bytes(20, 0xB0), text_bytes("a shared memo")});
    memo_table.records = {
        record({alpha("in", 3), memo_field(14, text_bytes("tiny"), 0), memo_field(11, Bytes{1}, 0), memo_field(10, Bytes{}, 0)}),
        record({alpha("out", 3), memo_field(14, text_bytes(std::string(5000, 'n') + "\r\n\"end\""), note),
                memo_field(11, Bytes(20, 0xB0), shared[0]), memo_field(10, Bytes(30, 0x7E), picture, 38)}),
        record({alpha("sh", 3), memo_field(14, text_bytes("a shared memo"), shared[1]), memo_field(11, Bytes{}, 0),
                memo_field(10, Bytes{}, 0)}),
    };
    write_seed(dir + "/memo.db", memo_table, memo.bytes);

    // Values at the bounds of their memo blocks: one that fills its block,
    // an empty image, and a shared value from the entry table to the
    // block's end, which is the memo file's end.
    TableSpec bounds;
    bounds.later_version = 12;
    bounds.fields = {{13, 10, "Full"}, {16, 10, "Empty"}, {12, 10, "Last"}};
    MemoFile bound_memo;
    Bytes full(4096 - 9, 0xC3);
    Bytes last((256 - 21) * 16, 'z');
    uint32_t full_pointer = bound_memo.add_single(full);
    uint32_t empty_picture = bound_memo.add_single(Bytes{}, true);
    uint32_t last_pointer = bound_memo.add_shared({last})[0];
    bounds.records = {record({memo_field(10, full, full_pointer), memo_field(10, Bytes{}, empty_picture, 8),
                              memo_field(10, last, last_pointer)})};
    write_seed(dir + "/memobounds.db", bounds, bound_memo.bytes);

    // The first record needs the memo file, which the run opens before any output.
    TableSpec first_needs_memo = memo_table;
    first_needs_memo.records.erase(first_needs_memo.records.begin());
    write_seed(dir + "/memofirst.db", first_needs_memo, memo.bytes);

    // BCD of 32 places: negative values take 35 characters.
    TableSpec places;
    places.later_version = 12;
    places.fields = {{23, 32, "All"}, {23, 31, "Most"}, {23, 0, "None"}, {20, 4, "T"}};
    std::string digits = "98765432109876543210987654321098";
    places.records = {record({bcd(digits, 32, true), bcd(digits, 31, true), bcd(digits, 0, true), later_long(-1)}),
                      record({bcd("1", 32, false), Bytes(17, 0), record({Bytes{0x06}, Bytes(16, 0)}),
                              later_long(100 * 3600000)})};
    write_seed(dir + "/bcd32.db", places);

    // Protected tables: a 3.x one, and the memo table with its memo file enciphered too.
    TableSpec protected_numbers = numbers;
    protected_numbers.encryption = 0x12345678;
    write_seed(dir + "/protected.db", protected_numbers);
    TableSpec protected_memo = memo_table;
    protected_memo.encryption = 0xCAFEBABE;
    write_seed(dir + "/protectedmemo.db", protected_memo, enciphered_memo(memo.bytes, 0xCAFEBABE));
    return 0;
}
