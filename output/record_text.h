// The text of the records being converted, gathered so that the text file
// gets whole records in runs of about the stream's buffer size, each
// written at once. Should a write fail, the file is cut back to the end of
// its last complete record, so that no part of a record stays in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "output/numbers.h"

struct RecordText {
    // Holds any one field's text, the longest a number with 32,767 decimals.
    static constexpr size_t capacity = 2 * number_text_capacity;
    // Where the records gathered end, as lengths of text; a run is written
    // before there are more. Records take at least 2 bytes, so that many fill a page.
    static constexpr size_t most_record_ends = 2048;
    std::unique_ptr<char[]> text{new char[capacity]};
    size_t length = 0;
    std::unique_ptr<uint32_t[]> record_ends{new uint32_t[most_record_ends]};
    size_t record_end_count = 0;
    FILE* file = nullptr;
    const char* name = "";
    uint64_t bytes_written = 0;    // flushed to the file
    uint64_t records_written = 0;  // of those, the ones of complete records
    // The record being converted, from 1, of the table's count, for the
    // message of a stop inside it; the memo file's path is made before any
    // message needs it, as the run may end in the middle of a message's call.
    const char* table_path = "";
    std::string memo_path;
    uint32_t record_number = 0;
    uint32_t record_count = 0;
    unsigned long values_cut = 0;  // memo and binary values cut to their column in the fixed-width style
};

// Starts the text of a conversion into out, the text file name.
void begin_record_text(RecordText& text, FILE* out, const char* name);

// Room for the next needed bytes of text; what came before is handed to the
// file first if the record has grown too long to hold them.
char* text_space(RecordText& text, size_t needed);

// The text now ends at end (inside the last space given).
inline void text_written(RecordText& text, char* end)
{
    text.length = static_cast<size_t>(end - text.text.get());
}

// Ends a record: its text is handed to the file with the records before it
// once they make a run worth a write.
void end_record_text(RecordText& text);

// Writes all the text gathered so far to the file. A failed write cuts the
// file back to its last complete record and ends the run with "Write error
// on" the name.
void put_record_text(RecordText& text);

// Drops the record being converted, after a value of it turned out to be
// damaged: the complete records before it reach the file, and whatever of
// it had been written already is cut off again.
void abandon_record_text(RecordText& text);
