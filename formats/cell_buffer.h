// The buffer that the cells of a row are put into, shared by cells.cpp and
// text_cells.cpp; for formats/ alone.
#pragma once

#include <cstddef>

#include "formats/cells.h"

namespace cell_buffer {

// Room for the longest piece a writer puts at once: a piece of 4,096
// stored bytes each escaped as \u00XX in JSON, or '||char(0)||' in SQL.
constexpr size_t largest_piece = 13 * 4096 + 64;

extern Format format;  // of the cells being put
extern bool postgresql;  // whether the values take PostgreSQL's types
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

extern size_t capacity;

// Room for n bytes at buffer + used, writing out or growing the buffer first.
char* make_room(size_t n);
inline char* room(size_t n)
{
    return used + n <= capacity ? buffer + used : make_room(n);
}
// The end of what was written in place at room's bytes.
inline void end_in_place(const char* end)
{
    used = static_cast<size_t>(end - buffer);
}
void put(const char* text, size_t n);
void put_char(char c);
void begin_gathered();
void end_gathered(CellKind kind);

// A plain text (of ASCII characters that need no escape) written in place:
// begin_plain gives room for n bytes, after the opening quotation mark
// where the format quotes every text, and end_plain takes its end.
inline char* begin_plain(size_t n)
{
    if (gathering)
        begin_gathered();
    char* out = room(n + 2);
    if (always_quoted)
        *out++ = quote_mark;
    return out;
}

inline void end_plain(char* end)
{
    if (always_quoted)
        *end++ = quote_mark;
    end_in_place(end);
    if (gathering)
        end_gathered(CellKind::text);
}

}  // namespace cell_buffer

// Chooses the escapes of format and the bytes that are their own text in it.
void prepare_text_cells(Format format);
