#include "formats/values.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "formats/cell_buffer.h"
#include "formats/cell_state.h"
#include "formats/cells.h"
#include "formats/codepage.h"
#include "formats/memo_cells.h"
#include "formats/postgresql_values.h"
#include "formats/shortest.h"
#include "system/files.h"
#include "system/process.h"
#include "table/calendar.h"
#include "table/memo.h"
#include "table/value_texts.h"
#include "table/values.h"

using cell_buffer::begin_plain;
using cell_buffer::end_in_place;
using cell_buffer::end_plain;
using cell_buffer::room;

namespace {

// A name's text from the table's code page.
std::string converted_name(TextConversion& text, const char* name)
{
    return converted_text(text, reinterpret_cast<const uint8_t*>(name), std::strlen(name));
}

// Keys that repeat a name before them get _2, _3, ... after it.
void make_keys_unique(std::vector<ExportField>& fields, Format form)
{
    // Only the fields before i have their final keys, so each name is compared with those, in the
    // JSON form they are stored in. A made-up key can itself meet a real name: A, A, A_2 become A,
    // A_2, A_2_2. Case counts here, unlike in name_columns.
    for (size_t i = 0; i < fields.size(); ++i) {
        std::string key = fields[i].name;
        for (int n = 2;; ++n) {
            bool taken = false;
            for (size_t j = 0; j < i && !taken; ++j)
                taken = fields[j].key == json_string(key);
            if (!taken)
                break;
            key = fields[i].name + "_" + std::to_string(n);
        }
        fields[i].key = json_string(key);
        // The prefix holds the key, so it can be made only once the key is final.
        fields[i].prefix = cell_prefix(form, fields[i].key, i == 0);
    }
}

void put_number(Cells& c, int32_t value)
{
    if (c.format == Format::database)
        return put_integer_cell(c, value);
    // The longest value, -2147483648, takes 11 of the 16 bytes.
    char* out = room(c, 16);
    end_in_place(c, std::to_chars(out, out + 16, value).ptr);
}

// The texts of the numbers that are not finite, in each format: none for
// null. SQLite reads 9e999 as infinity and stores no NaN.
struct NonFiniteTexts {
    // A null pointer here makes put_unusual_double write null and count the number.
    const char* nan;
    const char* infinity;
    const char* minus_infinity;
};

NonFiniteTexts non_finite_texts(const Cells& c)
{
    // Static, because the pointers are used after the call has returned.
    static const char nan[short_text] = "NaN", infinity[short_text] = "Infinity", minus_infinity[short_text] = "-Infinity";
    static const char sql_nan[short_text] = "'NaN'", sql_infinity[short_text] = "'Infinity'",
                      sql_minus_infinity[short_text] = "'-Infinity'";
    static const char big[short_text] = "9e999", minus_big[short_text] = "-9e999";
    switch (c.format) {
    case Format::jsonl: return {nullptr, nullptr, nullptr};
    case Format::sql:
        if (export_settings.dialect == Dialect::sqlite)
            return {nullptr, big, minus_big};
        return {sql_nan, sql_infinity, sql_minus_infinity};
    default: return {nan, infinity, minus_infinity};
    }
}

// A number for a database's row, or one that is not finite.
[[gnu::noinline]] void put_unusual_double(Cells& c, double value)
{
    // A database's row takes infinities as they are; only NaN becomes null there and is counted.
    if (c.format == Format::database) {
        if (!std::isnan(value))
            return put_real_cell(c, value);
        ++c.non_finite_numbers;
        return put_null(c);
    }
    NonFiniteTexts texts = non_finite_texts(c);
    // NaN is asked for first, as it fails every comparison and would pass for minus infinity. A
    // finite number in a text format must not come here: it would be written as an infinity.
    const char* text = std::isnan(value) ? texts.nan : value > 0 ? texts.infinity : texts.minus_infinity;
    if (text == nullptr) {
        ++c.non_finite_numbers;
        return put_null(c);
    }
    put_bare(c, text, std::strlen(text));
}

// A finite number in a text format is written in place: no format but a
// database's gathers its cells.
void put_double(Cells& c, double value)
{
    if (c.format == Format::database || !std::isfinite(value))
        return put_unusual_double(c, value);
    end_in_place(c, put_shortest(room(c, 48), value));
}

// A DOLLAR amount, rounded to 15 significant digits.
void put_amount_cell(Cells& c, double value)
{
    if (c.format == Format::database || !std::isfinite(value))
        return put_unusual_double(c, rounded_to_15_digits(value));
    end_in_place(c, put_amount(room(c, 48), value));
}

// A day and the time of day of a TIMESTAMP, rounded down to whole
// milliseconds; the number itself where it has no 32-bit day.
void put_timestamp(Cells& c, double milliseconds)
{
    int32_t day, time_of_day;
    char text[48];
    if (!split_timestamp(milliseconds, day, time_of_day)) {
        if (!std::isfinite(milliseconds))
            return put_double(c, milliseconds);
        // A finite number beyond the 32-bit days goes through a local buffer, which has the 48
        // bytes that put_shortest asks for.
        return put_plain_text(c, text, static_cast<size_t>(put_shortest(text, milliseconds) - text));
    }
    char* end = put_iso_date(begin_plain(c, 32), day);
    *end++ = ' ';
    end_plain(c, put_time(end, time_of_day));
}

void put_bcd_cell(Cells& c, const uint8_t* bytes, int places)
{
    char text[bcd_text_room];
    size_t n = static_cast<size_t>(put_bcd(text, bytes, places) - text);
    // A digit nibble above 9 makes no number.
    bool number = true;
    // put_bcd shows a nibble above 9 as a hexadecimal letter, so a letter from A to F in the text
    // gives it away. The text is still passed on, with number false.
    for (size_t i = 0; i < n; ++i)
        number = number && !(text[i] >= 'A' && text[i] <= 'F');
    put_decimal_cell(c, text, n, number);
}

}  // namespace

