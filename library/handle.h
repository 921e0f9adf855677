// What a table handle of the C interface holds: the table being read, its
// memo file, its texts' conversion, its fields, and the record at hand.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/codepage.h"
#include "library/dbscribe.h"
#include "table/chain.h"
#include "table/companions.h"
#include "table/header.h"
#include "table/memo.h"
#include "table/walk.h"

struct LibraryField {
    std::string name;  // in UTF-8
    int16_t type;
    uint8_t size;   // the size byte: a BCD field's places
    uint8_t width;  // bytes of the value in the record
    uint16_t offset;
};

// A value of the record at hand, decoded.
struct LibraryValue {
    int kind;
    int64_t integer;  // INTEGER, BOOLEAN; DATE's and TIMESTAMP's year
    double real;
    int month, day;    // DATE, TIMESTAMP
    int32_t day_count;  // DATE, TIMESTAMP: the stored day number
    int64_t time;      // TIME, TIMESTAMP: milliseconds after midnight
    std::string text;  // TEXT, DECIMAL, BYTES; of the others once asked for
    bool text_made;    // of a value of another kind, its text is in text
    uint64_t decoded_at;  // the record (records_read) it was decoded for; a value is decoded once it is asked for
};

// A check's values as texts; has_ tells which are there.
struct LibraryCheck {
    int field;
    bool required;
    bool has_minimum, has_maximum, has_default;
    std::string minimum, maximum, default_value, picture, lookup;  // in UTF-8
};

struct LibrarySchema {
    Companions companions;
    std::vector<std::string> index_names;      // in UTF-8
    std::vector<LibraryCheck> checks;
    std::vector<std::string> reference_names;  // in UTF-8
    std::vector<std::string> reference_parents;
};

using TableState = std::array<uint8_t, 14>;

struct dbscribe_table {
    int code = DBSCRIBE_OK;
    std::string message;
    std::string path;
    std::string memo_path;
    FILE* file = nullptr;
    HeaderBytes header_bytes;
    std::vector<char> read_buffer;
    TableHeader header{};
    MemoReader memo;
    TextConversion text;
    unsigned code_page = 437;
    std::vector<LibraryField> fields;
    RecordWalk walk;
    const uint8_t* run = nullptr;  // the records handed out and not yet read
    uint32_t run_left = 0;
    uint32_t run_taken = 0;
    uint32_t records_read = 0;
    bool opened = false;  // the open succeeded: the header's facts hold
    bool done = false;
    int end_code = DBSCRIBE_DONE;  // what every step gives once done
    bool at_record = false;
    std::vector<LibraryValue> values;
    std::vector<size_t> read_at_step;  // the fields whose memo values the step reads with the record
    const uint8_t* record = nullptr;  // the stored bytes of the record at hand
    // The companion files' indexes, checks and references, read once asked for.
    bool schema_read = false;
    LibrarySchema schema;
    std::string damage;  // dbscribe_damage's text, once asked for
    bool stepped = false;  // a step was taken
    bool salvage = false;
    ChainPlan plan{};      // with salvage, the blocks that can still be placed in a damaged chain
    TableState state{};    // the header's counts as the table was opened (table_changed)
};

// Whether the table's file was written to since it was opened: the
// header's record and block counts or its change counts differ.
bool table_changed(const dbscribe_table& table);

// Sets the handle's error; gives its code.
int fail_with(dbscribe_table& table, int code, const std::string& message);

// The text of a value of the field stored at bytes, as dbscribe_column_text
// gives it; false for a blank, bytes, or a value that cannot be read.
bool stored_value_text(dbscribe_table& table, int field, const uint8_t* bytes, std::string& text);

// Whether a field of the type keeps its values in the memo file.
bool keeps_in_memo_file(int16_t type);

// Decodes the record's values into table.values; a result code.
int decode_record(dbscribe_table& table, const uint8_t* record);
