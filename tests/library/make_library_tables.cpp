// The tables of the Python module's tests, in the folder given: a later
// table of every type with its memo file, a protected keyed one with its
// enciphered memo file, a 3.x table, a damaged one, a file that is no
// table, dates that Python's years do not hold, and in shop/ tables with
// every kind of companion file.
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "export/every_type.h"
#include "export/schema_tables.h"
#include "support/conversion.h"
#include "support/table_writer.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_library_tables DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    std::filesystem::create_directories(dir + "/shop");
    make_shop(dir + "/shop");
    EveryType every = every_type();
    write_table(dir + "/EVERY.DB", every.layout);
    write_file(dir + "/EVERY.MB", every.memo.bytes);
    TableSpec keyed = every.layout;
    keyed.file_type = 0;
    keyed.key_fields = 1;
    keyed.encryption = 0x1234;
    write_table(dir + "/SECRET.DB", keyed);
    write_file(dir + "/SECRET.MB", enciphered_memo(every.memo.bytes, 0x1234));
    write_table(dir + "/MIXED.DB", mixed_table(250));
    write_table(dir + "/BROKEN.DB", looping_table());
    write_file(dir + "/NOTES.DB", text_bytes("not a table"));
    // Dates at the ends of Python's years and past them.
    TableSpec dates;
    dates.later_version = 12;
    dates.fields = {{2, 4, "Day"}, {21, 8, "Stamp"}};
    dates.records = {record({later_long(3652059), timestamp(3652059, 86399999)}),
                     record({later_long(547499), timestamp(547499, 1)}),
                     record({later_long(-1), timestamp(-1, 86399999)}),
                     record({later_long(3652060), timestamp(727272, 0)}),
                     record({blank(4), blank(8)})};
    write_table(dir + "/DATES.DB", dates);
    std::swap(dates.records[0], dates.records[2]);
    write_table(dir + "/EARLY.DB", dates);  // one past Python's years first
    std::swap(dates.records[0], dates.records[2]);
    dates.records.resize(2);
    write_table(dir + "/EDGES.DB", dates);
    // A blank SHORT before a LONG, and the reverse; a BCD of a digit above 9.
    TableSpec pair;
    pair.later_version = 12;
    pair.fields = {{3, 2, "Short"}, {4, 4, "Long"}, {23, 2, "Money"}};
    pair.records = {record({blank(2), later_long(7), bcd("1:5", 2, false)}),
                    record({later_short(-5), blank(4), bcd("15", 2, false)})};
    write_table(dir + "/PAIR.DB", pair);
    // A 3.x table, which names no code page: 0x9B is ¢ in 437 and ø in 850.
    TableSpec old = mixed_table(1);
    old.records = {record({alpha("\x9B", 5), short_value(1), number(1)})};
    write_table(dir + "/OLD.DB", old);
    return 0;
}
