// The field writers: one field's text, from its stored bytes in field_buffer.
#pragma once

#include <cstdint>
#include <cstdio>

#include "output/style.h"
#include "table/header.h"

// Takes what the writers need of the output style and the table; called
// before the first field.
void prepare_field_writers(const TableHeader& header);

void write_fixed_field(int16_t type, uint8_t size, uint16_t position, FILE* out);
void write_delimited_field(int16_t type, uint8_t size, uint16_t position, FILE* out);
void write_mixed_field(int16_t type, uint8_t size, uint16_t position, FILE* out);

// What writer does for a field of type at position, as a writer of its own
// that need not choose by type: worked out once per table, since the
// settings do not change during a run.
FieldWriter writer_for_field(FieldWriter writer, int16_t type, uint16_t position);

// Width of a field's column in the fixed-width style, in a 3.x table or a
// later one; a longer text (a DOLLAR or NUMERIC of many digits) widens it.
uint16_t column_width(int16_t type, uint8_t size, bool later);

// Memo and binary values cut to their column in the fixed-width style so far.
unsigned long values_cut_to_column();
