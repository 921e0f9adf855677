#include "table/records.h"

#include <chrono>
#include <cstdint>
#include <cstring>

#include "driver/files.h"
#include "driver/process.h"
#include "output/numbers.h"
#include "output/record_text.h"
#include "output/style.h"
#include "output/writers.h"
#include "table/copy.h"
#include "table/memo.h"
#include "table/values.h"

namespace {

constexpr int block_header_size = 6;

struct RecordStream {
    FILE* table;
    const TableHeader* header;
    uint64_t file_size;
    uint16_t next_block;  // 0: the chain has ended
    uint16_t block_records_left;
    uint16_t block_records_in_file;  // of those, the ones wholly in the file
    uint16_t records_read_ahead;     // of those, the ones already read, from next_record on
    const uint8_t* next_record;
    uint64_t position;  // of the table stream; unknown_position before the first block
};

constexpr uint64_t unknown_position = UINT64_MAX;

enum class BlockEntry { entered, empty, chain_ends, chain_damaged };

// Blocks entered so far, by block number, to find a chain that loops.
uint8_t entered_blocks[65536 / 8];

bool mark_entered(uint16_t block)
{
    uint8_t bit = static_cast<uint8_t>(1u << (block % 8));
    bool before = entered_blocks[block / 8] & bit;
    entered_blocks[block / 8] |= bit;
    return before;
}

// File offset of block k, k from 1.
uint64_t block_offset(const TableHeader& header, uint16_t k)
{
    uint16_t index = static_cast<uint16_t>(k - 1);
    return uint64_t{index} * static_cast<uint64_t>(header.block_size) + header.data_start;
}

// The next block usually follows the last one in the file, past the unused
// end of that block: reading on over those bytes costs less than a seek.
bool go_to(RecordStream& stream, uint64_t offset)
{
    static uint8_t skipped[32768];
    uint64_t gap = offset - stream.position;
    if (stream.position != unknown_position && offset >= stream.position && gap <= sizeof skipped) {
        if (!read_bytes(stream.table, skipped, static_cast<size_t>(gap)))
            return false;
    } else if (!seek_to(stream.table, offset)) {
        return false;
    }
    stream.position = offset;
    return true;
}

BlockEntry enter_block(RecordStream& stream)
{
    uint64_t offset = block_offset(*stream.header, stream.next_block);
    if (stream.next_block == 0 || offset >= stream.file_size)
        return BlockEntry::chain_ends;
    if (mark_entered(stream.next_block))
        return BlockEntry::chain_damaged;
    if (offset + block_header_size > stream.file_size || !go_to(stream, offset) ||
        !read_bytes(stream.table, field_buffer, block_header_size)) {
        stream.position = unknown_position;
        return BlockEntry::chain_ends;
    }
    stream.position += block_header_size;

    uint16_t record_size = stream.header->record_size;
    uint16_t last_record_offset = read_le16(field_buffer + 4);
    stream.next_block = read_le16(field_buffer);
    stream.block_records_left = static_cast<uint16_t>(static_cast<uint16_t>(last_record_offset + record_size) / record_size);
    if (block_header_size + uint64_t{stream.block_records_left} * record_size > uint64_t(stream.header->block_size))
        return BlockEntry::chain_damaged;

    uint64_t bytes_left = stream.file_size - offset - block_header_size;
    uint64_t complete = bytes_left / record_size;
    stream.block_records_in_file = complete < stream.block_records_left ? static_cast<uint16_t>(complete) : stream.block_records_left;
    stream.records_read_ahead = 0;
    return stream.block_records_left == 0 ? BlockEntry::empty : BlockEntry::entered;
}

// The stored bytes of the next records of the block, read as one run of up
// to read_run bytes (or one record, if longer); each field's bytes are then
// copied to field_buffer. The slack lets short fields go as one fixed-size copy.
constexpr size_t read_run = 4096;
uint8_t record_bytes[65535 + copy_slack];

// Reads ahead as many of the block's remaining complete records as fit one run.
bool read_records(RecordStream& stream)
{
    size_t record_size = stream.header->record_size;
    size_t fit = read_run / record_size;
    size_t count = fit == 0 ? 1 : fit < stream.block_records_in_file ? fit : stream.block_records_in_file;
    if (!read_bytes(stream.table, record_bytes, count * record_size))
        return false;
    stream.position += count * record_size;
    stream.records_read_ahead = static_cast<uint16_t>(count);
    stream.next_record = record_bytes;
    return true;
}

// A value of up to 8 bytes, every number among them, goes as one word: the
// writer reads it back as one, which a wider copy would delay.
void load_field(const uint8_t* bytes, uint8_t size)
{
    if (size <= 8)
        std::memcpy(field_buffer, bytes, 8);
    else
        copy_run(field_buffer, bytes, size);
}

// The fields of the table, in record order.
PlannedField field_plan[255];

// The text space made sure of at the start of each record.
size_t record_room = 0;

// One look at the text space serves the fields of a record up to this much
// room, or up to a field that makes room for its own text.
constexpr size_t room_per_look = 16384;

// The texts of the fields that look at the text space first, by position.
FieldText texts_after_room[255];

char* text_after_room(char* p, const PlannedField& field, FILE* text_file)
{
    text_written(p);
    return texts_after_room[field.position](text_space(text_file, field.room), field, text_file);
}

// Sets the room of the record's or a field's look at the text space.
void set_room(int opener, size_t room)
{
    if (opener < 0) {
        record_room = room;
    } else {
        PlannedField& field = field_plan[opener];
        field.room = static_cast<uint32_t>(room);
        texts_after_room[opener] = field.text;
        field.text = text_after_room;
    }
}

// The fields from one look at the text space to the next share it; the
// room of each includes the terminator's, in case it comes next.
void plan_fields(const TableHeader& header)
{
    int opener = -1;
    size_t room = copy_slack;
    for (int p = 0; p < header.field_count; ++p) {
        FieldDesc desc = field_desc(header, p);
        auto position = static_cast<uint16_t>(p);
        size_t need = field_text_room(position);
        bool after_own_room = p > 0 && makes_own_room(field_plan[p - 1].type);
        if (after_own_room || room + need > room_per_look) {
            set_room(opener, room);
            opener = p;
            room = copy_slack;
        }
        room += need;
        field_plan[p] = plan_field(output_style.writer, desc, position);
    }
    set_room(opener, room);
}

// The records that can be converted before the stream reads again: the
// ones read ahead, or in a table without fields the block's records in the
// file. With none read ahead, reads on first; 0 when there are none or
// that fails.
uint16_t records_at_hand(RecordStream& stream)
{
    if (stream.header->field_count == 0)
        return stream.block_records_in_file;
    if (stream.records_read_ahead == 0 && stream.block_records_in_file != 0 && !read_records(stream))
        return 0;
    return stream.records_read_ahead;
}

void convert_record(const uint8_t* bytes, int field_count, FILE* text_file, size_t separator_length,
                    size_t terminator_length)
{
    // A separator follows every field; the one after the last gives way to the terminator.
    char* p = text_space(text_file, record_room);
    for (const PlannedField* field = field_plan; field != field_plan + field_count; ++field) {
        load_field(bytes, field->width);
        bytes += field->width;
        p = field->text(p, *field, text_file);
        if (separator_length != 0)
            p = copy_run(p, output_style.separator, separator_length);
    }
    if (field_count > 0)
        p -= separator_length;
    text_written(copy_run(p, output_style.terminator, terminator_length));
    end_record_text(text_file);
}

// On a terminal a progress line shows once flushed, and flushing each one
// costs more than the conversion can spare: it is flushed at most ten times
// a second, the first at once. Elsewhere the lines wait in the buffer.
void show_progress(uint32_t records_converted, bool on_terminal)
{
    using clock = std::chrono::steady_clock;
    static clock::time_point last_flush;
    // printf's reading of its format would cost more than the line's digits.
    char line[20 + 16 + 1] = "\rRECORDS CONVERTED: ";
    *put_unsigned(line + 20, records_converted) = '\0';
    std::fputs(line, stdout);
    if (!on_terminal)
        return;
    clock::time_point now = clock::now();
    if (records_converted == 1 || now - last_flush >= std::chrono::milliseconds(100)) {
        std::fflush(stdout);
        last_flush = now;
    }
}

// Records stop before record_count: what was converted must reach the text
// file before the message says how far the table went.
[[noreturn]] void stop_early(FILE* text_file, bool damaged, const char* table_path, uint32_t records_converted,
                             uint32_t record_count)
{
    put_record_text(text_file);
    auto converted = static_cast<unsigned long>(records_converted);
    auto count = static_cast<unsigned long>(record_count);
    if (damaged)
        fail("\nDamaged block chain in %s after %lu of %lu records.\n", table_path, converted, count);
    fail("\nTable %s ends after %lu of %lu records.\n", table_path, converted, count);
}

// The conversion under way, for a stop inside a record.
const char* converting_table = "";
uint32_t converting_records = 0;

[[noreturn]] void end_interrupted(const char* table_path, uint32_t records_converted, uint32_t record_count)
{
    std::printf("\nConversion of %s interrupted after %lu of %lu records.\n", table_path,
                static_cast<unsigned long>(records_converted), static_cast<unsigned long>(record_count));
    end_by_signal(stop_signal);
}

// A signal asked the run to stop: the records converted so far are the
// text file, and the program ends by that signal.
[[noreturn]] void stop_interrupted(FILE* text_file, const char* table_path, uint32_t records_converted,
                                   uint32_t record_count)
{
    put_record_text(text_file);
    end_interrupted(table_path, records_converted, record_count);
}

}  // namespace

