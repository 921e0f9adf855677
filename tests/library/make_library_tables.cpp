// The tables of the Python module's tests, in the folder given: a later
// table of every type with its memo file, a protected keyed one with its
// enciphered memo file, a 3.x table, a damaged one, and a file that is no table.
#include <cstdio>
#include <string>

#include "export/every_type.h"
#include "support/conversion.h"
#include "support/table_writer.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_library_tables DIR\n");
        return 2;
    }
    std::string dir = argv[1];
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
    return 0;
}
