// The tables of the page's test, in the folder given: a later table of
// every type with its memo file, a protected table, a damaged one, and a
// plain one named .db; the page is compared with the native build on them.
// In big/ a table of 2,000,000 records; in notes/ one of 20 whose memo
// texts hold up to 1,037 CR LF pairs, one of 101 records and a 3.x table
// whose text depends on the code page; in shop/data tables with every kind
// of companion file.
#include <cstdio>
#include <filesystem>
#include <string>

#include "export/every_type.h"
#include "export/schema_tables.h"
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
    std::filesystem::create_directories(dir + "/shop");
    make_shop(dir + "/shop");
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
    // Beside them a table of 101 records, one more than the preview shows,
    // and a 3.x one whose text reads as the code page says: 0x9B is ¢ in 437, ø in 850.
    write_table(dir + "/notes/R101.DB", mixed_table(101));
    TableSpec old = mixed_table(2);
    old.records[0] = record({alpha("\x9B", 5), short_value(1), number(1)});
    write_table(dir + "/notes/OLD.DB", old);
    // Values as a person reads them: a BCD's places, a picture, other
    // binary bytes, memo lines, a long text and a date.
    TableSpec pics;
    pics.later_version = 12;
    pics.fields = {{23, 6, "Amount"}, {16, 11, "Picture"}, {13, 10, "Data"}, {12, 11, "Notes"}, {1, 100, "Long"},
                   {2, 4, "Day"}};
    MemoFile pics_memo;
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R'};
    Bytes data(12 * 1024, 0x01);
    Bytes lines = text_bytes("line one\r\nline two");
    uint32_t png_at = pics_memo.add_single(png, true);
    uint32_t data_at = pics_memo.add_single(data);
    uint32_t lines_at = pics_memo.add_single(lines);
    pics.records = {record({bcd("40000000", 6, false),
                            memo_field(11, png, png_at, static_cast<uint32_t>(png.size() + 8)),
                            memo_field(10, data, data_at), memo_field(11, lines, lines_at),
                            alpha(std::string(90, 'x') + "0123456789", 100), later_long(730120)})};
    write_table(dir + "/notes/PICS.DB", pics);
    write_file(dir + "/notes/PICS.MB", pics_memo.bytes);
    return 0;
}
