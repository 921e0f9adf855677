// Writes valid tables as a seed corpus for the conversion fuzzer: make_seeds DIR
#include <cmath>
#include <string>

#include "support/sample_table.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    std::string dir = argv[1];
    write_table(dir + "/sample.db", sample_table());

    TableSpec numbers;
    numbers.fields = {{6, 8, "N"}, {5, 8, "D"}, {3, 2, "S"}, {2, 4, "T"}};
    const double values[] = {0, 1.0 / 3, -2.5, 1e300, 5e-324, INFINITY, NAN, 1234.56789, 0.125};
    for (int i = 0; i < 9; ++i)
        numbers.records.push_back(record({number(values[i]), number(-values[i]), short_value(static_cast<int16_t>(i * 1000 - 4000)),
                                          date_value(i * 400000 - 1000000)}));
    numbers.block_records = {4, 0, 5};
    numbers.chain = {1, 3, 2};
    write_table(dir + "/numbers.db", numbers);

    // Compact headers: data right after the names, the file not padded.
    TableSpec compact = numbers;
    compact.header_size = 260;
    write_table(dir + "/compact.db", compact);
    TableSpec compact_sample = sample_table();
    compact_sample.header_size = 400;
    write_table(dir + "/compactsample.db", compact_sample);

    TableSpec odd;
    odd.fields = {{1, 3, "A"}, {4, 2, "Four"}, {1, 255, "Wide"}};
    odd.records = {record({alpha("abc", 3), blank(2), alpha("x", 255)})};
    odd.block_size_byte = 2;
    write_table(dir + "/odd.db", odd);

    TableSpec no_fields;
    no_fields.record_size = 3;
    no_fields.records = {Bytes(3, 0), Bytes(3, 1)};
    write_table(dir + "/nofields.db", no_fields);
    return 0;
}