// Stops at the first type it does not know, with its index in unknown; the fields before it are
// then in the list but have no keys, so the list is of use only after true.
bool plan_export_fields(const TableHeader& header, Format form, MemoReader& memo, TextConversion& text,
                        std::vector<ExportField>& fields, int& unknown)
{
    fields.clear();
    const char* name = first_field_name(header);
    uint16_t offset = 0;
    for (int p = 0; p < header.field_count; ++p) {
        FieldDesc desc = field_desc(header, p);
        if (!known_field_type(desc.type, header.later)) {
            unknown = p;
            return false;
        }
        // The empty strings are filled later: key and prefix by make_keys_unique below, the SQL
        // column names by name_columns.
        fields.push_back(ExportField{desc.type, desc.size, desc.width, static_cast<uint16_t>(p), offset,
                                     converted_name(text, name), "", "", "", "", &memo});
        // Fields lie one after another in a record, so the offset is the sum of the widths before:
        // after widths of 10 and 4, the third field starts at 14.
        offset = static_cast<uint16_t>(offset + desc.width);
        // The names follow each other, each ended by a zero byte. Fields of every type must be
        // stepped over in order for names and types to stay together.
        name += std::strlen(name) + 1;
    }
    make_keys_unique(fields, form);
    return true;
}

CellFault put_field_cell(Cells& c, const ExportField& field, const uint8_t* bytes, uint32_t record)
{
    switch (field.type) {
    case ALPHA: {
        const void* nul = std::memchr(bytes, 0, field.size);
        size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes) : field.size;
        if (n == 0)
            break;
        put_short_text(c, bytes, n);
        return CellFault::none;
    }
    case SHORT:
        if (first_two_zero(bytes))
            break;
        put_number(c, stored_integer(bytes, 2));
        return CellFault::none;
    case LONG:
    case AUTOINC:
        if (first_two_zero(bytes) && first_two_zero(bytes + 2))
            break;
        put_number(c, stored_integer(bytes, 4));
        return CellFault::none;
    case DATE: {
        if (first_two_zero(bytes))
            break;
        if (c.postgresql)
            put_postgresql_date(c, stored_integer(bytes, 4));
        else
            end_plain(c, put_iso_date(begin_plain(c, 16), stored_integer(bytes, 4)));
        return CellFault::none;
    }
    case TIME: {
        if (first_two_zero(bytes))
            break;
        if (c.postgresql)
            put_postgresql_time(c, stored_integer(bytes, 4));
        else
            end_plain(c, put_time(begin_plain(c, 16), stored_integer(bytes, 4)));
        return CellFault::none;
    }
    case TIMESTAMP:
        if (first_two_zero(bytes))
            break;
        if (c.postgresql)
            put_postgresql_timestamp(c, decoded_double(bytes));
        else
            put_timestamp(c, decoded_double(bytes));
        return CellFault::none;
    case DOLLAR: {
        if (first_two_zero(bytes))
            break;
        // PostgreSQL's NUMERIC, where amounts go, is left without its infinities.
        double value = decoded_double(bytes);
        if (c.postgresql && !std::isfinite(value))
            put_unheld_value(c);
        else if (export_settings.exact_money)
            put_double(c, value);
        else
            put_amount_cell(c, value);
        return CellFault::none;
    }
    case NUMERIC:
        if (first_two_zero(bytes))
            break;
        put_double(c, decoded_double(bytes));
        return CellFault::none;
    case LOGICAL:
        if (bytes[0] == 0)
            break;
        put_logical(c, bytes[0] != 0x80);
        return CellFault::none;
    case BCD:
        if (is_blank_bcd(bytes))
            break;
        put_bcd_cell(c, bytes, field.size);
        return CellFault::none;
    case BYTES:
        if (is_blank_bytes(bytes, field.size))
            break;
        if (!c.blobs.directory.empty())
            return put_blob_file(c, field, record, nullptr, bytes, field.size);
        begin_binary(c);
        put_binary_bytes(c, bytes, field.size);
        end_binary(c);
        return CellFault::none;
    case MEMO:
    case BLOB:
    case FMTMEMO:
    case OLE:
    case GRAPHIC:
        return put_memo_cell(c, field, bytes, record);
    default:
        // The plan holds no other type.
        return CellFault::none;
    }
    put_null(c);
    return CellFault::none;
}

