// The values of checks (a minimum, a maximum, a default) as the formats
// write a field's value, from its stored bytes. A few values a table: they
// are decoded here, apart from the writers of the records' cells and the
// helpers those use, which the compiler then inlines into the records' pass
// as their only caller (a second caller costs every record of every table).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/schema.h"
#include "formats/schema_sql.h"
#include "formats/shortest.h"
#include "table/calendar.h"
#include "table/value_texts.h"
#include "table/values.h"

namespace {

enum class Shape { null, number, logical, text };

struct ValueText {
    Shape shape;
    std::string text;
};

// An amount is rounded to 15 significant digits, as %.15g rounds it.
std::string number_text(double value, bool amount)
{
    char out[64];
    if (amount) {
        std::snprintf(out, sizeof out, "%.15g", value);
        value = std::strtod(out, nullptr);
    }
    return std::string(out, put_shortest(out, value));
}

// A TIMESTAMP's day and milliseconds of the day; false where the day has no 32-bit number.
bool timestamp_parts(double milliseconds, int32_t& day, int32_t& time_of_day)
{
    double days = std::floor(milliseconds / milliseconds_a_day);
    double rest = milliseconds - days * milliseconds_a_day;
    if (rest < 0 || rest >= milliseconds_a_day) {
        days += rest < 0 ? -1 : 1;
        rest += rest < 0 ? milliseconds_a_day : -1.0 * milliseconds_a_day;
    }
    if (!(days >= -2147483648.0 && days <= 2147483647.0))
        return false;
    day = static_cast<int32_t>(days);
    time_of_day = static_cast<int32_t>(rest);
    return true;
}

// A BCD's exact decimal: 32 digit nibbles after the byte of its sign and
// places, every bit inverted in a negative one; a nibble above 9 as its
// hexadecimal digit; blank (empty) as Paradox leaves one.
std::string bcd_text(const uint8_t* stored, int places)
{
    bool negative = !(stored[0] & 0x80);
    std::string digits;
    bool any = false;
    for (int i = 0; i < 32; ++i) {
        uint8_t byte = stored[1 + i / 2] ^ (negative ? 0xFF : 0);
        int nibble = i % 2 == 0 ? byte >> 4 : byte & 0x0F;
        any = any || nibble != 0;
        digits += "0123456789ABCDEF"[nibble];
    }
    if (stored[0] == 0 || (negative && !any && std::all_of(stored + 1, stored + 17, [](uint8_t b) { return b == 0; })))
        return "";
    std::string whole = digits.substr(0, static_cast<size_t>(32 - places));
    size_t first = whole.find_first_not_of('0');
    whole = first == std::string::npos ? "0" : whole.substr(first);
    std::string text = (negative && any ? "-" : "") + whole;
    return places > 0 ? text + "." + digits.substr(static_cast<size_t>(32 - places)) : text;
}

// PostgreSQL's days, day 1 being 1 January of year 1: dates from
// 24 November 4714 BC to 31 December 5874897, timestamps to 31 December 294276.
constexpr int32_t first_postgresql_day = -1721425;
constexpr int32_t last_postgresql_date = 2145762068;
constexpr int32_t last_postgresql_timestamp = 107482102;

// A day's date, in PostgreSQL's form where given: ISO year 0 is 1 BC.
std::string date_text(int32_t day, bool postgresql)
{
    char out[32];
    if (!postgresql || day >= 1)
        return std::string(out, put_iso_date(out, day));
    CalendarDate date = calendar_date(day);
    return std::string(out, put_calendar_date(out, static_cast<uint64_t>(1 - date.year), date.month,
                                              date.day_of_month)) + " BC";
}

// The text of a value that PostgreSQL's types can hold, or of any with postgresql false.
ValueText stored_text(const ExportField& field, const uint8_t* bytes, const TextConversion& conversion, bool postgresql)
{
    char out[64];
    switch (field.type) {
    case ALPHA: {
        const void* nul = std::memchr(bytes, 0, field.size);
        size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes) : field.size;
        TextConversion text = conversion;
        return n == 0 ? ValueText{Shape::null, ""} : ValueText{Shape::text, converted_text(text, bytes, n)};
    }
    case SHORT:
    case LONG:
    case AUTOINC: {
        int width = field.type == SHORT ? 2 : 4;
        if (first_two_zero(bytes) && (width == 2 || first_two_zero(bytes + 2)))
            return {Shape::null, ""};
        return {Shape::number, std::to_string(stored_integer(bytes, width))};
    }
    case DATE: {
        int32_t day = stored_integer(bytes, 4);
        if (first_two_zero(bytes) || (postgresql && (day < first_postgresql_day || day > last_postgresql_date)))
            return {Shape::null, ""};
        return {Shape::text, date_text(day, postgresql)};
    }
    case TIME: {
        int32_t time = stored_integer(bytes, 4);
        if (first_two_zero(bytes) || (postgresql && (time < 0 || time > static_cast<int32_t>(milliseconds_a_day))))
            return {Shape::null, ""};
        return {Shape::text, std::string(out, put_time(out, time))};
    }
    case TIMESTAMP: {
        int32_t day, time_of_day;
        if (first_two_zero(bytes) || !timestamp_parts(decoded_double(bytes), day, time_of_day) ||
            (postgresql && (day < first_postgresql_day || day > last_postgresql_timestamp)))
            return {Shape::null, ""};
        std::string text = date_text(day, postgresql);
        bool before_christ = text.size() > 3 && text.compare(text.size() - 3, 3, " BC") == 0;
        if (before_christ)
            text.resize(text.size() - 3);
        text += " " + std::string(out, put_time(out, time_of_day)) + (before_christ ? " BC" : "");
        return {Shape::text, text};
    }
    case DOLLAR:
    case NUMERIC: {
        double value = decoded_double(bytes);
        if (first_two_zero(bytes) || !std::isfinite(value))
            return {Shape::null, ""};
        return {Shape::number, number_text(value, field.type == DOLLAR && !export_settings.exact_money)};
    }
    case LOGICAL:
        if (bytes[0] == 0)
            return {Shape::null, ""};
        return {Shape::logical, bytes[0] != 0x80 ? "true" : "false"};
    case BCD: {
        std::string text = bcd_text(bytes, field.size);
        if (text.empty())
            return {Shape::null, ""};
        // A digit nibble above 9 makes no number, which PostgreSQL's NUMERIC cannot hold.
        bool number = text.find_first_of("ABCDEF") == std::string::npos;
        if (!number && postgresql)
            return {Shape::null, ""};
        return {number ? Shape::number : Shape::text, text};
    }
    default:
        // Binary and memo values have no checks of values.
        return {Shape::null, ""};
    }
}

}  // namespace

std::string check_value_cell(const ExportField& field, const CheckValue& value, const TextConversion& text, Format form)
{
    bool sqlite = export_settings.dialect == Dialect::sqlite;
    ValueText v = stored_text(field, value.bytes.data(), text, form == Format::sql && !sqlite);
    switch (form) {
    case Format::jsonl:
        return v.shape == Shape::null ? "null" : v.shape == Shape::text ? json_string(v.text) : v.text;
    case Format::sql:
        if (v.shape == Shape::null)
            return "NULL";
        if (v.shape == Shape::logical)
            return sqlite ? (v.text == "true" ? "1" : "0") : (v.text == "true" ? "TRUE" : "FALSE");
        // SQLite keeps a BCD's every digit in a text column.
        if (v.shape == Shape::text || (sqlite && field.type == BCD))
            return string_literal(v.text);
        return v.text;
    default: return v.text;
    }
}
