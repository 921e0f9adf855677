#include "export/output.h"

#include "export/messages.h"
#include "formats/cell_state.h"
#include "formats/cells.h"
#include "formats/codepage.h"
#include "formats/database.h"
#include "formats/memo_cells.h"
#include "formats/sql.h"
#include "system/paths.h"
#include "system/process.h"

namespace {

// Gives false in every case, so that finish_output can return it directly after a failed placing.
bool tell_blob_failure(const Output& output)
{
    tell(output.messages, "%s: %s", output.cells->failed_blob_path.c_str(), system_reason());
    return false;
}

}  // namespace

const char* output_name(const Output& output)
{
    return output.path.empty() ? "standard output" : output.path.c_str();
}

void drop_output(Output& output)
{
    // A sheet cannot be taken back out of its workbook: the workbook is not written.
    if (output.workbook != nullptr) {
        end_sheet(*output.workbook->book);
        output.workbook->failed = true;
        // A signal ends the run before the workbook would be dropped.
        if (stop_signal != 0)
            drop_output_file(output.workbook->file);
        return;
    }
    if (output.database)
        return roll_back_database_table(*output.database);
    if (output.connection != nullptr)
        return roll_back_postgresql_table(*output.connection);
    if (output.transaction_open) {
        // Whatever reads the statements must not commit part of the table.
        abandon_row(*output.cells);
        if (output.copy_open)
            put_verbatim(*output.cells, "\\.\n");
        output.copy_open = false;
        put_verbatim(*output.cells, "ROLLBACK;\n");
        flush_cells(*output.cells);
        output.transaction_open = false;
    }
    drop_blob_files(*output.cells);
    if (output.path.empty() || output.stream == nullptr)
        return;
    close_file(output.stream);
    output.stream = nullptr;
    drop_output_file(output.file);
}

bool open_output(Output& output)
{
    if (output.database || output.connection != nullptr || output.workbook != nullptr)
        return true;
    if (output.path.empty()) {
        output.stream = stdout;
        return true;
    }
    output.stream = create_output_file(output.path, output.file);
    if (output.stream == nullptr) {
        tell(output.messages, "%s: %s", output.path.c_str(), system_reason());
        return false;
    }
    return true;
}

// Shared by finish_output, where PostgreSQL's commit can meet the broken key, and by
// write_records' faults, where SQLite meets it at a row. The reason is the database's own error
// text.
void tell_broken_key(const Output& output, const char* reason)
{
    tell(output.messages, "%s: table %s breaks its key (%s): %s; --no-keys loads it without the key", output.path.c_str(),
            output.table.c_str(), key_columns(*output.fields, output.keys).c_str(), reason);
}

bool finish_output(Output& output)
{
    if (output.workbook != nullptr) {
        output.sheet = end_sheet(*output.workbook->book);
        return place_blob_files(*output.cells) || tell_blob_failure(output);
    }
    if (output.connection != nullptr) {
        Connection& connection = *output.connection;
        if (flush_cells(*output.cells) &&
            commit_postgresql_table(connection, output.table, *output.fields, output.keys, output.before_commit))
            return true;
        if (postgresql_key_broken(connection))
            tell_broken_key(output, postgresql_error(connection));
        else
            tell(output.messages, "%s: %s", output.path.c_str(), postgresql_error(connection));
        roll_back_postgresql_table(connection);
        return false;
    }
    if (output.database) {
        if (output.before_commit)
            output.before_commit();
        if (commit_database_table(*output.database))
            return true;
        tell(output.messages, "%s: %s", output.path.c_str(), database_error(*output.database));
        return false;
    }
    if (!flush_cells(*output.cells)) {
        if (stop_signal != broken_pipe)
            tell(output.messages, "%s: %s", output_name(output), system_reason());
        return false;
    }
    if (output.path.empty())
        return place_blob_files(*output.cells) || tell_blob_failure(output);
    FILE* stream = output.stream;
    output.stream = nullptr;
    if (!flush_and_close(stream)) {
        tell(output.messages, "%s: %s", output.path.c_str(), system_reason());
        drop_output_file(output.file);
        return false;
    }
    // The binary values before the output that names them.
    if (!place_blob_files(*output.cells)) {
        tell_blob_failure(output);
        drop_output_file(output.file);
        return false;
    }
    if (!place_output_file(output.file)) {
        tell(output.messages, "%s: %s", output.path.c_str(), system_reason());
        return false;
    }
    return true;
}


void tell_cell_notices(const Messages& to, const Cells& cells, const char* table_path, bool quiet, bool workbook)
{
    if (quiet)
        return;
    if (cells.text.unmapped != 0)
        tell(to, "%s: %lu bytes that the code page does not map were written as U+FFFD", table_path, cells.text.unmapped);
    if (cells.non_finite_numbers != 0)
        tell(to, workbook ? "%s: %lu numbers that are not a number were left as empty cells"
                 : export_settings.format == Format::jsonl
                    ? "%s: %lu numbers that are not a number or infinite were written as null"
                    : "%s: %lu numbers that are not a number were written as NULL",
                table_path, cells.non_finite_numbers);
    if (cells.left_out_nuls != 0)
        tell(to, "%s: %lu characters U+0000, which PostgreSQL's texts cannot hold, were left out", table_path,
                cells.left_out_nuls);
    if (cells.null_decimals != 0)
        tell(to, "%s: %lu BCD values with digits above 9 were written as NULL", table_path, cells.null_decimals);
    if (cells.unheld_values != 0)
        tell(to, "%s: %lu values that PostgreSQL's types cannot hold were written as NULL", table_path,
                cells.unheld_values);
}

bool begin_table_in_database(const Output& output, const std::string& name, const std::vector<ExportField>& fields,
                             bool replace, bool rows, const SqlSchema* schema)
{
    bool already_exists = false;
    Connection* connection = output.connection;
    if (connection != nullptr
            ? begin_postgresql_table(*connection, name, fields, replace, rows, already_exists, schema)
            : begin_database_table(*output.database, name, fields, replace, output.keys, already_exists, schema))
        return true;
    if (already_exists)
        tell(output.messages, "%s: table %s already exists; --replace drops it first", output.path.c_str(), name.c_str());
    else
        tell(output.messages, "%s: %s", output.path.c_str(), connection != nullptr ? postgresql_error(*connection) : database_error(*output.database));
    return false;
}
