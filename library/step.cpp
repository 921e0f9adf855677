#include <charconv>
#include <cmath>
#include <cstring>

#include "formats/shortest.h"
#include "formats/values.h"
#include "library/handle.h"
#include "table/calendar.h"
#include "table/value_texts.h"
#include "table/values.h"

namespace {

void set_date(LibraryValue& value, int32_t day)
{
    CalendarDate date = calendar_date(day);
    value.day_count = day;
    value.integer = date.year;
    value.month = static_cast<int>(date.month);
    value.day = static_cast<int>(date.day_of_month);
}

// A TIMESTAMP whose day has a 32-bit number is a date and a time; another is its milliseconds.
void set_timestamp(LibraryValue& value, double milliseconds)
{
    int32_t day, time_of_day;
    if (!split_timestamp(milliseconds, day, time_of_day)) {
        value.kind = DBSCRIBE_DOUBLE;
        value.real = milliseconds;
        return;
    }
    value.kind = DBSCRIBE_TIMESTAMP;
    set_date(value, day);
    value.time = time_of_day;
}

void set_text(dbscribe_table& t, LibraryValue& value, const uint8_t* bytes, size_t n)
{
    value.kind = DBSCRIBE_TEXT;
    value.text = converted_text(t.text, bytes, n);
}

// A memo or binary value, read whole from wherever it is; a result code.
int read_memo_value(dbscribe_table& t, const LibraryField& field, const uint8_t* bytes, LibraryValue& value)
{
    MemoValue memo;
    if (!find_memo_value(t.memo, bytes, field.type, field.size, memo)) {
        if (t.salvage) {
            value.kind = DBSCRIBE_NULL;  // as --salvage leaves a memo value it cannot find
            return DBSCRIBE_OK;
        }
        return fail_with(t, DBSCRIBE_MEMO, t.memo_path + ": memo file missing or damaged at record " +
                                               std::to_string(t.records_read) + " of " +
                                               std::to_string(t.header.record_count));
    }
    if (read_le32(bytes + field.size - 6) == 0) {
        value.kind = DBSCRIBE_NULL;
        return DBSCRIBE_OK;
    }
    std::string stored(memo.length, '\0');
    if (!read_memo_bytes(t.memo, memo, reinterpret_cast<uint8_t*>(stored.data()), stored.size()))
        return fail_with(t, DBSCRIBE_IOERR, t.memo_path + ": reading failed at record " + std::to_string(t.records_read));
    if (field.type == MEMO) {
        set_text(t, value, reinterpret_cast<const uint8_t*>(stored.data()), stored.size());
    } else {
        value.kind = DBSCRIBE_BYTES;
        value.text = std::move(stored);
    }
    return DBSCRIBE_OK;
}

int decode_value(dbscribe_table& t, const LibraryField& field, const uint8_t* bytes, LibraryValue& value)
{
    value.kind = DBSCRIBE_NULL;
    value.text_made = false;
    switch (field.type) {
    case ALPHA: {
        const void* nul = std::memchr(bytes, 0, field.size);
        size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes) : field.size;
        if (n != 0)
            set_text(t, value, bytes, n);
        break;
    }
    case SHORT:
    case LONG:
    case AUTOINC:
        if (first_two_zero(bytes) && (field.type == SHORT || first_two_zero(bytes + 2)))
            break;
        value.kind = DBSCRIBE_INTEGER;
        value.integer = stored_integer(bytes, field.type == SHORT ? 2 : 4);
        break;
    case DATE:
        if (first_two_zero(bytes))
            break;
        value.kind = DBSCRIBE_DATE;
        set_date(value, static_cast<int32_t>(stored_integer(bytes, 4)));
        break;
    case TIME:
        if (first_two_zero(bytes))
            break;
        value.kind = DBSCRIBE_TIME;
        value.time = stored_integer(bytes, 4);
        break;
    case TIMESTAMP:
        if (!first_two_zero(bytes))
            set_timestamp(value, decoded_double(bytes));
        break;
    case DOLLAR:
    case NUMERIC:
        if (first_two_zero(bytes))
            break;
        value.kind = DBSCRIBE_DOUBLE;
        value.real = decoded_double(bytes);
        break;
    case LOGICAL:
        if (bytes[0] == 0)
            break;
        value.kind = DBSCRIBE_BOOLEAN;
        value.integer = bytes[0] != 0x80;
        break;
    case BCD: {
        if (is_blank_bcd(bytes))
            break;
        char text[bcd_text_room];
        value.text.assign(text, put_bcd(text, bytes, field.size));
        // A digit nibble above 9 makes no number: its text is kept, as the export keeps it.
        bool number = value.text.find_first_of("ABCDEF") == std::string::npos;
        value.kind = number ? DBSCRIBE_DECIMAL : DBSCRIBE_TEXT;
        break;
    }
    case BYTES:
        if (is_blank_bytes(bytes, field.size))
            break;
        value.kind = DBSCRIBE_BYTES;
        value.text.assign(reinterpret_cast<const char*>(bytes), field.size);
        break;
    default:  // MEMO, BLOB, FMTMEMO, OLE, GRAPHIC
        return read_memo_value(t, field, bytes, value);
    }
    return DBSCRIBE_OK;
}

