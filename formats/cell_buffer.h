// The buffer that the cells of a row are put into, shared by cells.cpp and
// text_cells.cpp; for formats/ alone.
#pragma once

#include <cstddef>

#include "formats/cells.h"

namespace cell_buffer {

// Room for the longest piece a writer puts at once: a piece of 4,096
// stored bytes each escaped as \u00XX in JSON, or '||char(0)||' in SQL.
constexpr size_t largest_piece = 13 * 4096 + 64;

extern char* buffer;
extern size_t used;
extern bool gathering;  // the cells of a database row
extern size_t cell_start;

// The quotation mark of the format's texts, and whether every text has it.
extern char quote_mark;
extern bool always_quoted;
extern unsigned long nul_left_out;  // 1 where the format leaves U+0000 out

// Whether a quoted text or binary literal is open.
extern bool literal_open;

// Room for n bytes at buffer + used, writing out or growing the buffer first.
char* room(size_t n);
void put(const char* text, size_t n);
void put_char(char c);
void begin_gathered();
void end_gathered(CellKind kind);

}  // namespace cell_buffer

// Chooses the escapes of format and the bytes that are their own text in it.
void prepare_text_cells(Format format);
