#include "formats/cells.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "formats/codepage.h"
#include "table/values.h"

ExportSettings export_settings;
unsigned long left_out_nuls = 0;
unsigned long null_decimals = 0;

namespace {

// Room for the longest piece a writer puts at once: a piece of 4,096
// stored bytes each escaped as \u00XX in JSON, or '||char(0)||' in SQL.
// A database's row is gathered whole, in a buffer that grows for it.
char written[1 << 18];
std::vector<char> grown;
char* buffer = written;
size_t capacity = sizeof written;
size_t used = 0;
constexpr size_t largest_piece = 13 * 4096 + 64;
FILE* output = nullptr;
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

// The escape of each ASCII character in the format, or none.
const char* escapes[128];
uint8_t escape_lengths[128];

// The stored bytes that are their own text in the format: ASCII that the
// code page keeps and the format does not escape.
bool plain_bytes[256];

constexpr uint64_t each_byte = 0x0101010101010101;
constexpr uint64_t high_bits = 0x8080808080808080;

// High bits of the bytes of word that are zero.
uint64_t zero_bytes(uint64_t word)
{
    return (word - each_byte) & ~word & high_bits;
}

// Printable characters that a short text is looked at for, each in every
// byte of a word: the first is csv's comma, which only makes it quoted, or
// in the other formats a character they escape; the second one they escape.
uint64_t first_special = 0;
uint64_t second_special = 0;
bool ascii_kept = false;  // the code page maps every printable ASCII byte to itself

// High bits of the bytes of word that are not written as they are:
// controls, bytes above 126, and the format's second special.
uint64_t unplain_bytes(uint64_t word)
{
    uint64_t below_blank = (word - 0x20 * each_byte) & ~word & high_bits;
    return below_blank | (word & high_bits) | zero_bytes(word ^ 0x7F * each_byte) | zero_bytes(word ^ second_special);
}

const char base64_digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void write_out()
{
    if (used != 0 && !failed && std::fwrite(buffer, 1, used, output) != used)
        failed = true;
    used = 0;
    row_partly_written = true;
}

void grow(size_t n)
{
    grown.resize(std::max(2 * capacity, used + n));
    buffer = grown.data();
    capacity = grown.size();
}

char* room(size_t n)
{
    if (used + n > capacity) {
        if (gathering)
            grow(n);
        else
            write_out();
    }
    return buffer + used;
}

void put(const char* text, size_t n)
{
    if (n > largest_piece && !gathering) {
        write_out();
        if (!failed && std::fwrite(text, 1, n, output) != n)
            failed = true;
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

void set_escape(char c, const char* escape)
{
    escapes[static_cast<unsigned char>(c)] = escape;
    escape_lengths[static_cast<unsigned char>(c)] = static_cast<uint8_t>(std::strlen(escape));
}

// Control characters without a short form of their own, in JSON.
const char* const json_controls[32] = {
    "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
    "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
    "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
    "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f",
};

void choose_escapes(Format format)
{
    std::memset(escapes, 0, sizeof escapes);
    std::memset(escape_lengths, 0, sizeof escape_lengths);
    switch (format) {
    case Format::csv:
        set_escape('"', "\"\"");
        break;
    case Format::tsv:
        set_escape('\t', "\\t");
        set_escape('\r', "\\r");
        set_escape('\n', "\\n");
        set_escape('\\', "\\\\");
        break;
    case Format::jsonl:
        for (int c = 0; c < 32; ++c)
            set_escape(static_cast<char>(c), json_controls[c]);
        set_escape('"', "\\\"");
        set_escape('\\', "\\\\");
        break;
    case Format::sql:
        set_escape('\'', "''");
        // A line of SQL cannot hold U+0000; SQLite makes it, PostgreSQL's texts have none.
        set_escape('\0', export_settings.dialect == Dialect::sqlite ? "'||char(0)||'" : "");
        break;
    case Format::database:
        break;
    }
}

// Escapes UTF-8 text at p into out; returns the end.
char* escape_utf8(char* out, const char* p, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(p[i]);
        if (c < 128 && escapes[c] != nullptr) {
            std::memcpy(out, escapes[c], escape_lengths[c]);
            out += escape_lengths[c];
            left_out_nuls += c == 0 ? nul_left_out : 0;
        } else {
            *out++ = static_cast<char>(c);
        }
    }
    return out;
}

bool quoting = false;

// Bytes of a binary value held back for base64's groups of three.
uint8_t held[3];
size_t held_count = 0;

char* put_base64_group(char* out, const uint8_t* bytes, size_t n)
{
    uint32_t group = uint32_t{bytes[0]} << 16 | (n > 1 ? uint32_t{bytes[1]} << 8 : 0) | (n > 2 ? bytes[2] : 0);
    out[0] = base64_digits[group >> 18];
    out[1] = base64_digits[(group >> 12) & 63];
    out[2] = n > 1 ? base64_digits[(group >> 6) & 63] : '=';
    out[3] = n > 2 ? base64_digits[group & 63] : '=';
    return out + 4;
}

}  // namespace

void begin_cells(FILE* out)
{
    Format format = export_settings.format;
    output = out;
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
    quote_mark = format == Format::sql ? '\'' : '"';
    always_quoted = format == Format::jsonl || format == Format::sql;
    nul_left_out = format == Format::sql && export_settings.dialect == Dialect::postgresql ? 1 : 0;
    choose_escapes(format);
    ascii_kept = single_byte_code_page;
    for (int b = 0; b < 256; ++b) {
        const Utf8Char& c = utf8_of[b];
        bool kept = single_byte_code_page && c.length == 1 && static_cast<unsigned char>(c.bytes[0]) == b;
        plain_bytes[b] = kept && b < 128 && escapes[b] == nullptr;
        if (b >= 0x20 && b < 0x7F)
            ascii_kept = ascii_kept && kept;
    }
    const char specials[5][2] = {{',', '"'}, {'\\', '\\'}, {'"', '\\'}, {'\'', '\''}, {'\0', '\0'}};
    const char* pair = specials[static_cast<int>(export_settings.format)];
    first_special = static_cast<uint8_t>(pair[0]) * each_byte;
    second_special = static_cast<uint8_t>(pair[1]) * each_byte;
}

bool flush_cells()
{
    if (gathering)
        return true;
    write_out();
    if (!failed && std::fflush(output) != 0)
        failed = true;
    return !failed;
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
    switch (export_settings.format) {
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
    if (export_settings.format != Format::sql)
        return;
    // An INSERT short of values, which fails.
    if (literal_open)
        put_char('\'');
    put(");\n", 3);
}

void end_row()
{
    row_open = false;
    switch (export_settings.format) {
    case Format::csv: put("\r\n", 2); break;
    case Format::tsv: put_char('\n'); break;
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

std::string cell_prefix(const std::string& key, bool first)
{
    Format format = export_settings.format;
    std::string prefix = first || format == Format::database ? "" : format == Format::tsv ? "\t" : ",";
    return format == Format::jsonl ? prefix + key + ":" : prefix;
}

void put_null()
{
    switch (export_settings.format) {
    case Format::jsonl: put("null", 4); break;
    case Format::sql: put("NULL", 4); break;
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
    static const char digits[2][short_text] = {"0", "1"};
    bool sql = export_settings.format == Format::sql;
    if (sql && export_settings.dialect == Dialect::sqlite)
        return put_padded(digits[value], 1);
    put_padded(words[sql][value], value ? 4 : 5);
}

void put_decimal_cell(const char* text, size_t n, bool number)
{
    if (export_settings.format == Format::sql) {
        if (export_settings.dialect == Dialect::sqlite)
            return put_plain_text(text, n);  // a text column keeps every digit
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

const std::vector<GatheredCell>& gathered_cells()
{
    return row_cells;
}

const char* gathered_bytes()
{
    return buffer;
}

const auto csv_specials = [] {
    std::array<bool, 256> specials{};
    specials[','] = specials['"'] = specials['\r'] = specials['\n'] = true;
    return specials;
}();

bool holds_csv_specials(const uint8_t* bytes, size_t n)
{
    bool found = false;
    for (size_t i = 0; i < n; ++i)
        found |= csv_specials[bytes[i]];
    return found;
}

void put_short_text(const uint8_t* bytes, size_t n)
{
    if (ascii_kept) {
        uint64_t found = 0;
        uint64_t firsts = 0;
        for (size_t at = 0; at < n; at += 8) {
            uint64_t word;
            std::memcpy(&word, bytes + at, sizeof word);
            uint64_t unplain = unplain_bytes(word);
            uint64_t first = zero_bytes(word ^ first_special);
            if (n - at < 8) {
                uint64_t kept = (uint64_t{1} << (8 * (n - at))) - 1;
                unplain &= kept;
                first &= kept;
            }
            found |= unplain;
            firsts |= first;
        }
        // A comma only makes csv quote the text; the others' first special is escaped.
        bool comma_only = export_settings.format == Format::csv;
        if (found == 0 && (firsts == 0 || comma_only)) {
            bool quoted = always_quoted || firsts != 0;
            char* out = room(n + 2 + 8);
            cell_start = used;
            if (quoted)
                *out++ = quote_mark;
            std::memcpy(out, bytes, n);
            out += n;
            if (quoted)
                *out++ = quote_mark;
            used = static_cast<size_t>(out - buffer);
            if (gathering)
                end_gathered(CellKind::text);
            return;
        }
    }
    begin_text(export_settings.format == Format::csv && holds_csv_specials(bytes, n));
    put_text_bytes(bytes, n, true);
    end_text();
}

void begin_text(bool quoted)
{
    begin_gathered();
    quoting = always_quoted || (export_settings.format == Format::csv && quoted);
    if (quoting)
        put_char(quote_mark);
    literal_open = true;
}

void put_text_bytes(const uint8_t* bytes, size_t n, bool last)
{
    while (n != 0) {
        size_t piece = n < 4096 ? n : 4096;
        char* out = room(largest_piece);
        if (single_byte_code_page) {
            for (size_t i = 0; i < piece; ++i) {
                // Runs of plain bytes go as they are.
                size_t start = i;
                while (i < piece && plain_bytes[bytes[i]])
                    ++i;
                std::memcpy(out, bytes + start, i - start);
                out += i - start;
                if (i == piece)
                    break;
                const Utf8Char& c = utf8_of[bytes[i]];
                auto first = static_cast<unsigned char>(c.bytes[0]);
                if (c.length == 1 && first < 128 && escapes[first] != nullptr) {
                    std::memcpy(out, escapes[first], escape_lengths[first]);
                    out += escape_lengths[first];
                    left_out_nuls += first == 0 ? nul_left_out : 0;
                } else {
                    std::memcpy(out, c.bytes, 4);
                    out += c.length;
                    unmapped_bytes += c.unmapped;
                }
            }
        } else {
            static char converted[4 * 4096 + 8];
            char* end = convert_double_byte(bytes, piece, last && piece == n, converted);
            out = escape_utf8(out, converted, static_cast<size_t>(end - converted));
        }
        used = static_cast<size_t>(out - buffer);
        bytes += piece;
        n -= piece;
    }
    if (last && !single_byte_code_page)
        used = static_cast<size_t>(convert_double_byte(bytes, 0, true, room(8)) - buffer);
}

void end_text()
{
    literal_open = false;
    if (quoting)
        put_char(quote_mark);
    if (gathering)
        end_gathered(CellKind::text);
}

void put_utf8_text(const std::string& text)
{
    begin_text(holds_csv_specials(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    for (size_t at = 0; at < text.size(); at += 4096) {
        size_t n = text.size() - at < 4096 ? text.size() - at : 4096;
        used = static_cast<size_t>(escape_utf8(room(largest_piece), text.data() + at, n) - buffer);
    }
    end_text();
}

std::string json_string(const std::string& text)
{
    std::string json = "\"";
    for (char byte : text) {
        auto c = static_cast<unsigned char>(byte);
        if (c < 32)
            json += json_controls[c];
        else if (c == '"' || c == '\\')
            json += std::string("\\") + static_cast<char>(c);
        else
            json += static_cast<char>(c);
    }
    return json + "\"";
}

void begin_binary()
{
    held_count = 0;
    begin_gathered();
    if (export_settings.format == Format::jsonl)
        put_char('"');
    else if (export_settings.format == Format::sql)
        put_verbatim(export_settings.dialect == Dialect::sqlite ? "X'" : "'\\x");
    literal_open = true;
}

void put_binary_bytes(const uint8_t* bytes, size_t n)
{
    while (n != 0) {
        size_t piece = n < 4096 ? n : 4096;
        char* out = room(2 * 4096 + 16);
        if (gathering) {
            std::memcpy(out, bytes, piece);
            out += piece;
        } else if (export_settings.format != Format::jsonl) {
            out = put_hex_bytes(out, bytes, piece);
        } else {
            size_t i = 0;
            while (held_count != 0 && held_count < 3 && i < piece)
                held[held_count++] = bytes[i++];
            if (held_count == 3) {
                out = put_base64_group(out, held, 3);
                held_count = 0;
            }
            for (; i + 3 <= piece; i += 3)
                out = put_base64_group(out, bytes + i, 3);
            for (; i < piece; ++i)
                held[held_count++] = bytes[i];
        }
        used = static_cast<size_t>(out - buffer);
        bytes += piece;
        n -= piece;
    }
}

void end_binary()
{
    literal_open = false;
    if (gathering)
        return end_gathered(CellKind::blob);
    if (export_settings.format == Format::sql)
        return put_verbatim(export_settings.dialect == Dialect::sqlite ? "'" : "'::bytea");
    if (export_settings.format != Format::jsonl)
        return;
    char* out = room(8);
    if (held_count != 0)
        out = put_base64_group(out, held, held_count);
    held_count = 0;
    used = static_cast<size_t>(out - buffer);
    put_char('"');
}
