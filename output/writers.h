// The field writers: one field's text, from its stored bytes in field_buffer.
#pragma once

#include <cstdint>
#include <cstdio>

// Takes what the writers need of the output style; called before the first field.
void prepare_field_writers();

void write_fixed_field(int16_t type, uint8_t size, uint16_t position, FILE* out);
void write_delimited_field(int16_t type, uint8_t size, uint16_t position, FILE* out);
void write_mixed_field(int16_t type, uint8_t size, uint16_t position, FILE* out);

// Width of a field's column in the fixed-width style; a DOLLAR or NUMERIC
// text longer than this widens its column.
uint8_t column_width(int16_t type, uint8_t size);
