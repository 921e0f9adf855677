// A later table of every type, with blanks and memo values, for the tests of the export.
#pragma once

#include <string>

#include "support/table_writer.h"

inline Bytes timestamp(int32_t day, int32_t milliseconds)
{
    return number(day * 86400000.0 + milliseconds);
}

inline const std::string note = "He said \"hi\", then\r\nleft\twith a \\ and more text";

// Every type of a later table: a record of values, a blank one, and one
// whose memo and binary values are in the memo file.
struct EveryType {
    TableSpec layout;
    MemoFile memo;
};

// A Shift-JIS memo text, "a" and 3,000 "あ", whose character at byte 4,095
// is split where the memo file is read in pieces of 4,096 bytes; its UTF-8 in utf8.
inline EveryType two_byte_memo_table(std::string& utf8)
{
    EveryType t;
    t.layout.later_version = 12;
    t.layout.code_page = 932;
    t.layout.fields = {{12, 11, "Notes"}};
    Bytes stored = text_bytes("a");
    utf8 = "a";
    for (int i = 0; i < 3000; ++i) {
        stored.insert(stored.end(), {0x82, 0xA0});
        utf8 += "\xE3\x81\x82";
    }
    t.layout.records = {record({memo_field(11, stored, t.memo.add_single(stored))})};
    return t;
}

inline EveryType every_type()
{
    EveryType t;
    t.layout.later_version = 12;
    t.layout.code_page = 1252;
    t.layout.fields = {{1, 8, "Name"},   {3, 2, "Short"},   {4, 4, "Long"},    {22, 4, "Auto"},  {2, 4, "Date"},
                       {9, 1, "Flag"},   {20, 4, "Time"},   {21, 8, "Stamp"},  {23, 2, "Money"}, {5, 8, "Dollar"},
                       {6, 8, "Number"}, {24, 3, "Raw"},    {12, 14, "Notes"}, {13, 12, "Data"}};
    const int noon_ish = ((12 * 60 + 34) * 60 + 56) * 1000 + 789;
    uint32_t note_pointer = t.memo.add_single(text_bytes(note));
    uint32_t data_pointer = t.memo.add_shared({counting_bytes(20, 1)})[0];
    t.layout.records = {
        record({alpha("Oak", 8), later_short(-5), later_long(-2147483647), later_long(2147483647), later_long(727272),
                logical(true), later_long(0), timestamp(727272, noon_ish), bcd("12345", 2, false), number(-12.5),
                number(2.5), Bytes{0x00, 0xAB, 0xFF}, memo_field(14, text_bytes("shrt"), 0),
                memo_field(12, Bytes{1, 2}, 0)}),
        Bytes(8 + 2 + 4 + 4 + 4 + 1 + 4 + 8 + 17 + 8 + 8 + 3 + 14 + 12, 0),
        record({alpha("Pine", 8), later_short(32767), later_long(-1), later_long(1), later_long(730120), logical(false),
                later_long(86399999), timestamp(730120, 0), bcd("5", 2, true), number(0), number(-1e20),
                Bytes{0x12, 0x34, 0x56}, memo_field(14, text_bytes(note), note_pointer),
                memo_field(12, counting_bytes(20, 1), data_pointer)}),
    };
    return t;
}

