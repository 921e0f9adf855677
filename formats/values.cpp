#include "formats/values.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "formats/cells.h"
#include "formats/codepage.h"
#include "system/files.h"
#include "system/process.h"
#include "table/calendar.h"
#include "table/memo.h"
#include "table/values.h"

BlobFiles blob_files;
unsigned long non_finite_numbers = 0;
std::string failed_blob_path;

namespace {

constexpr uint32_t milliseconds_a_day = 86400000;

const auto digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// The two digits of a value below 100.
char* put_two(char* out, uint32_t value)
{
    std::memcpy(out, digit_pairs.data() + 2 * value, 2);
    return out + 2;
}

// The decimal n x 10^-places, which reads back as the value, in the form
// that std::to_chars chooses: fixed notation, or scientific where that is
// shorter (fixed on a tie). With places above 0 its last digit is not 0,
// since fewer places would have read back too.
char* put_decimal(char* out, uint64_t n, int places)
{
    char digits[24];
    char* first = digits + sizeof digits;
    uint64_t rest = n;
    for (; rest >= 100; rest /= 100)
        first = put_two(first - 2, static_cast<uint32_t>(rest % 100)) - 2;
    if (rest >= 10)
        first = put_two(first - 2, static_cast<uint32_t>(rest)) - 2;
    else
        *--first = static_cast<char>('0' + rest);
    int length = static_cast<int>(digits + sizeof digits - first);
    int significant = length;
    if (places == 0)
        while (significant > 1 && first[significant - 1] == '0')
            --significant;
    int exponent = length - 1 - places;
    int fixed_length = places == 0 ? length : length <= places ? 2 + places : length + 1;
    int exponent_digits = exponent >= 100 || exponent <= -100 ? 3 : 2;
    int scientific_length = significant + (significant > 1) + 2 + exponent_digits;
    if (fixed_length <= scientific_length) {
        if (places == 0)
            return std::copy(first, first + length, out);
        if (length <= places) {
            *out++ = '0';
            *out++ = '.';
            out = std::fill_n(out, places - length, '0');
            return std::copy(first, first + length, out);
        }
        out = std::copy(first, first + length - places, out);
        *out++ = '.';
        return std::copy(first + length - places, first + length, out);
    }
    *out++ = first[0];
    if (significant > 1) {
        *out++ = '.';
        out = std::copy(first + 1, first + significant, out);
    }
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude >= 100)
        *out++ = static_cast<char>('0' + magnitude / 100);
    return put_two(out, static_cast<uint32_t>(magnitude % 100));
}

// Powers of ten that a double holds exactly.
constexpr double exact_powers[] = {1e0, 1e1, 1e2, 1e3};

// The fewest places, up to 3, whose decimal reads back as magnitude, and
// its units (magnitude x 10^places); false where there are none: amounts
// of money and whole numbers are found this way at little cost. Of those
// places the fewest whose decimal reads back, where one below 2^52 units is
// found, is the shortest text, and the only one of its length.
bool few_places(double magnitude, int& places, uint64_t& units)
{
    if (magnitude == 0)
        return false;  // to_chars keeps the sign of -0
    for (places = 0; places < 4; ++places) {
        double scaled = magnitude * exact_powers[places];
        if (scaled >= 4503599627370496.0)  // 2^52
            return false;
        // Below 2^52, adding and taking away 2^52 rounds to the nearest whole number.
        double nearest = (scaled + 4503599627370496.0) - 4503599627370496.0;
        double off = std::fabs(scaled - nearest);
        // Far from a whole number, the division needs no trying.
        if (off > 0x1p-40 * scaled && off < 0.499)
            continue;
        // The product may have rounded across a half: then the neighbour is tried too.
        double other = scaled > nearest ? nearest + 1 : nearest - 1;
        for (double whole : {nearest, other}) {
            if (whole / exact_powers[places] == magnitude) {
                units = static_cast<uint64_t>(whole);
                return true;
            }
            if (off <= 0.499)
                break;
        }
    }
    return false;
}

// The shortest text of a value of up to 3 places, or nullptr.
char* put_short_decimal(char* out, double value)
{
    int places = 0;
    uint64_t units = 0;
    if (!few_places(std::fabs(value), places, units))
        return nullptr;
    if (value < 0)
        *out++ = '-';
    return put_decimal(out, units, places);
}