void convert_records(FILE* table, FILE* text_file, const TableHeader& header, const char* table_path,
                     const char* text_name)
{
    RecordStream stream = {table, &header, header.file_size, 1, 0, 0, 0, record_bytes, unknown_position};
    converting_table = table_path;
    converting_records = header.record_count;
    begin_record_text(text_file, text_name);
    begin_memo_reading(table_path, header.record_count);
    std::memset(entered_blocks, 0, sizeof entered_blocks);
    prepare_field_writers(header);
    plan_fields(header);
    size_t separator_length = std::strlen(output_style.separator);
    size_t terminator_length = std::strlen(output_style.terminator);
    uint32_t records_remaining = header.record_count;
    uint32_t records_converted = 0;
    bool on_terminal = console_is_terminal();

    // Records without fields take no bytes of the stream.
    size_t record_step = header.field_count > 0 ? header.record_size : 0;

    while (records_remaining != 0) {
        if (stop_signal != 0)
            stop_interrupted(text_file, table_path, records_converted, header.record_count);
        while (stream.block_records_left == 0) {
            BlockEntry entry = enter_block(stream);
            if (entry == BlockEntry::chain_ends)
                stop_early(text_file, false, table_path, records_converted, header.record_count);
            if (entry == BlockEntry::chain_damaged)
                stop_early(text_file, true, table_path, records_converted, header.record_count);
        }
        uint32_t run = records_at_hand(stream);
        if (run == 0)
            stop_early(text_file, false, table_path, records_converted, header.record_count);
        if (run > records_remaining)
            run = records_remaining;
        const uint8_t* bytes = stream.next_record;
        for (uint32_t i = 0; i < run; ++i) {
            if (stop_signal != 0)
                stop_interrupted(text_file, table_path, records_converted, header.record_count);
            memo_record_number = records_converted + 1;
            convert_record(bytes, header.field_count, text_file, separator_length, terminator_length);
            bytes += record_step;
            if (records_converted++ % 100 == 0)
                show_progress(records_converted, on_terminal);
        }
        stream.next_record = bytes;
        if (header.field_count > 0)
            stream.records_read_ahead = static_cast<uint16_t>(stream.records_read_ahead - run);
        stream.block_records_in_file = static_cast<uint16_t>(stream.block_records_in_file - run);
        stream.block_records_left = static_cast<uint16_t>(stream.block_records_left - run);
        records_remaining -= run;
    }
    put_record_text(text_file);
}

void stop_inside_record()
{
    abandon_record_text();
    end_interrupted(converting_table, memo_record_number - 1, converting_records);
}
