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
unsigned long left_out_nuls = 0;
unsigned long null_decimals = 0;
unsigned long unheld_values = 0;

namespace cell_buffer {

// Rows go out through a fixed buffer; a database's row is gathered whole,
// in a buffer that grows for it.
char written[1 << 18];
std::vector<char> grown;
Format format = Format::csv;
bool postgresql = false;
char* buffer = written;
size_t capacity = sizeof written;
size_t used = 0;
FILE* output = nullptr;
CellWriter writer = nullptr;  // where the cells go instead of output
void* writer_context = nullptr;
bool failed = false;
bool gathering = false;  // the cells of a database row

// The quotation mark of the format's texts, and whether every text has it.
char quote_mark = '"';
bool always_quoted = false;
unsigned long nul_left_out = 0;  // 1 where the format leaves U+0000 out

std::vector<GatheredCell> row_cells;
size_t cell_start = 0;

// Where the row being put began in the buffer, unless part of it has gone
// to the output already; and whether a quoted text or binary literal is open.
bool row_open = false;
size_t row_begun_at = 0;
bool row_partly_written = false;
bool literal_open = false;

// A failed write; one whose reader went away stops the run, as SIGPIPE would.
void write_failed()
{
    failed = true;
    if (writer == nullptr && reader_is_gone(output) && stop_signal == 0)
        stop_signal = broken_pipe;
}

bool write_bytes(const char* bytes, size_t n)
{
    return writer != nullptr ? writer(writer_context, bytes, n) : std::fwrite(bytes, 1, n, output) == n;
}

void write_out()
{
    if (used != 0 && !failed && !write_bytes(buffer, used))
        write_failed();
    used = 0;
    row_partly_written = true;
}

void grow(size_t n)
{
    grown.resize(std::max(2 * capacity, used + n));
    buffer = grown.data();
    capacity = grown.size();
}

char* make_room(size_t n)
{
    if (gathering)
        grow(n);
    else
        write_out();
    return buffer + used;
}

void put(const char* text, size_t n)
{
    if (n > largest_piece && !gathering) {
        write_out();
        if (!failed && !write_bytes(text, n))
            write_failed();
        return;
    }
    std::memcpy(room(n), text, n);
    used += n;
}

// A short text goes as one fixed-size copy, which costs less than one of
// its length: text has short_text bytes readable.
void put_padded(const char* text, size_t n)
{
    if (n > short_text)
        return put(text, n);
    std::memcpy(room(short_text), text, short_text);
    used += n;
}

void put_char(char c)
{
    *room(1) = c;
    ++used;
}

void begin_gathered()
{
    cell_start = used;
}

void end_gathered(CellKind kind)
{
    row_cells.push_back(GatheredCell{kind, 0, 0, cell_start, used - cell_start});
}

}  // namespace cell_buffer

using namespace cell_buffer;


void begin_cells(Format form, FILE* out, CellWriter write, void* context)
{
    format = form;
    output = out;
    writer = write;
    writer_context = context;
    used = 0;
    failed = false;
    gathering = format == Format::database;
    if (gathering && grown.empty())
        grown.resize(1 << 16);
    buffer = gathering ? grown.data() : written;
    capacity = gathering ? grown.size() : sizeof written;
    row_cells.clear();
    row_open = false;
    left_out_nuls = 0;
    null_decimals = 0;
    unheld_values = 0;
    quote_mark = format == Format::sql ? '\'' : '"';
    always_quoted = format == Format::jsonl || format == Format::sql;
    postgresql = format == Format::copy || (format == Format::sql && export_settings.dialect == Dialect::postgresql);
    nul_left_out = postgresql ? 1 : 0;
    prepare_text_cells(format);
}

bool flush_cells()
{
    if (gathering)
        return true;
    write_out();
    if (!failed && writer == nullptr && std::fflush(output) != 0)
        write_failed();
    return !failed;
}

bool flush_complete_rows()
{
    if (row_open) {
        row_open = false;
        used = row_partly_written ? 0 : row_begun_at;
    }
    return flush_cells();
}

void put_verbatim(const std::string& text)
{
    put(text.data(), text.size());
}

