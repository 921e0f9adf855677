/*
 * Encodes twelve fixed customers, field by field in the order of the field list, into a table
 * description that build_table can turn into a file's bytes.
 */
#include "support/sample_table.h"

namespace {

struct Customer {
    double number;
    const char* name;
    int32_t since;  // day number, 0 for none
    double balance;
    int16_t visits;
    const char* city;
};

const Customer customers[] = {
    {1001, "Abernathy, Ruth", 727272, 1250.75, 14, "Portland"},
    {1002, "Baker & Sons", 730120, -310.2, 3, "Tulsa"},
    {1003, "Chen, Wei", 733408, 0, 0, "Sacramento"},
    {1004, "Dubois \"Pat\"", 0, 89.99, 27, "Boise"},
    {1005, "Eriksen, Lars", 711858, 15000, -3, ""},
    {1006, "", 738000, 0.01, 1, "Reno"},
    {1007, "Fitzgerald-Okonkwo, Ada", 740000, 1e6, 32767, "Albuquerque NM"},
    {1008, "Garcia, Luz", 725000, 42.5, 8, "El Paso"},
    {1009, "Hughes", 0, 0, 0, ""},
    {1010, "Ito, Kenji", 736695, 7.125, 120, "Honolulu"},
    {1011, "Jones, Mary", 693596, 333.33, 2, "Omaha"},
    {1012, "Kowalski Trust", 739000, 1234567.89, 55, "Milwaukee"},
};

}  // namespace

TableSpec sample_table()
{
    TableSpec layout;
    layout.fields = {{6, 8, "Customer No"}, {1, 20, "Name"},   {2, 4, "Since"},
                   {5, 8, "Balance"},     {3, 2, "Visits"}, {1, 12, "City"}};
    for (const Customer& c : customers) {
        // A zero day, balance or visit count becomes a blank, all zero bytes, whereas number(0)
        // would store 80 followed by seven zeros.
        layout.records.push_back(record({
            number(c.number),
            alpha(c.name, 20),
            c.since ? date_value(c.since) : blank(4),
            c.balance != 0 ? number(c.balance) : blank(8),
            c.visits != 0 ? short_value(c.visits) : blank(2),
            alpha(c.city, 12),
        }));
    }
    layout.block_records = {5, 5, 2};
    // Records 1 to 5 go to block 1, 6 to 10 to block 3, and 11 and 12 to block 2, so chain order
    // differs from file order.
    layout.chain = {1, 3, 2};
    return layout;
}
