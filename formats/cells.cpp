/*
 * Builds the rows of an export as bytes in one buffer, or, for a database, as a list of typed
 * values whose texts lie in that buffer. begin_cells resets the state for an output; each row then
 * runs from begin_row through begin_cell and a put function per field to end_row, and flush_cells
 * sends what is left. Where a row began and whether part of it has gone out are kept in Cells, so
 * that an unfinished row can be taken back. A failed write sets a flag that stops later writes,
 * and the flush functions report it.
 */
#include "formats/cells.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "formats/cell_buffer.h"
#include "formats/codepage.h"
#include "system/files.h"
#include "system/process.h"
#include "table/values.h"

ExportSettings export_settings;

namespace cell_buffer {

// A failed write; one whose reader went away stops the run, as SIGPIPE would.
void write_failed(Cells& c)
{
    c.failed = true;
    // Only a stream can have lost its reader, and a stop signal that came earlier is kept.
    if (c.writer == nullptr && reader_is_gone(c.output) && stop_signal == 0)
        stop_signal = broken_pipe;
}

bool write_bytes(Cells& c, const char* bytes, size_t n)
{
    return c.writer != nullptr ? c.writer(c.writer_context, bytes, n) : std::fwrite(bytes, 1, n, c.output) == n;
}

void write_out(Cells& c)
{
    if (c.used != 0 && !c.failed && !write_bytes(c, c.buffer, c.used))
        write_failed(c);
    // The buffer is emptied even after a failure, so that the writers can go on putting cells
    // without running past its end.
    c.used = 0;
    c.row_partly_written = true;
}

void grow(Cells& c, size_t n)
{
    // Resizing may move the bytes, so pointers into the buffer go stale here. With 65,536 bytes of
    // capacity, 10 used and 200,000 wanted, doubling gives 131,072, too few, and the size becomes
    // 200,010.
    c.grown.resize(std::max(2 * c.capacity, c.used + n));
    c.buffer = c.grown.data();
    c.capacity = c.grown.size();
}

// A stream's buffer never grows, so n must fit in it whole once it is emptied; put sends pieces
// above largest_piece past it for that reason.
char* make_room(Cells& c, size_t n)
{
    if (c.gathering)
        grow(c, n);
    else
        write_out(c);
    return c.buffer + c.used;
}

void put(Cells& c, const char* text, size_t n)
{
    if (n > largest_piece && !c.gathering) {
        // What was gathered before goes out first, or the long text would overtake it.
        write_out(c);
        if (!c.failed && !write_bytes(c, text, n))
            write_failed(c);
        return;
    }
    std::memcpy(room(c, n), text, n);
    c.used += n;
}

// A short text goes as one fixed-size copy, which costs less than one of
// its length: text has short_text bytes readable.
void put_padded(Cells& c, const char* text, size_t n)
{
    if (n > short_text)
        return put(c, text, n);
    // All 16 bytes are copied but only n are counted: after "true" used moves by 4, and the next
    // put overwrites the other 12. Room is therefore asked for 16, not n.
    std::memcpy(room(c, short_text), text, short_text);
    c.used += n;
}

void put_char(Cells& c, char ch)
{
    *room(c, 1) = ch;
    ++c.used;
}

void begin_gathered(Cells& c)
{
    c.cell_start = c.used;
}

void end_gathered(Cells& c, CellKind kind)
{
    // The cell keeps an offset and not a pointer, since a later cell of the row may make the
    // buffer grow and move.
    c.row_cells.push_back(GatheredCell{kind, 0, 0, c.cell_start, c.used - c.cell_start});
}

}  // namespace cell_buffer

using namespace cell_buffer;