// A name's text from the table's code page.
std::string converted_name(const char* name)
{
    std::string text;
    const auto* bytes = reinterpret_cast<const uint8_t*>(name);
    size_t n = std::strlen(name);
    if (single_byte_code_page) {
        for (size_t i = 0; i < n; ++i)
            text.append(utf8_of[bytes[i]].bytes, utf8_of[bytes[i]].length);
    } else {
        std::vector<char> out(4 * n + 8);
        char* end = convert_double_byte(bytes, n, true, out.data());
        text.assign(out.data(), end);
    }
    return text;
}

// Keys that repeat a name before them get _2, _3, ... after it.
void make_keys_unique(std::vector<ExportField>& fields)
{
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
        fields[i].prefix = cell_prefix(fields[i].key, i == 0);
    }
}

void put_number(int32_t value)
{
    if (export_settings.format == Format::database)
        return put_integer_cell(value);
    char text[16];
    auto result = std::to_chars(text, text + sizeof text, value);
    put_bare(text, static_cast<size_t>(result.ptr - text));
}

// The texts of the numbers that are not finite, in each format: none for
// null. SQLite reads 9e999 as infinity and stores no NaN.
struct NonFiniteTexts {
    const char* nan;
    const char* infinity;
    const char* minus_infinity;
};

NonFiniteTexts non_finite_texts()
{
    static const char nan[short_text] = "NaN", infinity[short_text] = "Infinity", minus_infinity[short_text] = "-Infinity";
    static const char sql_nan[short_text] = "'NaN'", sql_infinity[short_text] = "'Infinity'",
                      sql_minus_infinity[short_text] = "'-Infinity'";
    static const char big[short_text] = "9e999", minus_big[short_text] = "-9e999";
    switch (export_settings.format) {
    case Format::jsonl: return {nullptr, nullptr, nullptr};
    case Format::sql:
        if (export_settings.dialect == Dialect::sqlite)
            return {nullptr, big, minus_big};
        return {sql_nan, sql_infinity, sql_minus_infinity};
    default: return {nan, infinity, minus_infinity};
    }
}

void put_double(double value)
{
    if (export_settings.format == Format::database) {
        if (!std::isnan(value))
            return put_real_cell(value);
        ++non_finite_numbers;
        return put_null();
    }
    if (std::isfinite(value)) {
        char text[32];
        return put_bare(text, static_cast<size_t>(put_shortest(text, value) - text));
    }
    NonFiniteTexts texts = non_finite_texts();
    const char* text = std::isnan(value) ? texts.nan : value > 0 ? texts.infinity : texts.minus_infinity;
    if (text == nullptr) {
        ++non_finite_numbers;
        return put_null();
    }
    put_bare(text, std::strlen(text));
}

bool first_two_zero(const uint8_t* bytes)
{
    return bytes[0] == 0 && bytes[1] == 0;
}

int32_t stored_integer(const uint8_t* bytes, int width)
{
    std::memcpy(field_buffer, bytes, static_cast<size_t>(width));
    decode_integer(static_cast<int16_t>(width - 1));
    return width == 2 ? native_short() : native_long();
}

double stored_double(const uint8_t* bytes)
{
    std::memcpy(field_buffer, bytes, 8);
    decode_value(7);
    return native_double();
}

// A day and the time of day of a TIMESTAMP, rounded down to whole
// milliseconds; the number itself where it has no 32-bit day.
void put_timestamp(double milliseconds)
{
    double day = std::floor(milliseconds / milliseconds_a_day);
    double rest = milliseconds - day * milliseconds_a_day;
    if (rest < 0) {
        day -= 1;
        rest += milliseconds_a_day;
    } else if (rest >= milliseconds_a_day) {
        day += 1;
        rest -= milliseconds_a_day;
    }
    char text[48];
    if (!(day >= -2147483648.0 && day <= 2147483647.0)) {
        if (!std::isfinite(milliseconds))
            return put_double(milliseconds);
        return put_plain_text(text, static_cast<size_t>(put_shortest(text, milliseconds) - text));
    }
    char* end = put_iso_date(text, static_cast<int32_t>(day));
    *end++ = ' ';
    end = put_iso_time(end, static_cast<int32_t>(rest));
    put_plain_text(text, static_cast<size_t>(end - text));
}

void put_bcd_cell(const uint8_t* bytes, int places)
{
    char text[bcd_text_capacity];
    size_t n = static_cast<size_t>(put_bcd(text, bytes, places) - text);
    // A digit nibble above 9 makes no number.
    bool number = true;
    for (size_t i = 0; i < n; ++i)
        number = number && !(text[i] >= 'A' && text[i] <= 'F');
    put_decimal_cell(text, n, number);
}

