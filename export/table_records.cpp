#include "export/table_records.h"

#include <cstring>

#include "export/messages.h"
#include "formats/cell_state.h"
#include "formats/cells.h"
#include "formats/database.h"
#include "formats/memo_cells.h"
#include "formats/workbook.h"
#include "system/process.h"
#include "table/memo.h"
#include "table/walk.h"

// Drops the output itself, unlike the other failures, which leave that to the caller. It returns
// only when messages are being kept; otherwise the process ends here.
bool stop_interrupted(Output& output, Progress& progress, const char* table_path, uint32_t done, uint32_t total)
{
    clear_progress(progress);
    drop_output(output);
    // A reader that went away is told nothing, as cat tells it nothing.
    if (stop_signal != broken_pipe)
        tell(output.messages, "%s: interrupted after %lu of %lu records", table_path, static_cast<unsigned long>(done),
             static_cast<unsigned long>(total));
    // One of tables converted at once leaves the end to the run, once every one has stopped.
    if (output.messages.kept != nullptr)
        return false;
    // Closed after drop_output has rolled the table back, since that rollback needs the database
    // open.
    if (output.database != nullptr)
        close_database(*output.database);
    std::fflush(stderr);
    end_by_signal(stop_signal);
}

namespace {

// Before the message of a table that fails: on standard output, where
// nothing can be taken back, its complete records go out first.
void settle_failed_table(Output& output, Progress& progress)
{
    clear_progress(progress);
    // Only plain standard output keeps its complete rows. A file or a database table is dropped
    // whole, and an open transaction will end in ROLLBACK.
    if (output.path.empty() && !output.database && !output.transaction_open)
        flush_complete_rows(*output.cells);
}

// A cell or row that could not be written after done records: the run
// ends by the signal, or the table fails after its message; false.
bool table_fails_at(CellFault fault, Output& output, Progress& progress, const char* table_path, uint32_t done,
                    uint32_t total)
{
    if (fault == CellFault::interrupted)
        return stop_interrupted(output, progress, table_path, done, total);
    settle_failed_table(output, progress);
    if (fault == CellFault::memo_damaged || fault == CellFault::memo_not_found)
        tell(output.messages, "%s: memo file missing or damaged at record %lu of %lu", output.memo_name.c_str(),
                static_cast<unsigned long>(done + 1), static_cast<unsigned long>(total));
    else if (fault == CellFault::key_broken)
        tell_broken_key(output, database_error(*output.database));
    else if (fault == CellFault::database_failed)
        tell(output.messages, "%s: %s", output.path.c_str(), database_error(*output.database));
    else
        tell(output.messages, "%s: %s", output.cells->failed_blob_path.c_str(), system_reason());
    return false;
}

// Notes the record's value of each UNIQUE index, and whether it came before.
void watch_unique(ExportPass& pass, const std::vector<ExportField>& fields, const uint8_t* bytes)
{
    for (UniqueWatch& watch : pass.unique) {
        if (watch.repeated)
            continue;
        std::string key;
        bool blank = false;
        for (uint16_t position : watch.fields) {
            const ExportField& field = fields[position];
            blank = blank || pass.tally.blank_now[position] != 0;
            std::string value(reinterpret_cast<const char*>(bytes + field.offset), field.width);
            if (field.type == ALPHA) {
                value.resize(std::strlen(value.c_str()));  // a text ends at its first NUL
                if (watch.case_insensitive)
                    for (char& c : value)
                        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            }
            key += value;
            key += '\0';
        }
        if (!blank && !watch.seen.insert(key).second) {
            watch.repeated = true;
            watch.repeated_bytes.clear();
            for (uint16_t position : watch.fields)
                watch.repeated_bytes.append(reinterpret_cast<const char*>(bytes + fields[position].offset),
                                            fields[position].width);
            watch.seen.clear();
        }
    }
}

}  // namespace