CellFault put_record_cells(Cells& c, const std::vector<ExportField>& fields, const uint8_t* bytes, uint32_t record,
                           RecordTally& tally)
{
    for (const ExportField& field : fields) {
        begin_cell(c, field.prefix);
        CellFault fault = put_field_cell(c, field, bytes + field.offset, record);
        if (fault == CellFault::memo_not_found && tally.salvage) {
            put_null(c);
            ++tally.lost_memo_values;
        } else if (fault != CellFault::none) {
            return fault;
        }
    }
    return CellFault::none;
}

namespace {

// The end of the SQL value that begins at at: the comma or parenthesis
// after it, outside its quoted texts (whose doubled quotes pair up) and the
// parentheses of a CAST.
size_t sql_value_end(const char* row, size_t at, size_t end)
{
    bool quoted = false;
    int depth = 0;
    for (; at < end; ++at) {
        char ch = row[at];
        if (ch == '\'')
            quoted = !quoted;
        else if (!quoted && ch == '(')
            ++depth;
        else if (!quoted && ch == ')' && depth > 0)
            --depth;
        else if (!quoted && depth == 0 && (ch == ',' || ch == ')'))
            return at;
    }
    return end;
}

}  // namespace

void note_row_blanks(const Cells& c, const std::vector<ExportField>& fields, RecordTally& tally)
{
    // A row too long to stay whole in the buffer is taken to be blank where
    // it counts: that never claims a field is never blank when it is.
    bool whole = !c.row_partly_written && (c.format == Format::copy || c.format == Format::sql);
    const char* row = c.buffer + c.row_begun_at;
    size_t end = c.used - c.row_begun_at;
    size_t at = c.format == Format::sql ? c.row_start.size() : 0;
    for (const ExportField& field : fields) {
        size_t cell_end = at;
        if (whole && c.format == Format::copy)
            while (cell_end < end && row[cell_end] != '\t')
                ++cell_end;
        else if (whole)
            cell_end = sql_value_end(row, at, end);
        if (field.blanks_counted) {
            std::string_view cell(row + at, cell_end - at);
            bool blank = !whole || cell == (c.format == Format::copy ? "\\N" : "NULL");
            tally.blanks[field.position] += blank;
            tally.blank_now[field.position] = blank;
        }
        at = cell_end + 1;
    }
}
