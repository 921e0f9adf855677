// Writes the benchmark tables: make_tables DIR [RECORDS]
//   DIR/M.DB  ALPHA 20, DATE, SHORT, DOLLAR, NUMERIC, ALPHA 8 with varied values
//   DIR/MP.DB the records of M.DB in a password-protected table, its blocks enciphered
//   DIR/N.DB  eight NUMERIC fields of many digits
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "support/table_writer.h"

namespace {

const char* const last_names[] = {"Smith", "Okonkwo", "Garcia", "Nguyen", "Kowalski", "Andersson", "Haddad",
                                  "Fitzgerald", "Ito", "Dubois", "Schmidt", "Rossi", "Papadopoulos", "Chen"};
const char* const first_names[] = {"Ruth", "Wei", "Luz", "Kenji", "Ada", "Lars", "Mary", "Omar", "Ines", "Pat"};

std::mt19937_64 random_numbers(1992);

bool blank_now()
{
    return random_numbers() % 20 == 0;  // about 5% blanks
}

uint64_t below(uint64_t n)
{
    return random_numbers() % n;
}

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
    std::string code = std::string(1, static_cast<char>('A' + below(26))) + "-" + std::to_string(below(100000));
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

Bytes n_record()
{
    Bytes bytes;
    for (int i = 0; i < 8; ++i) {
        Bytes field = number(many_digits() * (i + 1));
        bytes.insert(bytes.end(), field.begin(), field.end());
    }
    return bytes;
}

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
    return 0;
}