bool write_records(FILE* table, const TableHeader& header, const std::vector<ExportField>& fields,
                   const std::string& table_name, const char* table_path, Output& output, Progress& progress,
                   ExportPass& pass)
{
    Cells& cells = *output.cells;
    RecordWalk walk;
    begin_walk(walk, table, header, true, pass.plan != nullptr ? &pass.plan->blocks : nullptr);
    uint32_t& done = pass.records;
    size_t step = header.field_count > 0 ? header.record_size : 0;
    for (;;) {
        if (stop_signal != 0)
            return stop_interrupted(output, progress, table_path, done, header.record_count);
        const uint8_t* bytes = nullptr;
        WalkEnd end;
        uint32_t run = next_records(walk, bytes, end);
        if (run == 0) {
            if (end == WalkEnd::going)
                return true;
            settle_failed_table(output, progress);
            tell(output.messages, end == WalkEnd::chain_damaged ? "%s: damaged block chain after %lu of %lu records"
                                                  : "%s: the table ends after %lu of %lu records",
                    table_path, static_cast<unsigned long>(done), static_cast<unsigned long>(header.record_count));
            return false;
        }
        for (uint32_t i = 0; i < run; ++i, bytes += step) {
            if (stop_signal != 0)
                return stop_interrupted(output, progress, table_path, done, header.record_count);
            begin_row(cells);
            CellFault fault = put_record_cells(cells, fields, bytes, pass.records + 1, pass.tally);
            if (fault != CellFault::none)
                return table_fails_at(fault, output, progress, table_path, done, header.record_count);
            if (!pass.tally.blank_now.empty())
                note_row_blanks(cells, fields, pass.tally);
            end_row(cells);
            if (output.workbook != nullptr && !put_sheet_row(*output.workbook->book, cells, fields)) {
                settle_failed_table(output, progress);
                tell(output.messages, "%s: its sheet cannot be written", output.path.c_str());
                return false;
            }
            if (!pass.unique.empty())
                watch_unique(pass, fields, bytes);
            if (output.database) {
                fault = insert_gathered_row(*output.database, cells, fields, output.keys);
                if (fault == CellFault::none)
                    fault = write_large_blobs(cells, *output.database, fields, table_name);
                if (fault != CellFault::none)
                    return table_fails_at(fault, output, progress, table_path, done, header.record_count);
            }
            ++done;
            if (progress.shown && done % 1024 == 0)
                show_progress(progress, done);
        }
        take_records(walk, run);
    }
}

bool tell_salvage(const Messages& to, const char* table_path, const std::string& memo_name, const TableHeader& header,
                  const ExportPass& pass)
{
    bool lost = false;
    if (pass.plan != nullptr) {
        auto count = static_cast<unsigned long>(header.record_count);
        auto kept = static_cast<unsigned long>(pass.records);
        unsigned long before = pass.plan->records_before < kept ? pass.plan->records_before : kept;
        std::string damage = pass.plan->damage == ChainDamage::broken ? "damaged block chain" : "the table ends";
        if (kept < count)
            tell(to, "%s: %s after %lu of %lu records; salvaged %lu records (%lu before the damage, %lu from the end of "
                    "the chain), %lu lost",
                    table_path, damage.c_str(), before, count, kept, before, kept - before, count - kept);
        else
            tell(to, "%s: %s after %lu of %lu records; salvaged all %lu records (%lu before the damage, %lu from the "
                    "end of the chain)",
                    table_path, damage.c_str(), before, count, kept, before, kept - before);
        lost = kept < count;
    }
    unsigned long lost_values = pass.tally.lost_memo_values;
    if (lost_values != 0) {
        tell(to, "%s: memo file missing or damaged; %lu memo value%s lost, written as %s", memo_name.c_str(),
                lost_values, lost_values == 1 ? "" : "s",
                export_settings.format == Format::jsonl ? "null" : "NULL");
        lost = true;
    }
    return lost;
}