// The value of field in the record at hand, or null where there is none.
LibraryValue* value_of(dbscribe_table* t, int field)
{
    if (t == nullptr || !t->at_record || field < 0 || static_cast<size_t>(field) >= t->values.size())
        return nullptr;
    LibraryValue& value = t->values[static_cast<size_t>(field)];
    if (value.decoded_at != t->records_read) {
        const LibraryField& described = t->fields[static_cast<size_t>(field)];
        decode_value(*t, described, t->record + described.offset, value);
        value.decoded_at = t->records_read;
    }
    return &value;
}

// A double as the export's csv writes it; an amount rounded as it rounds them.
char* put_double_text(char* out, double value, bool amount)
{
    if (std::isnan(value))
        return std::strcpy(out, "NaN") + 3;
    if (std::isinf(value))
        return value > 0 ? std::strcpy(out, "Infinity") + 8 : std::strcpy(out, "-Infinity") + 9;
    return amount ? put_amount(out, value) : put_shortest(out, value);
}

// The text of a value that has no text of its own, as the export writes it.
void make_text(const LibraryField& field, LibraryValue& value)
{
    char text[64];
    char* end = text;
    switch (value.kind) {
    case DBSCRIBE_INTEGER: end = std::to_chars(text, text + sizeof text, value.integer).ptr; break;
    case DBSCRIBE_BOOLEAN: end = std::strcpy(text, value.integer ? "true" : "false") + (value.integer ? 4 : 5); break;
    case DBSCRIBE_DOUBLE: end = put_double_text(text, value.real, field.type == DOLLAR); break;
    case DBSCRIBE_TIME: end = put_time(text, static_cast<int32_t>(value.time)); break;
    case DBSCRIBE_DATE:
    case DBSCRIBE_TIMESTAMP: {
        end = put_iso_date(text, value.day_count);
        if (value.kind == DBSCRIBE_TIMESTAMP) {
            *end++ = ' ';
            end = put_time(end, static_cast<int32_t>(value.time));
        }
        break;
    }
    default: break;
    }
    value.text.assign(text, end);
    value.text_made = true;
}

// The value's text: its own, or one made for it; null for a blank and bytes.
const std::string* text_of(dbscribe_table* t, int field)
{
    LibraryValue* value = value_of(t, field);
    if (value == nullptr || value->kind == DBSCRIBE_NULL || value->kind == DBSCRIBE_BYTES)
        return nullptr;
    if (value->kind != DBSCRIBE_TEXT && value->kind != DBSCRIBE_DECIMAL && !value->text_made)
        make_text(t->fields[static_cast<size_t>(field)], *value);
    return &value->text;
}

}  // namespace