void begin_cells(Cells& c, Format form, FILE* out, CellWriter write, void* context)
{
    c.format = form;
    c.output = out;
    c.writer = write;
    c.writer_context = context;
    c.used = 0;
    c.failed = false;
    // This choice decides the buffer, its capacity and whether make_room grows or writes out, so
    // the three are set together. The grown buffer keeps its size from one table to the next.
    c.gathering = c.format == Format::database;
    if (c.gathering && c.grown.empty())
        c.grown.resize(1 << 16);
    c.buffer = c.gathering ? c.grown.data() : c.written.get();
    c.capacity = c.gathering ? c.grown.size() : Cells::written_size;
    c.row_cells.clear();
    c.row_open = false;
    c.left_out_nuls = 0;
    c.null_decimals = 0;
    c.unheld_values = 0;
    c.non_finite_numbers = 0;
    c.quote_mark = c.format == Format::sql ? '\'' : '"';
    c.always_quoted = c.format == Format::jsonl || c.format == Format::sql;
    c.postgresql = c.format == Format::copy || (c.format == Format::sql && export_settings.dialect == Dialect::postgresql);
    c.nul_left_out = c.postgresql ? 1 : 0;
    prepare_text_cells(c, c.format);
}

bool flush_cells(Cells& c)
{
    if (c.gathering)
        return true;
    write_out(c);
    // Bytes that fwrite took may still wait in the stream's own buffer, so a full disk may show
    // only at this flush.
    if (!c.failed && c.writer == nullptr && std::fflush(c.output) != 0)
        write_failed(c);
    return !c.failed;
}

bool flush_complete_rows(Cells& c)
{
    if (c.row_open) {
        c.row_open = false;
        // Once part of the row has gone out, so has every row before it, and the buffer holds only
        // the rest of this row: all of it is dropped. Otherwise a row begun at 500 with 620 used
        // goes back to 500.
        c.used = c.row_partly_written ? 0 : c.row_begun_at;
    }
    return flush_cells(c);
}

void put_verbatim(Cells& c, const std::string& text)
{
    put(c, text.data(), text.size());
}

void begin_row(Cells& c)
{
    c.row_open = true;
    c.row_begun_at = c.used;
    c.row_partly_written = false;
    c.literal_open = false;
    switch (c.format) {
    case Format::jsonl: put_char(c, '{'); break;
    case Format::sql: put_verbatim(c, c.row_start); break;
    case Format::database:
        // Only one row is held at a time: the cells of the last one must be bound before the next
        // begins.
        c.used = 0;
        c.row_cells.clear();
        break;
    default: break;
    }
}

void abandon_row(Cells& c)
{
    // After end_row there is no open row, and the call does nothing.
    if (!c.row_open)
        return;
    c.row_open = false;
    if (!c.row_partly_written) {
        c.used = c.row_begun_at;
        return;
    }
    if (c.format == Format::copy) {
        // A row of more fields than a table has, which COPY refuses.
        put(c, std::string(256, '\t').c_str(), 256);
        return put_char(c, '\n');
    }
    if (c.format != Format::sql)
        return;
    // An INSERT short of values, which fails.
    if (c.literal_open)
        put_char(c, '\'');
    put(c, ");\n", 3);
}

void end_row(Cells& c)
{
    c.row_open = false;
    switch (c.format) {
    // A row begun at 0 whose long cell went straight to the output also leaves used at its start,
    // so row_partly_written is asked as well.
    case Format::csv:
        // An empty line is no record to csv readers: a row of one empty cell says it has one.
        if (c.used == c.row_begun_at && !c.row_partly_written)
            put(c, "\"\"", 2);
        put(c, "\r\n", 2);
        break;
    case Format::tsv:
    case Format::copy: put_char(c, '\n'); break;
    case Format::jsonl: put(c, "}\n", 2); break;
    case Format::sql: put(c, ");\n", 3); break;
    case Format::database: return;
    }
    // Writing out between rows keeps most of the room questions out of a row's middle: past
    // 262,144 - 53,312 = 208,832 bytes the buffer goes out, and the next row starts at 0.
    if (c.used > c.capacity - largest_piece)
        write_out(c);
}

void begin_cell(Cells& c, const std::string& prefix)
{
    // A string holds at least 16 bytes.
    put_padded(c, prefix.data(), prefix.size());
}

