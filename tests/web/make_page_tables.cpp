// The tables of the page's test, in the folder given: a later table of
// every type with its memo file, a protected table, a damaged one, and a
// plain one named .db; the page is compared with the native build on them.
// In big/ a table of 2,000,000 records; in notes/ one of 20 whose memo
// texts hold up to 1,037 CR LF pairs.
#include <cstdio>
#include <filesystem>
#include <string>

#include "export/every_type.h"
#include "support/conversion.h"
#include "support/table_writer.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_page_tables DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    std::filesystem::create_directories(dir + "/big");
    std::filesystem::create_directories(dir + "/notes");
    EveryType every = every_type();
    write_table(dir + "/EVERY.DB", every.layout);
    write_file(dir + "/EVERY.MB", every.memo.bytes);
    TableSpec secret = mixed_table(300);
    secret.later_version = 12;
    secret.code_page = 1252;
    secret.encryption = 0x5A17C0DE;
    write_table(dir + "/SECRET.DB", secret);
    write_table(dir + "/BROKEN.DB", looping_table());
    write_table(dir + "/plain.db", mixed_table(2500));
    // A large one apart, to cancel while it converts.
    write_table(dir + "/big/LARGE.DB", mixed_table(2000000));
    TableSpec notes;
    notes.later_version = 12;
    notes.code_page = 1252;
    notes.fields = {{1, 8, "Name"}, {12, 11, "Notes"}};
    MemoFile notes_memo;
    for (int i = 0; i < 20; ++i) {
        std::string text;
        for (int line = 0; line < (i == 7 ? 1037 : i * 10); ++line)
            text += "line " + std::to_string(line) + "\r\n";
        Bytes bytes = text_bytes(text + "\r");
        notes.records.push_back(record({alpha("N" + std::to_string(i), 8),
                                        memo_field(11, bytes, notes_memo.add_single(bytes))}));
    }
    write_table(dir + "/notes/NOTES.DB", notes);
    write_file(dir + "/notes/NOTES.MB", notes_memo.bytes);
    return 0;
}
