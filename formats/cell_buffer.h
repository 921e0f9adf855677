// The buffer of an output's cells as the writers of cells put into it;
// for formats/ alone.
#pragma once

#include <cstddef>

#include "formats/cell_state.h"

namespace cell_buffer {

// Room for n bytes at buffer + used, writing out or growing the buffer first.
char* make_room(Cells& c, size_t n);
[[gnu::always_inline]] inline char* room(Cells& c, size_t n)
{
    return c.used + n <= c.capacity ? c.buffer + c.used : make_room(c, n);
}
// The end of what was written in place at room's bytes.
[[gnu::always_inline]] inline void end_in_place(Cells& c, const char* end)
{
    c.used = static_cast<size_t>(end - c.buffer);
}
void put(Cells& c, const char* text, size_t n);
void put_char(Cells& c, char ch);
void begin_gathered(Cells& c);
void end_gathered(Cells& c, CellKind kind);

// A plain text (of ASCII characters that need no escape) written in place:
// begin_plain gives room for n bytes, after the opening quotation mark
// where the format quotes every text, and end_plain takes its end.
[[gnu::always_inline]] inline char* begin_plain(Cells& c, size_t n)
{
    if (c.gathering)
        begin_gathered(c);
    char* out = room(c, n + 2);
    if (c.always_quoted)
        *out++ = c.quote_mark;
    return out;
}

[[gnu::always_inline]] inline void end_plain(Cells& c, char* end)
{
    if (c.always_quoted)
        *end++ = c.quote_mark;
    end_in_place(c, end);
    if (c.gathering)
        end_gathered(c, CellKind::text);
}

}  // namespace cell_buffer

// Chooses the escapes of format and the bytes that are their own text in it.
void prepare_text_cells(Cells& c, Format format);