std::string cell_prefix(Format form, const std::string& key, bool first)
{
    // For a second field "b", jsonl gives ,"b": and csv the delimiter alone; a database row has no
    // text between its cells.
    std::string separator = form == Format::tsv || form == Format::copy ? "\t" : form == Format::csv ? std::string(1, export_settings.delimiter) : ",";
    std::string prefix = first || form == Format::database ? "" : separator;
    return form == Format::jsonl ? prefix + key + ":" : prefix;
}

void put_null(Cells& c)
{
    switch (c.format) {
    case Format::jsonl: put(c, "null", 4); break;
    case Format::sql: put(c, "NULL", 4); break;
    case Format::copy: put(c, "\\N", 2); break;
    // A null takes its place in the list, since a cell's position tells which parameter it is
    // bound to.
    case Format::database: c.row_cells.push_back(GatheredCell{CellKind::null, 0, 0, 0, 0}); break;
    default: put(c, export_settings.null_text.data(), export_settings.null_text.size()); break;
    }
}

void put_bare(Cells& c, const char* text, size_t n)
{
    // A database has no bare text, so the digits become a text cell.
    if (c.gathering)
        return put_plain_text(c, text, n);
    put_padded(c, text, n);
}

void put_plain_text(Cells& c, const char* text, size_t n)
{
    if (c.gathering) {
        begin_gathered(c);
        put_padded(c, text, n);
        return end_gathered(c, CellKind::text);
    }
    if (c.always_quoted)
        put_char(c, c.quote_mark);
    put_padded(c, text, n);
    if (c.always_quoted)
        put_char(c, c.quote_mark);
}

void put_logical(Cells& c, bool value)
{
    if (c.gathering)
        return put_integer_cell(c, value ? 1 : 0);
    // Each word fills an array of short_text bytes because put_padded reads that many whatever the
    // length.
    static const char words[2][2][short_text] = {{"false", "true"}, {"FALSE", "TRUE"}};
    static const char letters[2][short_text] = {"f", "t"};
    static const char digits[2][short_text] = {"0", "1"};
    bool sql = c.format == Format::sql;
    if (sql && export_settings.dialect == Dialect::sqlite)
        return put_padded(c, digits[value], 1);
    if (c.format == Format::copy)
        return put_padded(c, letters[value], 1);
    put_padded(c, words[sql][value], value ? 4 : 5);
}

void put_decimal_cell(Cells& c, const char* text, size_t n, bool number)
{
    // Asked first, so that SQLite's SQL gets a quoted text even where number is false.
    if (c.format == Format::sql && export_settings.dialect == Dialect::sqlite)
        return put_plain_text(c, text, n);  // a text column keeps every digit
    if (c.postgresql) {
        if (!number) {
            ++c.null_decimals;
            return put_null(c);
        }
    }
    // A decimal that is no number becomes a quoted string in jsonl; in csv and tsv both branches
    // write the same bytes.
    if (number && !c.gathering)
        put_padded(c, text, n);
    else
        put_plain_text(c, text, n);
}

void put_integer_cell(Cells& c, int64_t value)
{
    c.row_cells.push_back(GatheredCell{CellKind::integer, value, 0, 0, 0});
}

void put_real_cell(Cells& c, double value)
{
    c.row_cells.push_back(GatheredCell{CellKind::real, 0, value, 0, 0});
}

void put_large_blob_cell(Cells& c, uint64_t memo_offset, uint32_t length)
{
    // No bytes go into the buffer: the cell carries only where the value lies in the memo file and
    // how long it is.
    c.row_cells.push_back(GatheredCell{CellKind::large_blob, static_cast<int64_t>(memo_offset), 0, 0, length});
}

const std::vector<GatheredCell>& gathered_cells(const Cells& c)
{
    return c.row_cells;
}

const char* gathered_bytes(const Cells& c)
{
    // The pointer holds until the buffer grows or is chosen anew, so it is asked for after the
    // row's last cell.
    return c.buffer;
}
