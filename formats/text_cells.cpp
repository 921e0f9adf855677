// The texts and binary values among the cells: escaped, quoted, in
// hexadecimal or base64, converted from the table's code page.
#include <cstring>

#include "formats/cell_buffer.h"
#include "formats/cells.h"
#include "formats/codepage.h"
#include "table/values.h"

using namespace cell_buffer;

namespace {

// A byte times each_byte stands in all eight bytes of a word: 0x20 gives 0x2020202020202020.
constexpr uint64_t each_byte = 0x0101010101010101;
constexpr uint64_t high_bits = 0x8080808080808080;

// High bits of the bytes of word that are zero.
uint64_t zero_bytes(uint64_t word)
{
    // Taking 1 from a zero byte borrows and sets its high bit; ~word drops bytes whose high bit
    // was set already. The borrow can also mark a 0x01 byte just above a zero one, so the result
    // is exact on whether there is a zero byte, and on the lowest one, but not on each byte.
    return (word - each_byte) & ~word & high_bits;
}

// High bits of the bytes of word that are not written as they are:
// controls, bytes above 126, and the format's second special.
uint64_t unplain_bytes(const Cells& c, uint64_t word)
{
    // The same borrow, for bytes below 0x20: a tab gives 0x09 - 0x20 = 0xE9, high bit set, while
    // 'A' gives 0x21. The xors in the next line turn the byte looked for into zero, for zero_bytes
    // to find.
    uint64_t below_blank = (word - 0x20 * each_byte) & ~word & high_bits;
    return below_blank | (word & high_bits) | zero_bytes(word ^ 0x7F * each_byte) | zero_bytes(word ^ c.second_special);
}

bool is_csv_special(char c)
{
    return c == export_settings.delimiter || c == '"' || c == '\r' || c == '\n';
}

const char base64_digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The table keeps the pointer, so escape must outlive the cells, as literals do. An empty escape
// is not the same as none: its pointer is not null, so the character is left out.
void set_escape(Cells& c, char ch, const char* escape)
{
    c.escapes[static_cast<unsigned char>(ch)] = escape;
    c.escape_lengths[static_cast<unsigned char>(ch)] = static_cast<uint8_t>(std::strlen(escape));
}

// Control characters without a short form of their own, in JSON.
const char* const json_controls[32] = {
    "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
    "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
    "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
    "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f",
};

// Joining char(13) with || makes an expression as deep as the text has
// CRs, which SQLite refuses from 1,000 on; a hexadecimal tail is one
// expression whatever the text holds.
const char hex_tail_start[] = "'||CAST(X'";
const char hex_tail_end[] = "' AS TEXT)";

bool starts_hex_tail(const Cells& c, unsigned char ch)
{
    return c.hex_tails && (ch == '\r' || ch == 0);
}

// UTF-8 bytes of a text's hexadecimal tail.
char* put_hex_utf8(char* out, const char* utf8, size_t n)
{
    return put_hex_bytes(out, reinterpret_cast<const uint8_t*>(utf8), n);
}

// Closes the text's literal and opens its hexadecimal tail at out.
char* begin_hex_tail(Cells& c, char* out)
{
    std::memcpy(out, hex_tail_start, sizeof hex_tail_start - 1);
    c.hex_tail = true;
    return out + sizeof hex_tail_start - 1;
}

void choose_escapes(Cells& c, Format form)
{
    c.hex_tails = false;
    std::memset(c.escapes, 0, sizeof c.escapes);
    std::memset(c.escape_lengths, 0, sizeof c.escape_lengths);
    switch (form) {
    case Format::csv:
        set_escape(c, '"', "\"\"");
        break;
    case Format::tsv:
    case Format::copy:
        set_escape(c, '\t', "\\t");
        set_escape(c, '\r', "\\r");
        set_escape(c, '\n', "\\n");
        set_escape(c, '\\', "\\\\");
        // COPY's texts, as PostgreSQL's, hold no U+0000.
        if (form == Format::copy)
            set_escape(c, '\0', "");
        break;
    case Format::jsonl:
        for (int code = 0; code < 32; ++code)
            set_escape(c, static_cast<char>(code), json_controls[code]);
        set_escape(c, '"', "\\\"");
        set_escape(c, '\\', "\\\\");
        break;
    case Format::sql:
        set_escape(c, '\'', "''");
        // A line of SQL cannot hold U+0000, and the sqlite3 command's line
        // reader drops a CR before a line's end: in SQLite the text goes on
        // in hexadecimal from there (hex_tail_start). PostgreSQL's texts hold no U+0000.
        c.hex_tails = export_settings.dialect == Dialect::sqlite;
        if (c.hex_tails)
            set_escape(c, '\r', hex_tail_start);
        set_escape(c, '\0', c.hex_tails ? hex_tail_start : "");
        break;
    case Format::database:
        break;
    }
}

// Escapes UTF-8 text at p into out; returns the end.
char* escape_utf8(Cells& c, char* out, const char* p, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        auto ch = static_cast<unsigned char>(p[i]);
        if (!c.hex_tail && starts_hex_tail(c, ch))
            out = begin_hex_tail(c, out);
        if (c.hex_tail)
            return put_hex_utf8(out, p + i, n - i);
        if (ch < 128 && c.escapes[ch] != nullptr) {
            std::memcpy(out, c.escapes[ch], c.escape_lengths[ch]);
            out += c.escape_lengths[ch];
            c.left_out_nuls += ch == 0 ? c.nul_left_out : 0;
        } else {
            *out++ = static_cast<char>(ch);
        }
    }
    return out;
}

