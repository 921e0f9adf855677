#include "table/records.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "output/numbers.h"
#include "output/record_text.h"
#include "output/style.h"
#include "output/writers.h"
#include "system/files.h"
#include "system/process.h"
#include "table/copy.h"
#include "table/memo.h"
#include "table/walk.h"

namespace {

// One look at the text space serves the fields of a record up to this much
// room, or up to a field that makes room for its own text.
constexpr size_t room_per_look = 16384;

// The text of a field that looks at the text space first.
char* text_after_room(char* p, const PlannedField& field, const uint8_t* stored, RecordText& out)
{
    text_written(out, p);
    return field.text_after_room(text_space(out, field.room), field, stored, out);
}

// Sets the room of the record's or a field's look at the text space.
void set_room(RecordPlan& plan, int opener, size_t room)
{
    if (opener < 0) {
        plan.record_room = room;
    } else {
        PlannedField& field = plan.fields[opener];
        field.room = static_cast<uint32_t>(room);
        field.text_after_room = field.text;
        field.text = text_after_room;
    }
}

// The fields from one look at the text space to the next share it; the
// room of each includes the terminator's, in case it comes next.
void plan_fields(RecordPlan& plan, const TableHeader& header, MemoReader& memo)
{
    int opener = -1;
    size_t room = copy_slack;
    for (int p = 0; p < header.field_count; ++p) {
        FieldDesc desc = field_desc(header, p);
        auto position = static_cast<uint16_t>(p);
        size_t need = field_text_room(position);
        bool after_own_room = p > 0 && makes_own_room(plan.fields[p - 1].type);
        if (after_own_room || room + need > room_per_look) {
            set_room(plan, opener, room);
            opener = p;
            room = copy_slack;
        }
        room += need;
        plan.fields[p] = plan_field(output_style.writer, desc, position, memo);
    }
    set_room(plan, opener, room);
}

// What stays the same from one record of the conversion to the next.
struct Conversion {
    RecordText* text;
    RecordPlan* plan;
    const PlannedField* fields;
    const PlannedField* fields_end;
    size_t separator_length;
    size_t terminator_length;
    size_t record_step;  // 0 for records without fields, which take no bytes of the stream
    bool on_terminal;
};

// A separator follows every field; the one after the last gives way to the
// terminator. Whether the style has one is chosen once a run, not once a field.
template <bool separated>
void convert_record(const Conversion& c, const uint8_t* bytes)
{
    char* p = text_space(*c.text, c.plan->record_room);
    for (const PlannedField* field = c.fields; field != c.fields_end; ++field) {
        p = field->text(p, *field, bytes, *c.text);
        bytes += field->width;
        if (separated)
            p = copy_run(p, output_style.separator, c.separator_length);
    }
    if (separated && c.fields_end != c.fields)
        p -= c.separator_length;
    text_written(*c.text, copy_run(p, output_style.terminator, c.terminator_length));
    end_record_text(*c.text);
}

// On a terminal a progress line shows once flushed, and flushing each one
// costs more than the conversion can spare: it is flushed at most ten times
// a second, the first at once. Elsewhere the lines wait in the buffer.
void show_progress(RecordPlan& plan, uint32_t records_converted, bool on_terminal)
{
    using clock = std::chrono::steady_clock;
    // printf's reading of its format would cost more than the line's digits.
    char line[20 + 16 + 1] = "\rRECORDS CONVERTED: ";
    *put_unsigned(line + 20, records_converted) = '\0';
    std::fputs(line, stdout);
    if (!on_terminal)
        return;
    clock::time_point now = clock::now();
    if (records_converted == 1 || now - plan.last_flush >= std::chrono::milliseconds(100)) {
        std::fflush(stdout);
        plan.last_flush = now;
    }
}

// Records stop before record_count: what was converted must reach the text
// file before the message says how far the table went.
[[noreturn]] void stop_early(RecordText& text, bool damaged, const char* table_path, uint32_t records_converted,
                             uint32_t record_count)
{
    put_record_text(text);
    auto converted = static_cast<unsigned long>(records_converted);
    auto count = static_cast<unsigned long>(record_count);
    if (damaged)
        fail("\nDamaged block chain in %s after %lu of %lu records.\n", table_path, converted, count);
    fail("\nTable %s ends after %lu of %lu records.\n", table_path, converted, count);
}

[[noreturn]] void end_interrupted(const char* table_path, uint32_t records_converted, uint32_t record_count)
{
    std::printf("\nConversion of %s interrupted after %lu of %lu records.\n", table_path,
                static_cast<unsigned long>(records_converted), static_cast<unsigned long>(record_count));
    end_by_signal(stop_signal);
}

// A signal asked the run to stop: the records converted so far are the
// text file, and the program ends by that signal.
[[noreturn]] void stop_interrupted(RecordText& text, const char* table_path, uint32_t records_converted,
                                   uint32_t record_count)
{
    put_record_text(text);
    end_interrupted(table_path, records_converted, record_count);
}

// Converts the run of records at bytes, the converted ones before it
// counted; returns the count after it. Out of line, with a copy of the
// conversion's own, so that the loop keeps it in registers.
template <bool separated>
[[gnu::noinline]] uint32_t convert_run(const Conversion c, const uint8_t* bytes, uint32_t run, uint32_t converted)
{
    // Records until the next progress line: the first record shows one, then every hundredth.
    uint32_t to_progress = c.plan->records_to_progress;
    for (uint32_t end = converted + run; converted != end; bytes += c.record_step) {
        c.text->record_number = converted + 1;
        convert_record<separated>(c, bytes);
        ++converted;
        if (--to_progress == 0) {
            to_progress = 100;
            show_progress(*c.plan, converted, c.on_terminal);
        }
    }
    c.plan->records_to_progress = to_progress;
    return converted;
}

}  // namespace

