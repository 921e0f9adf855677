// Writes the benchmark tables: make_tables DIR [RECORDS]
//   DIR/M.DB  ALPHA 20, DATE, SHORT, DOLLAR, NUMERIC, ALPHA 8 with varied values
//   DIR/MP.DB the records of M.DB in a password-protected table, its blocks enciphered
//   DIR/N.DB  eight NUMERIC fields of many digits
//   DIR/L.DB  a Paradox 7 table of ALPHA, LONG, AUTOINC, LOGICAL, TIME,
//             TIMESTAMP, BCD, BYTES(16) and NUMERIC
//   DIR/X.DB  a Paradox 7 table with a MEMO field, its values of 50 to 2,000
//             bytes in DIR/X.MB (a quarter of RECORDS records)
//   DIR/schema/with, DIR/schema/without  1,000 small tables with their index and
//             checks files, and the same without them
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "export/schema_tables.h"
#include "support/table_writer.h"

namespace {

// m_record and l_record draw from this list with below(14), so its length and that bound must
// change together. The longest name, "Papadopoulos, Kenji", takes 19 of the 20 bytes of the ALPHA
// field.
const char* const last_names[] = {"Smith", "Okonkwo", "Garcia", "Nguyen", "Kowalski", "Andersson", "Haddad",
                                  "Fitzgerald", "Ito", "Dubois", "Schmidt", "Rossi", "Papadopoulos", "Chen"};
const char* const first_names[] = {"Ruth", "Wei", "Luz", "Kenji", "Ada", "Lars", "Mary", "Omar", "Ines", "Pat"};

// The seed is fixed, so runs repeat the same sequence. The tables share this one generator:
// another draw in one record, or another order of tables in main, changes all values drawn
// afterwards.
std::mt19937_64 random_numbers(1992);

bool blank_now()
{
    return random_numbers() % 20 == 0;  // about 5% blanks
}

// Gives 0 to n - 1 by remainder; n must not be 0.
uint64_t below(uint64_t n)
{
    return random_numbers() % n;
}

// Thirds, sevenths and square roots mostly have no short decimal form, so they fill a double's
// digits; the other two cases give five decimals at most or whole numbers. Only the sevenths are
// negative.
double many_digits()
{
    switch (below(5)) {
    case 0: return static_cast<double>(below(100000)) / 3.0;
    case 1: return static_cast<double>(below(100000000)) / 100000.0;  // such as 1234.56789
    case 2: return std::sqrt(static_cast<double>(below(1000000)));
    case 3: return -static_cast<double>(below(10000000)) / 7.0;
    default: return static_cast<double>(below(1000000));
    }
}

Bytes m_record()
{
    std::string name = std::string(last_names[below(14)]) + ", " + first_names[below(10)];
    // At most seven characters, such as "Q-99999", so the code fits its ALPHA 8 field.
    std::string code = std::string(1, static_cast<char>('A' + below(26))) + "-" + std::to_string(below(100000));
    // The subtraction is done signed, giving -20,000,000 to 79,999,999 cents, which is -200,000.00
    // to 799,999.99 once divided by 100.
    double cents = static_cast<double>(static_cast<int64_t>(below(100000000)) - 20000000);
    return record({
        blank_now() ? blank(20) : alpha(name, 20),
        blank_now() ? blank(4) : date_value(static_cast<int32_t>(693596 + below(47482))),
        blank_now() ? blank(2) : short_value(static_cast<int16_t>(below(31000)) - 1000),
        blank_now() ? blank(8) : number(cents / 100.0),
        blank_now() ? blank(8) : number(many_digits()),
        blank_now() ? blank(8) : alpha(code, 8),
    });
}

Bytes l_record()
{
    // The count lives across calls, so the records are numbered from 1 in the order they are made.
    // This field is the one that is never blank.
    static int32_t next = 0;
    ++next;
    std::string name = std::string(last_names[below(14)]) + ", " + first_names[below(10)];
    // Two draws joined make 2 to 17 digits. The BCD field takes a prefix of 1 up to all of them,
    // so its digit text is never empty.
    std::string digits = std::to_string(below(100000000)) + std::to_string(below(1000000000));
    Bytes raw(16);
    for (uint8_t& byte : raw)
        byte = static_cast<uint8_t>(below(256));
    // The day is drawn apart from the milliseconds, which serve both TIME and TIMESTAMP, so the
    // two agree on the time of day when neither is blank. The product is taken in double because
    // it exceeds 32 bits: day 693596 and 1,000 ms give 59,926,694,401,000.
    int32_t day = static_cast<int32_t>(693596 + below(47482));
    int32_t milliseconds = static_cast<int32_t>(below(86400000));
    return record({
        blank_now() ? blank(20) : alpha(name, 20),
        blank_now() ? blank(4) : later_long(static_cast<int32_t>(below(2000000000)) - 1000000000),
        later_long(next),
        blank_now() ? blank(1) : logical(below(2) == 0),
        blank_now() ? blank(4) : later_long(milliseconds),
        blank_now() ? blank(8) : number(day * 86400000.0 + milliseconds),
        blank_now() ? blank(17) : bcd(digits.substr(0, 1 + below(digits.size())), 2, below(4) == 0),
        blank_now() ? blank(16) : raw,
        blank_now() ? blank(8) : number(many_digits()),
    });
}

// The memo table's records, its values put into the memo file as Paradox
// puts them: short ones into the shared block being filled, long ones into
// blocks of their own, in record order.
TableSpec memo_layout(size_t records, MemoFile& memo)
{
    TableSpec layout;
    layout.later_version = 12;
    layout.block_size_byte = 4;
    layout.fields = {{4, 4, "Id"}, {1, 12, "Name"}, {12, 20, "Notes"}};
    layout.records.reserve(records);
    const char words[] = "the of and a to in is was for on that with as by at from an which ";
    for (size_t i = 0; i < records; ++i) {
        std::string text;
        // From 50 to 2,000 bytes, so values fall on both sides of the 1,024-byte limit between
        // shared and single blocks.
        size_t n = 50 + below(1951);
        while (text.size() < n)
            text += words + below(sizeof words - 20);
        text.resize(n);
        Bytes value = text_bytes(text);
        // The value goes into the memo file first, because the record has to hold the pointer that
        // this gives back.
        uint32_t pointer = value.size() <= 1024 ? memo.add_to_shared(value) : memo.add_single(value);
        layout.records.push_back(record({later_long(static_cast<int32_t>(i + 1)), alpha(first_names[below(10)], 12),
                                         memo_field(20, value, pointer)}));
    }
    return layout;
}

// Multiplying by the field's position spreads the magnitudes over the eight columns. No value is
// left blank here.
Bytes n_record()
{
    Bytes bytes;
    for (int i = 0; i < 8; ++i) {
        Bytes field = number(many_digits() * (i + 1));
        bytes.insert(bytes.end(), field.begin(), field.end());
    }
    return bytes;
}

// Calls make_record once for each record, in order. The fields must match, in order and size, what
// make_record puts together, since nothing here compares them.
TableSpec make_layout(std::vector<FieldSpec> fields, Bytes (*make_record)(), size_t records)
{
    TableSpec layout;
    layout.fields = std::move(fields);
    layout.block_size_byte = 4;
    layout.records.reserve(records);
    for (size_t i = 0; i < records; ++i)
        layout.records.push_back(make_record());
    return layout;
}

// A folder of 1,000 small tables, each with four index files and a checks
// file, and the same tables without them, for --list.
void write_schema_folders(const std::string& dir)
{
    std::filesystem::create_directories(dir + "/schema/with");
    std::filesystem::create_directories(dir + "/schema/without");
    TableSpec table = pets_table();
    ChecksFileSpec checks = pets_checks();
    checks.references.clear();
    for (int i = 0; i < 1000; ++i) {
        std::string name = "T" + std::to_string(1000 + i);
        write_table(dir + "/schema/without/" + name + ".DB", table);
        std::string with = dir + "/schema/with/" + name;
        write_table(with + ".DB", table);
        const char* extensions[] = {".X02", ".X03", ".XG0", ".XG1"};
        for (int k = 0; k < 4; ++k)
            write_file(with + extensions[k], build_index_file(pets_index(k)));
        write_file(with + ".VAL", build_checks_file(checks));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_tables DIR [RECORDS]\n");
        return 2;
    }
    std::string dir = argv[1];
    size_t records = argc > 2 ? std::stoul(argv[2]) : 2000000;
    TableSpec m = make_layout(
        {{1, 20, "Name"}, {2, 4, "Since"}, {3, 2, "Visits"}, {5, 8, "Balance"}, {6, 8, "Score"}, {1, 8, "Code"}},
        m_record, records);
    write_table(dir + "/M.DB", m);
    m.encryption = 0x5EC2E7A9;
    write_table(dir + "/MP.DB", m);
    std::vector<FieldSpec> numerics;
    for (int i = 1; i <= 8; ++i)
        numerics.push_back({6, 8, std::string(1, 'N') += std::to_string(i)});
    write_table(dir + "/N.DB", make_layout(numerics, n_record, records));
    TableSpec later = make_layout({{1, 20, "Name"}, {4, 4, "Amount"}, {22, 4, "Id"}, {9, 1, "Active"}, {20, 4, "At"},
                                   {21, 8, "Stamp"}, {23, 2, "Money"}, {24, 16, "Raw"}, {6, 8, "Score"}},
                                  l_record, records);
    later.later_version = 12;
    write_table(dir + "/L.DB", later);
    MemoFile memo;
    write_table(dir + "/X.DB", memo_layout(records / 4, memo));
    write_file(dir + "/X.MB", memo.bytes);
    write_schema_folders(dir);
    return 0;
}
