// The record stream: every record of the table, in block-chain order.
#pragma once

#include <cstdio>

#include "table/header.h"
#include "table/memo.h"
#include "table/walk.h"

struct RecordPlan;
struct RecordText;

// Writes header.record_count records to text through the selected writer,
// with the style's separator between fields and its terminator after each
// record. A chain that ends early or is damaged, or a failing write, ends
// the run with a message after the complete records have been written.
// What a record pass works with, owned by its caller, so that nothing of it
// is left behind when the run ends by an error's exit: the table's memo
// file, the walk over its records, the plan of its fields and their text.
struct RecordPass {
    MemoReader& memo;
    RecordWalk& walk;
    RecordPlan& plan;
    RecordText& text;
};

void convert_records(RecordPass pass, FILE* table, FILE* text_file, const TableHeader& header, const char* table_path,
                     const char* text_name);

// A signal asked the run to stop while a record was being written: what
// was written of it is cut off again, the complete records before it are
// the text file, and the program ends by that signal.
[[noreturn]] void stop_inside_record(RecordText& text);

// A memo value of the record being converted needs a memo file that is
// missing or damaged: what was written of the record is cut off again, and
// the run ends with the message after the complete records before it.
[[noreturn]] void stop_at_damaged_memo(RecordText& text);