const char* blob_extension(const uint8_t* first, size_t n)
{
    return n >= 2 && first[0] == 'B' && first[1] == 'M' ? ".bmp" : ".bin";
}

// Writes the value, from its first piece on, into a file of its own and
// puts the file's path as the cell. The file is written beside its name and
// renamed only when complete, as the outputs are.
CellFault put_blob_file(const ExportField& field, uint32_t record, MemoValue* value, const uint8_t* bytes, size_t n)
{
    static uint8_t piece[4096];
    size_t first = value ? (value->length < sizeof piece ? value->length : sizeof piece) : n;
    if (value && !read_memo_bytes(*value, piece, first))
        return CellFault::memo_damaged;
    const uint8_t* start = value ? piece : bytes;
    std::string path = blob_files.directory + "/" + blob_files.base + "-" + std::to_string(field.position + 1) + "-" +
                       std::to_string(record) + blob_extension(start, first);
    std::string temporary;
    FILE* file = create_temporary(path, temporary);
    CellFault fault = CellFault::none;
    if (file == nullptr || std::fwrite(start, 1, first, file) != first)
        fault = CellFault::blob_not_written;
    while (fault == CellFault::none && value && value->length != 0) {
        size_t count = value->length < sizeof piece ? value->length : sizeof piece;
        if (stop_signal != 0)
            fault = CellFault::interrupted;
        else if (!read_memo_bytes(*value, piece, count))
            fault = CellFault::memo_damaged;
        else if (std::fwrite(piece, 1, count, file) != count)
            fault = CellFault::blob_not_written;
    }
    if (file != nullptr) {
        bool closed = flush_and_close(file);
        if (fault == CellFault::none && (!closed || !replace_file(temporary, path)))
            fault = CellFault::blob_not_written;
        if (fault != CellFault::none)
            remove_file(temporary);
    }
    if (fault != CellFault::none) {
        failed_blob_path = path;
        return fault;
    }
    put_utf8_text(path);
    return CellFault::none;
}

// Whether a memo text holds what csv quotes, read once before it is written.
bool memo_needs_quotes(MemoValue value, bool& damaged)
{
    static uint8_t piece[4096];
    damaged = false;
    while (value.length != 0) {
        size_t n = value.length < sizeof piece ? value.length : sizeof piece;
        if (!read_memo_bytes(value, piece, n)) {
            damaged = true;
            return false;
        }
        if (holds_csv_specials(piece, n))
            return true;
    }
    return false;
}

CellFault put_memo_cell(const ExportField& field, const uint8_t* bytes, uint32_t record)
{
    static uint8_t piece[4096];
    MemoValue value;
    if (!find_memo_value(bytes, field.type, field.size, value))
        return CellFault::memo_damaged;
    if (read_le32(bytes + field.size - 6) == 0) {
        put_null();
        return CellFault::none;
    }
    bool text = field.type == MEMO;
    if (!text && !blob_files.directory.empty())
        return put_blob_file(field, record, &value, nullptr, 0);
    if (text && export_settings.format == Format::csv && value.length <= sizeof piece) {
        // A value of one piece is read once, to see whether csv quotes it and to write it.
        size_t n = value.length;
        if (!read_memo_bytes(value, piece, n))
            return CellFault::memo_damaged;
        begin_text(holds_csv_specials(piece, n));
        put_text_bytes(piece, n, true);
        end_text();
        return CellFault::none;
    }
    if (text) {
        bool quoted = false;
        if (export_settings.format == Format::csv) {
            bool damaged = false;
            quoted = memo_needs_quotes(value, damaged);
            if (damaged)
                return CellFault::memo_damaged;
        }
        begin_text(quoted);
    } else {
        begin_binary();
    }
    while (value.length != 0) {
        if (stop_signal != 0)
            return CellFault::interrupted;
        size_t n = value.length < sizeof piece ? value.length : sizeof piece;
        if (!read_memo_bytes(value, piece, n))
            return CellFault::memo_damaged;
        if (text)
            put_text_bytes(piece, n, value.length == 0);
        else
            put_binary_bytes(piece, n);
    }
    if (text) {
        end_text();
    } else {
        end_binary();
    }
    return CellFault::none;
}

}  // namespace

