// The texts and binary values among the cells: escaped, quoted, in
// hexadecimal or base64, converted from the table's code page.
#include <cstring>

#include "formats/cell_buffer.h"
#include "formats/cells.h"
#include "formats/codepage.h"
#include "table/values.h"

using namespace cell_buffer;

TextConversion table_text;

namespace {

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
// byte of a word: the first is csv's delimiter, which only makes it quoted, or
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

// The stored bytes whose text makes csv quote a cell: the delimiter, the
// quotation mark, CR or LF, as the table's code page converts them.
bool quoting_bytes[256];

bool is_csv_special(char c)
{
    return c == export_settings.delimiter || c == '"' || c == '\r' || c == '\n';
}

const char base64_digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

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

void choose_escapes(Format form)
{
    std::memset(escapes, 0, sizeof escapes);
    std::memset(escape_lengths, 0, sizeof escape_lengths);
    switch (form) {
    case Format::csv:
        set_escape('"', "\"\"");
        break;
    case Format::tsv:
    case Format::copy:
        set_escape('\t', "\\t");
        set_escape('\r', "\\r");
        set_escape('\n', "\\n");
        set_escape('\\', "\\\\");
        // COPY's texts, as PostgreSQL's, hold no U+0000.
        if (form == Format::copy)
            set_escape('\0', "");
        break;
    case Format::jsonl:
        for (int c = 0; c < 32; ++c)
            set_escape(static_cast<char>(c), json_controls[c]);
        set_escape('"', "\\\"");
        set_escape('\\', "\\\\");
        break;
    case Format::sql:
        set_escape('\'', "''");
        // The sqlite3 command's line reader drops a CR before a line's end; its own .dump writes char(13).
        if (export_settings.dialect == Dialect::sqlite)
            set_escape('\r', "'||char(13)||'");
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

void prepare_text_cells(Format form)
{
    choose_escapes(form);
    ascii_kept = table_text.single_byte;
    for (int b = 0; b < 256; ++b) {
        const Utf8Char& c = table_text.utf8_of[b];
        bool kept = table_text.single_byte && c.length == 1 && static_cast<unsigned char>(c.bytes[0]) == b;
        plain_bytes[b] = kept && b < 128 && escapes[b] == nullptr;
        if (b >= 0x20 && b < 0x7F)
            ascii_kept = ascii_kept && kept;
        // A character of two bytes is never ASCII: its bytes alone decide nothing.
        quoting_bytes[b] = c.length == 1 && is_csv_special(c.bytes[0]);
    }
    const char specials[6][2] = {
        {export_settings.delimiter, '"'}, {'\\', '\\'}, {'"', '\\'}, {'\'', '\''}, {'\0', '\0'}, {'\\', '\\'}};
    const char* pair = specials[static_cast<int>(form)];
    first_special = static_cast<uint8_t>(pair[0]) * each_byte;
    second_special = static_cast<uint8_t>(pair[1]) * each_byte;
}

bool holds_csv_specials(const uint8_t* bytes, size_t n)
{
    bool found = false;
    for (size_t i = 0; i < n; ++i)
        found |= quoting_bytes[bytes[i]];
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
        // The delimiter only makes csv quote the text; the others' first special is escaped.
        bool quoted_only = format == Format::csv;
        if (found == 0 && (firsts == 0 || quoted_only)) {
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
    begin_text(format == Format::csv && holds_csv_specials(bytes, n));
    put_text_bytes(bytes, n, true);
    end_text();
}

void begin_text(bool quoted)
{
    begin_gathered();
    quoting = always_quoted || (format == Format::csv && quoted);
    if (quoting)
        put_char(quote_mark);
    literal_open = true;
}

void put_text_bytes(const uint8_t* bytes, size_t n, bool last)
{
    while (n != 0) {
        size_t piece = n < 4096 ? n : 4096;
        char* out = room(largest_piece);
        if (table_text.single_byte) {
            for (size_t i = 0; i < piece; ++i) {
                // Runs of plain bytes go as they are.
                size_t start = i;
                while (i < piece && plain_bytes[bytes[i]])
                    ++i;
                std::memcpy(out, bytes + start, i - start);
                out += i - start;
                if (i == piece)
                    break;
                const Utf8Char& c = table_text.utf8_of[bytes[i]];
                auto first = static_cast<unsigned char>(c.bytes[0]);
                if (c.length == 1 && first < 128 && escapes[first] != nullptr) {
                    std::memcpy(out, escapes[first], escape_lengths[first]);
                    out += escape_lengths[first];
                    left_out_nuls += first == 0 ? nul_left_out : 0;
                } else {
                    std::memcpy(out, c.bytes, 4);
                    out += c.length;
                    table_text.unmapped += c.unmapped;
                }
            }
        } else {
            static char converted[4 * 4096 + 8];
            char* end = convert_double_byte(table_text, bytes, piece, last && piece == n, converted);
            out = escape_utf8(out, converted, static_cast<size_t>(end - converted));
        }
        used = static_cast<size_t>(out - buffer);
        bytes += piece;
        n -= piece;
    }
    if (last && !table_text.single_byte)
        used = static_cast<size_t>(convert_double_byte(table_text, bytes, 0, true, room(8)) - buffer);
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
    bool quoted = false;
    for (char c : text)
        quoted = quoted || is_csv_special(c);
    begin_text(quoted);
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
    if (format == Format::jsonl)
        put_char('"');
    else if (format == Format::sql)
        put_verbatim(export_settings.dialect == Dialect::sqlite ? "X'" : "'\\x");
    else if (format == Format::copy)
        put_verbatim("\\\\x");  // bytea's \x, its backslash escaped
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
        } else if (format != Format::jsonl) {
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
    if (format == Format::sql)
        return put_verbatim(export_settings.dialect == Dialect::sqlite ? "'" : "'::bytea");
    if (format != Format::jsonl)
        return;
    char* out = room(8);
    if (held_count != 0)
        out = put_base64_group(out, held, held_count);
    held_count = 0;
    used = static_cast<size_t>(out - buffer);
    put_char('"');
}