// Stored bytes of a single-byte code page into a text's hexadecimal tail.
char* put_hex_stored(Cells& c, char* out, const uint8_t* bytes, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const Utf8Char& ch = c.text.utf8_of[bytes[i]];
        out = put_hex_utf8(out, ch.bytes, ch.length);
        c.text.unmapped += ch.unmapped;
    }
    return out;
}

// Takes one to three bytes; those missing count as zero bits and show as '='. The single byte 0x4D
// gives the indexes 19 and 16, so "TQ==". Only a value's last group may be short, or the padding
// would fall inside the text.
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

void prepare_text_cells(Cells& c, Format form)
{
    // The escapes come first because plain_bytes below is worked out from them. The code page and
    // export_settings must be settled by now too: a later change would not reach these tables.
    choose_escapes(c, form);
    c.ascii_kept = c.text.single_byte;
    for (int b = 0; b < 256; ++b) {
        const Utf8Char& ch = c.text.utf8_of[b];
        // kept means that the byte is the same single byte in UTF-8. One printable ASCII byte that
        // converts to something else clears ascii_kept, and put_short_text then gives up its quick
        // way for the whole table.
        bool kept = c.text.single_byte && ch.length == 1 && static_cast<unsigned char>(ch.bytes[0]) == b;
        c.plain_bytes[b] = kept && b < 128 && c.escapes[b] == nullptr;
        if (b >= 0x20 && b < 0x7F)
            c.ascii_kept = c.ascii_kept && kept;
        // A character of two bytes is never ASCII: its bytes alone decide nothing.
        c.quoting_bytes[b] = ch.length == 1 && is_csv_special(ch.bytes[0]);
    }
    // Indexed by the format's value, so the pairs must follow the order of Format's enumerators.
    // The second special always sends a text the slow way; csv's first, the delimiter, only asks
    // for quotes. Tabs and line ends need no place here, as unplain_bytes finds all controls.
    const char specials[6][2] = {
        {export_settings.delimiter, '"'}, {'\\', '\\'}, {'"', '\\'}, {'\'', '\''}, {'\0', '\0'}, {'\\', '\\'}};
    const char* pair = specials[static_cast<int>(form)];
    c.first_special = static_cast<uint8_t>(pair[0]) * each_byte;
    c.second_special = static_cast<uint8_t>(pair[1]) * each_byte;
}

bool holds_csv_specials(const Cells& c, const uint8_t* bytes, size_t n)
{
    bool found = false;
    for (size_t i = 0; i < n; ++i)
        found |= c.quoting_bytes[bytes[i]];
    return found;
}