void begin_row()
{
    row_open = true;
    row_begun_at = used;
    row_partly_written = false;
    literal_open = false;
    switch (format) {
    case Format::jsonl: put_char('{'); break;
    case Format::sql: put_verbatim(export_settings.row_start); break;
    case Format::database:
        used = 0;
        row_cells.clear();
        break;
    default: break;
    }
}

void abandon_row()
{
    if (!row_open)
        return;
    row_open = false;
    if (!row_partly_written) {
        used = row_begun_at;
        return;
    }
    if (format == Format::copy) {
        // A row of more fields than a table has, which COPY refuses.
        put(std::string(256, '\t').c_str(), 256);
        return put_char('\n');
    }
    if (format != Format::sql)
        return;
    // An INSERT short of values, which fails.
    if (literal_open)
        put_char('\'');
    put(");\n", 3);
}

void end_row()
{
    row_open = false;
    switch (format) {
    case Format::csv:
        // An empty line is no record to csv readers: a row of one empty cell says it has one.
        if (used == row_begun_at && !row_partly_written)
            put("\"\"", 2);
        put("\r\n", 2);
        break;
    case Format::tsv:
    case Format::copy: put_char('\n'); break;
    case Format::jsonl: put("}\n", 2); break;
    case Format::sql: put(");\n", 3); break;
    case Format::database: return;
    }
    if (used > capacity - largest_piece)
        write_out();
}

void begin_cell(const std::string& prefix)
{
    // A string holds at least 16 bytes.
    put_padded(prefix.data(), prefix.size());
}

std::string cell_prefix(Format form, const std::string& key, bool first)
{
    std::string separator = form == Format::tsv || form == Format::copy ? "\t" : form == Format::csv ? std::string(1, export_settings.delimiter) : ",";
    std::string prefix = first || form == Format::database ? "" : separator;
    return form == Format::jsonl ? prefix + key + ":" : prefix;
}

void put_null()
{
    switch (format) {
    case Format::jsonl: put("null", 4); break;
    case Format::sql: put("NULL", 4); break;
    case Format::copy: put("\\N", 2); break;
    case Format::database: row_cells.push_back(GatheredCell{CellKind::null, 0, 0, 0, 0}); break;
    default: put(export_settings.null_text.data(), export_settings.null_text.size()); break;
    }
}

void put_bare(const char* text, size_t n)
{
    if (gathering)
        return put_plain_text(text, n);
    put_padded(text, n);
}

void put_plain_text(const char* text, size_t n)
{
    if (gathering) {
        begin_gathered();
        put_padded(text, n);
        return end_gathered(CellKind::text);
    }
    if (always_quoted)
        put_char(quote_mark);
    put_padded(text, n);
    if (always_quoted)
        put_char(quote_mark);
}

void put_logical(bool value)
{
    if (gathering)
        return put_integer_cell(value ? 1 : 0);
    static const char words[2][2][short_text] = {{"false", "true"}, {"FALSE", "TRUE"}};
    static const char letters[2][short_text] = {"f", "t"};
    static const char digits[2][short_text] = {"0", "1"};
    bool sql = format == Format::sql;
    if (sql && export_settings.dialect == Dialect::sqlite)
        return put_padded(digits[value], 1);
    if (format == Format::copy)
        return put_padded(letters[value], 1);
    put_padded(words[sql][value], value ? 4 : 5);
}

void put_decimal_cell(const char* text, size_t n, bool number)
{
    if (format == Format::sql && export_settings.dialect == Dialect::sqlite)
        return put_plain_text(text, n);  // a text column keeps every digit
    if (postgresql) {
        if (!number) {
            ++null_decimals;
            return put_null();
        }
    }
    if (number && !gathering)
        put_padded(text, n);
    else
        put_plain_text(text, n);
}

void put_integer_cell(int64_t value)
{
    row_cells.push_back(GatheredCell{CellKind::integer, value, 0, 0, 0});
}

void put_real_cell(double value)
{
    row_cells.push_back(GatheredCell{CellKind::real, 0, value, 0, 0});
}

void put_large_blob_cell(uint64_t memo_offset, uint32_t length)
{
    row_cells.push_back(GatheredCell{CellKind::large_blob, static_cast<int64_t>(memo_offset), 0, 0, length});
}

const std::vector<GatheredCell>& gathered_cells()
{
    return row_cells;
}

const char* gathered_bytes()
{
    return buffer;
}