bool stored_value_text(dbscribe_table& t, int field, const uint8_t* bytes, std::string& text)
{
    LibraryValue value{};
    const LibraryField& described = t.fields[static_cast<size_t>(field)];
    if (decode_value(t, described, bytes, value) != DBSCRIBE_OK || value.kind == DBSCRIBE_NULL ||
        value.kind == DBSCRIBE_BYTES)
        return false;
    if (value.kind != DBSCRIBE_TEXT && value.kind != DBSCRIBE_DECIMAL)
        make_text(described, value);
    text = value.text;
    return true;
}

int decode_record(dbscribe_table& t, const uint8_t* record)
{
    // A value is decoded when it is asked for; those in the memo file at
    // once, since the step itself says where the memo file fails them.
    t.record = record;
    int result = DBSCRIBE_OK;
    for (size_t i : t.read_at_step) {
        LibraryValue& value = t.values[i];
        value.decoded_at = t.records_read;
        int code = decode_value(t, t.fields[i], record + t.fields[i].offset, value);
        if (code != DBSCRIBE_OK && result == DBSCRIBE_OK)
            result = code;
    }
    return result;
}

bool keeps_in_memo_file(int16_t type)
{
    return type == MEMO || type == BLOB || type == FMTMEMO || type == OLE || type == GRAPHIC;
}