char* put_iso_date(char* out, int32_t day)
{
    uint64_t year;
    uint32_t month, day_of_month;
    if (day >= 1 && day <= last_usual_day) {
        uint32_t usual_year;
        usual_calendar_date(day, usual_year, month, day_of_month);
        year = usual_year;
    } else {
        CalendarDate date = calendar_date(day);
        *out++ = date.year < 0 ? '-' : '+';
        year = static_cast<uint64_t>(date.year < 0 ? -date.year : date.year);
        month = date.month;
        day_of_month = date.day_of_month;
    }
    // Four digits at least, more for years past 9999.
    if (year < 10000) {
        out = put_two(out, static_cast<uint32_t>(year / 100));
        out = put_two(out, static_cast<uint32_t>(year % 100));
    } else {
        out = std::to_chars(out, out + 12, year).ptr;
    }
    *out++ = '-';
    out = put_two(out, month);
    *out++ = '-';
    return put_two(out, day_of_month);
}

char* put_iso_time(char* out, int32_t stored)
{
    auto milliseconds = static_cast<uint32_t>(stored);
    if (stored < 0) {
        *out++ = '-';
        milliseconds = 0u - milliseconds;
    }
    uint32_t hours = milliseconds / 3600000;
    if (hours >= 100) {
        auto result = std::to_chars(out, out + 8, hours);
        out = result.ptr;
    } else {
        out = put_two(out, hours);
    }
    *out++ = ':';
    out = put_two(out, milliseconds / 60000 % 60);
    *out++ = ':';
    out = put_two(out, milliseconds / 1000 % 60);
    uint32_t thousandths = milliseconds % 1000;
    if (thousandths != 0) {
        *out++ = '.';
        *out++ = static_cast<char>('0' + thousandths / 100);
        out = put_two(out, thousandths % 100);
    }
    return out;
}

char* put_shortest(char* out, double value)
{
    char* fast = put_short_decimal(out, value);
    if (fast != nullptr)
        return fast;
    return std::to_chars(out, out + 32, value).ptr;
}

bool plan_export_fields(const TableHeader& header, std::vector<ExportField>& fields, int& unknown)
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
        fields.push_back(ExportField{desc.type, desc.size, desc.width, static_cast<uint16_t>(p), offset,
                                     converted_name(name), "", "", ""});
        offset = static_cast<uint16_t>(offset + desc.width);
        name += std::strlen(name) + 1;
    }
    make_keys_unique(fields);
    return true;
}

CellFault put_field_cell(const ExportField& field, const uint8_t* bytes, uint32_t record)
{
    switch (field.type) {
    case ALPHA: {
        const void* nul = std::memchr(bytes, 0, field.size);
        size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes) : field.size;
        if (n == 0)
            break;
        put_short_text(bytes, n);
        return CellFault::none;
    }
    case SHORT:
        if (first_two_zero(bytes))
            break;
        put_number(stored_integer(bytes, 2));
        return CellFault::none;
    case LONG:
    case AUTOINC:
        if (first_two_zero(bytes) && first_two_zero(bytes + 2))
            break;
        put_number(stored_integer(bytes, 4));
        return CellFault::none;
    case DATE: {
        if (first_two_zero(bytes))
            break;
        char text[16];
        put_plain_text(text, static_cast<size_t>(put_iso_date(text, stored_integer(bytes, 4)) - text));
        return CellFault::none;
    }
    case TIME: {
        if (first_two_zero(bytes))
            break;
        char text[16];
        put_plain_text(text, static_cast<size_t>(put_iso_time(text, stored_integer(bytes, 4)) - text));
        return CellFault::none;
    }
    case TIMESTAMP:
        if (first_two_zero(bytes))
            break;
        put_timestamp(stored_double(bytes));
        return CellFault::none;
    case DOLLAR:
    case NUMERIC:
        if (first_two_zero(bytes))
            break;
        put_double(stored_double(bytes));
        return CellFault::none;
    case LOGICAL:
        if (bytes[0] == 0)
            break;
        put_logical(bytes[0] != 0x80);
        return CellFault::none;
    case BCD:
        if (is_blank_bcd(bytes))
            break;
        put_bcd_cell(bytes, field.size);
        return CellFault::none;
    case BYTES:
        if (is_blank_bytes(bytes, field.size))
            break;
        if (!blob_files.directory.empty())
            return put_blob_file(field, record, nullptr, bytes, field.size);
        begin_binary();
        put_binary_bytes(bytes, field.size);
        end_binary();
        return CellFault::none;
    case MEMO:
    case BLOB:
    case FMTMEMO:
    case OLE:
    case GRAPHIC:
        return put_memo_cell(field, bytes, record);
    default:
        // The plan holds no other type.
        return CellFault::none;
    }
    put_null();
    return CellFault::none;
}