void convert_records(RecordPass pass, FILE* table, FILE* text_file, const TableHeader& header, const char* table_path,
                     const char* text_name)
{
    RecordWalk& walk = pass.walk;
    RecordText& text = pass.text;
    RecordPlan& plan = pass.plan;
    begin_walk(walk, table, header, false);
    text.table_path = table_path;
    text.memo_path = memo_path(table_path);
    text.record_count = header.record_count;
    text.record_number = 0;
    begin_record_text(text, text_file, text_name);
    prepare_field_writers(header);
    plan_fields(plan, header, pass.memo);
    Conversion c{&text, &plan, plan.fields, plan.fields + header.field_count, std::strlen(output_style.separator),
                 std::strlen(output_style.terminator), header.field_count > 0 ? header.record_size : size_t{0},
                 console_is_terminal()};
    uint32_t records_converted = 0;
    plan.records_to_progress = 1;

    // A signal is looked for once a run: a run is at most a block's records.
    for (;;) {
        if (stop_signal != 0)
            stop_interrupted(text, table_path, records_converted, header.record_count);
        const uint8_t* bytes = nullptr;
        WalkEnd end;
        uint32_t run = next_records(walk, bytes, end);
        if (run == 0) {
            if (end == WalkEnd::going)
                break;
            stop_early(text, end == WalkEnd::chain_damaged, table_path, records_converted, header.record_count);
        }
        if (c.separator_length != 0)
            records_converted = convert_run<true>(c, bytes, run, records_converted);
        else
            records_converted = convert_run<false>(c, bytes, run, records_converted);
        take_records(walk, run);
    }
    put_record_text(text);
}

void stop_inside_record(RecordText& text)
{
    abandon_record_text(text);
    end_interrupted(text.table_path, text.record_number - 1, text.record_count);
}

void stop_at_damaged_memo(RecordText& text)
{
    abandon_record_text(text);
    fail("\nMemo file %s is missing or damaged at record %lu of %lu.\n", text.memo_path.c_str(),
         static_cast<unsigned long>(text.record_number), static_cast<unsigned long>(text.record_count));
}