extern "C" {

int dbscribe_step(dbscribe_table* t)
{
    if (t == nullptr || t->file == nullptr || t->code == DBSCRIBE_NOTATABLE || t->code == DBSCRIBE_CANTOPEN ||
        t->code == DBSCRIBE_FIELDTYPE || t->code == DBSCRIBE_CODEPAGE)
        return DBSCRIBE_MISUSE;
    t->at_record = false;
    t->stepped = true;
    if (t->done)
        return t->end_code;
    if (t->run_left == 0) {
        take_records(t->walk, t->run_taken);
        t->run_taken = 0;
        WalkEnd end;
        t->run_left = next_records(t->walk, t->run, end);
        if (t->run_left == 0) {
            t->done = true;
            // Records read while the table was written to may be a mix of its states.
            if (table_changed(*t)) {
                t->end_code = DBSCRIBE_CHANGED;
                return fail_with(*t, DBSCRIBE_CHANGED, t->path + " changed while it was read");
            }
            if (end == WalkEnd::going)
                return DBSCRIBE_DONE;
            t->end_code = DBSCRIBE_DAMAGED;
            std::string what = end == WalkEnd::chain_damaged ? ": damaged block chain after " : ": the table ends after ";
            return fail_with(*t, DBSCRIBE_DAMAGED, t->path + what + std::to_string(t->records_read) + " of " +
                                                        std::to_string(t->header.record_count) + " records");
        }
    }
    const uint8_t* record = t->run;
    if (t->header.field_count > 0)
        t->run += t->header.record_size;
    --t->run_left;
    ++t->run_taken;
    ++t->records_read;
    int code = decode_record(*t, record);
    if (code != DBSCRIBE_OK)
        return code;
    t->at_record = true;
    return DBSCRIBE_ROW;
}

// DBSCRIBE_NULL stands for a null value, a field number out of range and no record at hand alike.
int dbscribe_column_type(dbscribe_table* t, int field)
{
    LibraryValue* value = value_of(t, field);
    return value == nullptr ? DBSCRIBE_NULL : value->kind;
}

int64_t dbscribe_column_int64(dbscribe_table* t, int field)
{
    LibraryValue* value = value_of(t, field);
    if (value == nullptr)
        return 0;
    if (value->kind == DBSCRIBE_INTEGER || value->kind == DBSCRIBE_BOOLEAN)
        return value->integer;
    // Converting a double outside the range of int64_t is undefined; 9.2e18 lies just below 2^63,
    // about 9.223e18. The fraction is dropped, so -2.7 gives -2.
    if (value->kind == DBSCRIBE_DOUBLE && std::isfinite(value->real) && std::fabs(value->real) < 9.2e18)
        return static_cast<int64_t>(value->real);
    return 0;
}

double dbscribe_column_double(dbscribe_table* t, int field)
{
    LibraryValue* value = value_of(t, field);
    if (value == nullptr)
        return 0;
    if (value->kind == DBSCRIBE_DOUBLE)
        return value->real;
    if (value->kind == DBSCRIBE_INTEGER || value->kind == DBSCRIBE_BOOLEAN)
        return static_cast<double>(value->integer);
    // The nearest double may lose digits; dbscribe_column_text gives them all.
    if (value->kind == DBSCRIBE_DECIMAL)
        return std::strtod(value->text.c_str(), nullptr);
    return 0;
}

double dbscribe_column_amount(dbscribe_table* t, int field)
{
    double value = dbscribe_column_double(t, field);
    LibraryValue* decoded = value_of(t, field);
    bool amount = decoded != nullptr && decoded->kind == DBSCRIBE_DOUBLE &&
                  t->fields[static_cast<size_t>(field)].type == DOLLAR && std::isfinite(value);
    return amount ? rounded_to_15_digits(value) : value;
}

const char* dbscribe_column_text(dbscribe_table* t, int field)
{
    const std::string* text = text_of(t, field);
    return text == nullptr ? nullptr : text->c_str();
}

const void* dbscribe_column_blob(dbscribe_table* t, int field)
{
    LibraryValue* value = value_of(t, field);
    if (value == nullptr || (value->kind != DBSCRIBE_BYTES && value->kind != DBSCRIBE_TEXT))
        return nullptr;
    return value->text.data();
}

size_t dbscribe_column_bytes(dbscribe_table* t, int field)
{
    LibraryValue* value = value_of(t, field);
    if (value != nullptr && value->kind == DBSCRIBE_BYTES)
        return value->text.size();
    const std::string* text = text_of(t, field);
    return text == nullptr ? 0 : text->size();
}

// Each of the three pointers may be null. On DBSCRIBE_MISUSE none of them is written.
int dbscribe_column_date(dbscribe_table* t, int field, int64_t* year, int* month, int* day)
{
    LibraryValue* value = value_of(t, field);
    if (value == nullptr || (value->kind != DBSCRIBE_DATE && value->kind != DBSCRIBE_TIMESTAMP))
        return DBSCRIBE_MISUSE;
    if (year != nullptr)
        *year = value->integer;
    if (month != nullptr)
        *month = value->month;
    if (day != nullptr)
        *day = value->day;
    return DBSCRIBE_OK;
}

// Zero is also a valid time, so dbscribe_column_type must tell it from a missing one.
int64_t dbscribe_column_time(dbscribe_table* t, int field)
{
    LibraryValue* value = value_of(t, field);
    if (value == nullptr || (value->kind != DBSCRIBE_TIME && value->kind != DBSCRIBE_TIMESTAMP))
        return 0;
    return value->time;
}

// A timestamp that set_timestamp could not split has kind DBSCRIBE_DOUBLE and gives
// DBSCRIBE_MISUSE here; dbscribe_column_double returns its milliseconds.
int dbscribe_column_timestamp(dbscribe_table* t, int field, int64_t* year, int* month, int* day,
                              int64_t* milliseconds)
{
    LibraryValue* value = value_of(t, field);
    if (value == nullptr || value->kind != DBSCRIBE_TIMESTAMP)
        return DBSCRIBE_MISUSE;
    dbscribe_column_date(t, field, year, month, day);
    if (milliseconds != nullptr)
        *milliseconds = value->time;
    return DBSCRIBE_OK;
}

}  // extern "C"
