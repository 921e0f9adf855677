#include "output/writers.h"

#include <cstdint>
#include <cstring>

#include "output/delimited_fields.h"
#include "output/field_values.h"
#include "output/fixed_fields.h"
#include "output/later_fields.h"
#include "output/numbers.h"
#include "output/record_text.h"
#include "table/values.h"

uint8_t field_buffer[255 + 1 + 8];
static_assert(sizeof field_buffer >= copy_slack);

namespace {

// Room the text of a field may take: its prefix and suffix, each copied as
// a run, the slack behind the value's own text, and that text, for a number
// every digit printf can give.
size_t text_limit(int16_t type, uint8_t size, uint16_t position)
{
    constexpr size_t delimiters = 2 * style_text_size + 2 * copy_slack;
    switch (type) {
    case ALPHA: return delimiters + size;
    case BYTES: return delimiters + 2 * size_t{size};
    case BCD: return delimiters + bcd_text_capacity;
    case DOLLAR: return delimiters + number_text_room(2);
    case NUMERIC: {
        int16_t places = decimal_places[position];
        return delimiters + number_text_room(places > 0 ? places : 0);
    }
    default: return delimiters + timestamp_text_capacity;  // the longest of the other types
    }
}

// text_limit of each field position, worked out once per table.
size_t field_text_limits[256];

// Texts, dates and every type written as text are quoted in the mixed style.
bool quoted_when_mixed(int16_t type)
{
    switch (type) {
    case ALPHA:
    case DATE: return true;
    case LOGICAL:
    case TIME:
    case TIMESTAMP:
    case BYTES:
    case MEMO:
    case BLOB:
    case FMTMEMO:
    case OLE:
    case GRAPHIC: return later_table;
    default: return false;
    }
}

}  // namespace

void prepare_field_writers(const TableHeader& header)
{
    later_table = header.later;
    for (int p = 0; p < header.field_count; ++p) {
        FieldDesc desc = field_desc(header, p);
        field_text_limits[p] = text_limit(desc.type, desc.size, static_cast<uint16_t>(p));
    }
    prefix_length = std::strlen(output_style.prefix);
    suffix_length = std::strlen(output_style.suffix);
}

uint16_t column_width(int16_t type, uint8_t size, bool later)
{
    switch (type) {
    case DOLLAR:
    case NUMERIC: return 17;
    case DATE: return date_style == 2 ? 8 : 10;
    case SHORT: return 6;
    default: break;
    }
    if (!later)
        return size;
    switch (type) {
    case LONG:
    case AUTOINC: return 11;
    case LOGICAL: return 5;
    case TIME: return 12;
    case TIMESTAMP: return (date_style == 2 ? 8 : 10) + 1 + 12;
    case BCD: return bcd_text_width(size);
    case BYTES: return 2 * size;
    case MEMO:
    case FMTMEMO: return static_cast<uint16_t>(size - 10);
    case BLOB:
    case OLE:
    case GRAPHIC: return static_cast<uint16_t>(2 * (size - 10));
    default: return size;
    }
}

namespace {

FieldText text_for_field(FieldWriter writer, int16_t type, uint8_t size, uint16_t position)
{
    if (!known_field_type(type, later_table))
        return undefined_text;
    if (writer == write_fixed_field)
        return fixed_text_for(type, size, position);
    ValueTexts texts = value_texts_for(type, position);
    if (writer == write_mixed_field && !quoted_when_mixed(type))
        return texts.bare;
    return texts.delimited;
}

// A field's text in its own room, as writer writes it.
void write_text(FieldWriter writer, int16_t type, uint8_t size, uint16_t position, RecordText& out)
{
    // One field alone has no memo file: a value in one is damaged, one in the field is whole.
    MemoReader no_memo_file;
    PlannedField field = {text_for_field(writer, type, size, position), 0, type, size, 0, position, &no_memo_file, nullptr};
    text_written(out, field.text(text_space(out, field_text_limits[position]), field, field_buffer, out));
}

}  // namespace

PlannedField plan_field(FieldWriter writer, const FieldDesc& desc, uint16_t position, MemoReader& memo)
{
    return {text_for_field(writer, desc.type, desc.size, position), 0, desc.type, desc.size, desc.width, position, &memo,
            nullptr};
}

size_t field_text_room(uint16_t position)
{
    return field_text_limits[position];
}

bool makes_own_room(int16_t type)
{
    return type == MEMO || type == FMTMEMO || is_binary(type);
}

void write_fixed_field(int16_t type, uint8_t size, uint16_t position, RecordText& out)
{
    write_text(write_fixed_field, type, size, position, out);
}

void write_delimited_field(int16_t type, uint8_t size, uint16_t position, RecordText& out)
{
    write_text(write_delimited_field, type, size, position, out);
}

void write_mixed_field(int16_t type, uint8_t size, uint16_t position, RecordText& out)
{
    write_text(write_mixed_field, type, size, position, out);
}