void put_short_text(Cells& c, const uint8_t* bytes, size_t n)
{
    // The quick way looks at eight bytes at a time and copies a text that needs no conversion or
    // escape. Any other text falls through to begin_text, put_text_bytes and end_text, with
    // nothing written yet.
    if (c.ascii_kept) {
        uint64_t found = 0;
        uint64_t firsts = 0;
        for (size_t at = 0; at < n; at += 8) {
            uint64_t word;
            // Reads whole words, so bytes must be readable up to the next multiple of eight past
            // n.
            std::memcpy(&word, bytes + at, sizeof word);
            uint64_t unplain = unplain_bytes(c, word);
            uint64_t first = zero_bytes(word ^ c.first_special);
            if (n - at < 8) {
                // Drops what was read past the text's end: with 3 bytes left, kept is 0xFFFFFF.
                // This counts on the first bytes being the word's lowest (little-endian). False
                // marks of zero_bytes lie only above a true one, so none outlives the cut alone.
                uint64_t kept = (uint64_t{1} << (8 * (n - at))) - 1;
                unplain &= kept;
                first &= kept;
            }
            found |= unplain;
            firsts |= first;
        }
        // The delimiter only makes csv quote the text; the others' first special is escaped.
        bool quoted_only = c.format == Format::csv;
        if (found == 0 && (firsts == 0 || quoted_only)) {
            bool quoted = c.always_quoted || firsts != 0;
            char* out = room(c, n + 2 + 8);
            c.cell_start = c.used;
            if (quoted)
                *out++ = c.quote_mark;
            std::memcpy(out, bytes, n);
            out += n;
            if (quoted)
                *out++ = c.quote_mark;
            c.used = static_cast<size_t>(out - c.buffer);
            if (c.gathering)
                end_gathered(c, CellKind::text);
            return;
        }
    }
    // The opening mark is written before any byte, so whether csv needs quotes has to be known
    // from the whole text in advance.
    begin_text(c, c.format == Format::csv && holds_csv_specials(c, bytes, n));
    put_text_bytes(c, bytes, n, true);
    end_text(c);
}

void begin_text(Cells& c, bool quoted)
{
    begin_gathered(c);
    c.hex_tail = false;
    c.quoting = c.always_quoted || (c.format == Format::csv && quoted);
    if (c.quoting)
        put_char(c, c.quote_mark);
    c.literal_open = true;
}

void put_text_bytes(Cells& c, const uint8_t* bytes, size_t n, bool last)
{
    while (n != 0) {
        size_t piece = n < 4096 ? n : 4096;
        char* out = room(c, largest_piece);
        if (c.text.single_byte && c.hex_tail) {
            out = put_hex_stored(c, out, bytes, piece);
        } else if (c.text.single_byte) {
            for (size_t i = 0; i < piece; ++i) {
                // Runs of plain bytes go as they are.
                size_t start = i;
                while (i < piece && c.plain_bytes[bytes[i]])
                    ++i;
                std::memcpy(out, bytes + start, i - start);
                out += i - start;
                if (i == piece)
                    break;
                const Utf8Char& ch = c.text.utf8_of[bytes[i]];
                auto first = static_cast<unsigned char>(ch.bytes[0]);
                if (ch.length == 1 && starts_hex_tail(c, first)) {
                    out = put_hex_stored(c, begin_hex_tail(c, out), bytes + i, piece - i);
                    break;
                }
                if (ch.length == 1 && first < 128 && c.escapes[first] != nullptr) {
                    std::memcpy(out, c.escapes[first], c.escape_lengths[first]);
                    out += c.escape_lengths[first];
                    c.left_out_nuls += first == 0 ? c.nul_left_out : 0;
                } else {
                    std::memcpy(out, ch.bytes, 4);
                    out += ch.length;
                    c.text.unmapped += ch.unmapped;
                }
            }
        } else {
            char* end = convert_double_byte(c.text, bytes, piece, last && piece == n, c.converted.get());
            out = escape_utf8(c, out, c.converted.get(), static_cast<size_t>(end - c.converted.get()));
        }
        c.used = static_cast<size_t>(out - c.buffer);
        bytes += piece;
        n -= piece;
    }
    if (last && !c.text.single_byte) {
        char* end = convert_double_byte(c.text, bytes, 0, true, c.converted.get());
        size_t tail = static_cast<size_t>(end - c.converted.get());
        c.used = static_cast<size_t>(escape_utf8(c, room(c, 64), c.converted.get(), tail) - c.buffer);
    }
}

