// The field writers: one field's text, from its stored bytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "output/style.h"
#include "table/header.h"
#include "table/memo.h"

// Takes what the writers need of the output style and the table; called
// before the first field.
void prepare_field_writers(const TableHeader& header);

void write_fixed_field(int16_t type, uint8_t size, uint16_t position, RecordText& out);
void write_delimited_field(int16_t type, uint8_t size, uint16_t position, RecordText& out);
void write_mixed_field(int16_t type, uint8_t size, uint16_t position, RecordText& out);

// The stored bytes of a field (at most 255) for the writers that take one
// field at a time, with room behind them to be read in words and runs.
extern uint8_t field_buffer[255 + 1 + 8];

struct PlannedField;

// Writes one field's text at p, from its stored bytes at stored (in the
// record, which has copy_slack bytes readable behind them), and returns
// its end. p has room for field_text_room of the field; a memo or binary
// value's text makes room for itself on its way and then leaves as much
// after its end, where p may have moved.
using FieldText = char* (*)(char* p, const PlannedField& field, const uint8_t* stored, RecordText& out);

// A field of the table as the record pass meets it, worked out once per
// table, since the settings do not change during a run.
struct PlannedField {
    FieldText text;  // what the selected writer does for this field, without choosing by type
    uint32_t room;   // nonzero: the text space to make sure of before this field
    int16_t type;
    uint8_t size;
    uint8_t width;  // bytes of the value in the record
    uint16_t position;
    MemoReader* memo;  // the table's memo file, for its memo and binary values
    FieldText text_after_room;  // where text looks at the text space first: the writer's own text
};

// The fields of the table as the record pass meets them, and the pass's
// progress line.
struct RecordPlan {
    PlannedField fields[255];
    size_t record_room = 0;  // the text space made sure of at the start of each record
    uint32_t records_to_progress = 1;  // until the next progress line
    std::chrono::steady_clock::time_point last_flush;  // of the progress line on a terminal
};

// The field at position, described by desc, as writer writes it, its
// values in memo; no room.
PlannedField plan_field(FieldWriter writer, const FieldDesc& desc, uint16_t position, MemoReader& memo);

// Room the text of the field at position may take, the style's texts around
// it and the separator after it included, with copy_slack to spare.
size_t field_text_room(uint16_t position);

// Fields of these types make room for their own text, which may leave the
// text before them elsewhere.
bool makes_own_room(int16_t type);

// Width of a field's column in the fixed-width style, in a 3.x table or a
// later one; a longer text (a DOLLAR or NUMERIC of many digits) widens it.
uint16_t column_width(int16_t type, uint8_t size, bool later);