void end_text(Cells& c)
{
    c.literal_open = false;
    if (c.hex_tail)
        put(c, hex_tail_end, sizeof hex_tail_end - 1);
    else if (c.quoting)
        put_char(c, c.quote_mark);
    c.hex_tail = false;
    if (c.gathering)
        end_gathered(c, CellKind::text);
}

void put_utf8_text(Cells& c, const std::string& text)
{
    bool quoted = false;
    for (char ch : text)
        quoted = quoted || is_csv_special(ch);
    begin_text(c, quoted);
    // A cut at 4096 bytes may split a character, which does no harm: escape_utf8 copies bytes from
    // 128 up one by one.
    for (size_t at = 0; at < text.size(); at += 4096) {
        size_t n = text.size() - at < 4096 ? text.size() - at : 4096;
        c.used = static_cast<size_t>(escape_utf8(c, room(c, largest_piece), text.data() + at, n) - c.buffer);
    }
    end_text(c);
}

std::string json_string(const std::string& text)
{
    std::string json = "\"";
    for (char byte : text) {
        // Unsigned, or bytes above 127 could count as negative and be looked up among the
        // controls. They are copied as they are, so text must be UTF-8 already.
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

void begin_binary(Cells& c)
{
    // Bytes held from a value that was not ended must not run into this one. The bytes 01 23 come
    // out as X'0123' for SQLite, '\x0123'::bytea for PostgreSQL, \\x0123 in COPY, "ASM=" in jsonl
    // and bare 0123 in csv.
    c.held_count = 0;
    begin_gathered(c);
    if (c.format == Format::jsonl)
        put_char(c, '"');
    else if (c.format == Format::sql)
        put_verbatim(c, export_settings.dialect == Dialect::sqlite ? "X'" : "'\\x");
    else if (c.format == Format::copy)
        put_verbatim(c, "\\\\x");  // bytea's \x, its backslash escaped
    c.literal_open = true;
}

void put_binary_bytes(Cells& c, const uint8_t* bytes, size_t n)
{
    while (n != 0) {
        size_t piece = n < 4096 ? n : 4096;
        char* out = room(c, 2 * 4096 + 16);
        if (c.gathering) {
            std::memcpy(out, bytes, piece);
            out += piece;
        } else if (c.format != Format::jsonl) {
            out = put_hex_bytes(out, bytes, piece);
        } else {
            size_t i = 0;
            // Base64 takes three bytes at a time, and pieces need not divide so: 4096 is 1365
            // groups and one byte over. That byte waits in held, and the next piece completes its
            // group before its own groups begin.
            while (c.held_count != 0 && c.held_count < 3 && i < piece)
                c.held[c.held_count++] = bytes[i++];
            if (c.held_count == 3) {
                out = put_base64_group(out, c.held, 3);
                c.held_count = 0;
            }
            for (; i + 3 <= piece; i += 3)
                out = put_base64_group(out, bytes + i, 3);
            for (; i < piece; ++i)
                c.held[c.held_count++] = bytes[i];
        }
        c.used = static_cast<size_t>(out - c.buffer);
        bytes += piece;
        n -= piece;
    }
}

void end_binary(Cells& c)
{
    c.literal_open = false;
    if (c.gathering)
        return end_gathered(c, CellKind::blob);
    if (c.format == Format::sql)
        return put_verbatim(c, export_settings.dialect == Dialect::sqlite ? "'" : "'::bytea");
    if (c.format != Format::jsonl)
        return;
    char* out = room(c, 8);
    // One or two bytes may still be held here; they make the padded last group.
    if (c.held_count != 0)
        out = put_base64_group(out, c.held, c.held_count);
    c.held_count = 0;
    c.used = static_cast<size_t>(out - c.buffer);
    put_char(c, '"');
}

