#include "export/command.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "export/arguments.h"
#include "export/clashes.h"
#include "export/jobs.h"
#include "export/list.h"
#include "export/messages.h"
#include "export/options.h"
#include "export/plan.h"
#include "export/schema.h"
#include "export/output.h"
#include "export/progress.h"
#include "export/table_records.h"
#include "export/table_schema.h"
#include "formats/cell_state.h"
#include "formats/cells.h"
#include "formats/codepage.h"
#include "formats/database.h"
#include "formats/memo_cells.h"
#include "formats/postgresql.h"
#include "formats/sql.h"
#include "formats/values.h"
#include "system/files.h"
#include "system/paths.h"
#include "system/process.h"
#include "table/header.h"
#include "table/chain.h"
#include "table/code_pages.h"
#include "table/memo.h"

namespace {

// A signal that came while nothing could stop: the run ends by it where it
// can, what is complete kept.
[[noreturn]] void stop_between_tables(Database* sqlite, const char* what, RunWorkbook* workbook = nullptr)
{
    if (sqlite != nullptr)
        close_database(*sqlite);
    // The workbook is written only once whole: nothing of it stays.
    if (workbook != nullptr)
        drop_output_file(workbook->file);
    if (stop_signal != broken_pipe)
        message("%s", what);
    std::fflush(stderr);
    end_by_signal(stop_signal);
}

void write_header_row(Cells& cells, const std::vector<ExportField>& fields)
{
    Format format = export_settings.format;
    if ((format != Format::csv && format != Format::tsv) || !export_settings.header_row)
        return;
    begin_row(cells);
    for (const ExportField& field : fields) {
        begin_cell(cells, field.prefix);
        put_utf8_text(cells, field.name);
    }
    end_row(cells);
}

// The form of the cells: PostgreSQL's SQL has its rows in COPY's text
// unless --inserts asks for statements.
Format cells_form(const CommandLine& line)
{
    bool copy = export_settings.format == Format::sql && export_settings.dialect == Dialect::postgresql && !line.inserts;
    return copy ? Format::copy : export_settings.format;
}

// Where a table of the run is, for the references of the others.
struct RunPlace {
    const std::vector<RunTable>* tables;
    size_t self;
    const std::vector<std::string>* names;  // of its directory
    TableSchema* schema;
    const DirectoryCompanions* companions;  // the names of the run's directories, grouped by table
    RunWorkbook* workbook;                  // -f xlsx with -o: the one workbook of every table
};

// Exports the table opened as table at table_path; failed after its message.
TableEnd export_opened(const CommandLine& line, const std::string& argument, FILE* table, MemoReader& memo,
                       const std::string& table_path, Output& output, const RunPlace& place)
{
    // The header's bytes, which it keeps, for as long as the table is read.
    HeaderBytes buffer;
    Cells& cells = *output.cells;
    const char* path = table_path.c_str();
    TableHeader header;
    HeaderFault fault = load_table_header(table, buffer.bytes, header);
    if (fault != HeaderFault::none) {
        tell(output.messages, "%s: invalid table header", path);
        return TableEnd::failed;
    }
    use_memo_key(memo, header.key);
    unsigned code_page = code_page_of(line, header);
    if (!begin_text_conversion(cells.text, code_page, line.raw)) {
        tell(output.messages, "%s: code page %u is not known here", path, code_page);
        return TableEnd::failed;
    }
    Format form = cells_form(line);
    // COPY reads the stored bytes in their own encoding, where a byte 0x5C
    // that ends a two-byte character is no backslash: its escape would
    // escape what follows, and rows would merge.
    const CodePageMap* map = find_code_page(code_page);
    if (line.raw && form == Format::copy && map != nullptr && map->pairs != nullptr) {
        tell(output.messages,
             "%s: --raw cannot put the texts of code page %u, of two-byte characters, into PostgreSQL's COPY; "
             "leave --raw out%s",
             path, code_page, line.connection.empty() ? ", or give --inserts" : "");
        return TableEnd::failed;
    }
    std::vector<ExportField> fields;
    int unknown = 0;
    if (!plan_export_fields(header, form, memo, cells.text, fields, unknown)) {
        tell(output.messages, "%s: field %d has a type this program does not know (%d)", path, unknown + 1,
                field_desc(header, unknown).type);
        return TableEnd::failed;
    }
    std::string base = split_path(argument).base;
    Format format = export_settings.format;
    Dialect dialect = names_dialect();
    std::string name = sql_table_name(base, dialect);
    bool sql = (format == Format::sql || format == Format::database || format == Format::copy) && !line.workbook;
    if (sql) {
        if (fields.empty()) {
            tell(output.messages, "%s: the table has no fields, and an SQL table needs one", path);
            return TableEnd::failed;
        }
        name_columns(fields, dialect);
        output.table = name;
        output.fields = &fields;
        output.keys = line.no_keys ? 0 : primary_key_fields(header);
        if (!line.no_constraints)
            plan_table_schema(line, output.messages, table_path, *place.names,
                              companion_names(table_path, *place.names, *place.companions), header, fields, cells.text,
                              *place.tables, place.self, *place.schema);
    }
    TableSchema& schema = *place.schema;
    const SqlSchema* sql_schema = schema.used ? &schema.sql : nullptr;
    bool in_database = output.database || output.connection != nullptr;
    if (in_database && !begin_table_in_database(output, name, fields, line.replace, !line.schema_only, sql_schema))
        return TableEnd::failed;
    if (output.workbook != nullptr &&
        !begin_sheet(*output.workbook->book, valid_utf8(base), fields, export_settings.rows_a_sheet)) {
        tell(output.messages, "%s: its sheet cannot be made", output.path.c_str());
        return TableEnd::failed;
    }
    if (!open_output(output))
        return TableEnd::failed;
    cells.blobs.base = base;
    begin_cells(cells, form, output.stream, output.connection != nullptr ? write_copy_rows : nullptr, output.connection);
    if (line.bom)
        put_verbatim(cells, "\xEF\xBB\xBF");
    write_header_row(cells, fields);
    ExportPass pass{nullptr, 0, {line.salvage, 0, std::vector<unsigned long>(fields.size()), {}}, {}};
    if (sql_schema != nullptr && format == Format::sql && !line.schema_only)
        watch_unique_indexes(schema, fields, pass);
    for (const ExportField& field : fields)
        if (field.blanks_counted)
            pass.tally.blank_now.resize(fields.size());
    SqlText text{export_settings.dialect, output.keys, line.replace, line.schema_only, !line.raw, form == Format::copy,
                 sql_schema, &pass.tally.blanks};
    if (format == Format::sql) {
        put_verbatim(cells, sql_before_rows(name, fields, text));
        cells.row_start = insert_start(name);
        output.transaction_open = !line.schema_only;
        output.copy_open = text.copy && !line.schema_only;
    }
    // Records shown on the terminal itself leave no room for a progress line.
    bool shown = !line.quiet && errors_are_terminal() && !(output.path.empty() && console_is_terminal()) &&
                 output.messages.kept == nullptr;
    Progress progress{shown, path, header.record_count, std::chrono::steady_clock::now(), {}, 0};
    // A damaged table is read through the blocks that can be placed in its chain.
    ChainPlan plan{ChainDamage::none, 0, 0, 0, {}};
    if (line.salvage && !line.schema_only)
        plan = plan_chain(table, header);
    pass.plan = plan.damage != ChainDamage::none ? &plan : nullptr;
    bool written = line.schema_only || write_records(table, header, fields, name, path, output, progress, pass);
    clear_progress(progress);
    uint32_t records = pass.records;
    if (written && stop_signal != 0 && !stop_interrupted(output, progress, path, records, header.record_count))
        return TableEnd::failed;
    if (written && format == Format::sql) {
        settle_unique_indexes(schema, pass, fields, cells.text, output.messages, path, line.quiet);
        put_verbatim(cells, sql_after_rows(name, fields, text));
        output.transaction_open = false;
        output.copy_open = false;
    }
    if (written && in_database && sql_schema != nullptr)
        output.before_commit = [&] { make_database_schema(output, schema, pass.tally.blanks, path, line.quiet); };
    if (!written || !finish_output(output)) {
        drop_output(output);
        return TableEnd::failed;
    }
    bool lossy = tell_salvage(output.messages, path, output.memo_name, header, pass);
    tell_cell_notices(output.messages, cells, path, line.quiet, output.workbook != nullptr);
    if (output.workbook != nullptr)
        tell_sheet_notices(output.messages, path, output.sheet, line.quiet);
    if (sql_schema != nullptr && !line.quiet)
        tell_checks_left_out(output.messages, schema, fields, pass.tally.blanks, path,
                             line.database.empty() ? export_settings.dialect : Dialect::sqlite);
    // A signal during the commit, which goes on to its end.
    if (stop_signal != 0 && output.messages.kept != nullptr)
        tell(output.messages, "%s: interrupted after %lu of %lu records, all of them kept", path,
             static_cast<unsigned long>(records), static_cast<unsigned long>(header.record_count));
    else if (stop_signal != 0)
        // A workbook is not yet written: none of it is kept.
        stop_between_tables(output.database,
                            (std::string(path) + ": interrupted after " + std::to_string(records) + " of " +
                             std::to_string(header.record_count) + " records" +
                             (output.workbook != nullptr ? "" : ", all of them kept"))
                                .c_str(),
                            output.workbook);
    return lossy ? TableEnd::salvaged_with_losses : TableEnd::exported;
}

// Exports one table into output_path, or for a database into the one
// output_path names.
TableEnd export_table(const CommandLine& line, const std::string& argument, const std::string& output_path,
                      const std::vector<std::string>& names, Database* sqlite, Connection* connection,
                      const Messages& messages, RunPlace place)
{
    std::string table_path;
    FILE* table = open_named_table(argument, names, table_path, messages);
    if (table == nullptr)
        return TableEnd::failed;
    // Read in large runs: a read costs most where a call leaves the program
    // (WebAssembly's stdio makes two trips out for each).
    std::vector<char> read_buffer(1 << 18);
    use_buffer(table, read_buffer.data(), read_buffer.size());
    MemoReader memo;
    open_memo_file(memo, table_path.c_str(), &names);
    Cells cells;
    cells.blobs.directory = line.blob_directory;
    // PostgreSQL's messages name the table they are about.
    std::string label = connection != nullptr ? table_path + ": PostgreSQL " + output_path : output_path;
    // A workbook of the table's own (-d), made once its table is open.
    RunWorkbook own;
    RunWorkbook* workbook = place.workbook;
    if (line.workbook && workbook == nullptr) {
        workbook = open_run_workbook(output_path, own, messages) ? &own : nullptr;
        if (workbook == nullptr) {
            close_file(table);
            return TableEnd::failed;
        }
    }
    Output output{label, {}, nullptr, sqlite, false, connection, false, "", nullptr, 0, &cells,
                  messages, listed_memo_path(table_path, names), {}, workbook, {}};
    // No output is an input of the run: outputs_stand_apart saw to that before any table.
    place.names = &names;
    TableEnd end = export_opened(line, argument, table, memo, table_path, output, place);
    if (workbook == &own && (end == TableEnd::failed || !close_run_workbook(own, messages)))
        end = TableEnd::failed;
    close_memo_file(memo);
    close_file(table);
    return end;
}

// Exports one table of the command line; where no connection is given for
// PostgreSQL, through one of its own.
TableEnd export_job(const CommandLine& line, const TableJob& job, const std::string& database, Database* sqlite,
                    Connection* connection, const Messages& to, RunPlace place)
{
    if (!job.refusal.empty()) {
        tell(to, "%s", job.refusal.c_str());
        return TableEnd::failed;
    }
    if (stop_signal != 0)
        return TableEnd::failed;
    Connection* own = nullptr;
    if (connection == nullptr && !line.connection.empty()) {
        std::string error;
        own = open_postgresql(line.connection, !line.raw, error);
        if (own == nullptr) {
            tell(to, "%s: PostgreSQL %s: %s", job.argument.c_str(), database.c_str(), error.c_str());
            return TableEnd::failed;
        }
        connection = own;
    }
    TableEnd end = export_table(line, job.argument, job.output, *job.names, sqlite, connection, to, place);
    close_postgresql(own);
    return end;
}

}  // namespace

int run_export(int argc, char** argv)
{
    open_standard_descriptors(true);
    ignore_broken_pipes();
    catch_interruptions();
    console_in_binary();
    CommandLine line;
    int status = read_command_line(argc, argv, line);
    if (status >= 0)
        return status;
    if (line.list)
        return list_tables(line, std::move(line.listed));
    for (const std::string& directory : {line.directory, line.blob_directory})
        if (!directory.empty() && !make_directory(directory)) {
            message("%s: %s", directory.c_str(), system_reason());
            return 1;
        }
    Database sqlite_database;
    Database* sqlite = line.database.empty() ? nullptr : &sqlite_database;
    if (sqlite != nullptr && !open_database(*sqlite, line.database)) {
        message("%s: %s", line.database.c_str(), database_error(*sqlite));
        return 1;
    }
    // The database every table goes into, as messages name it.
    std::string database = line.connection.empty() ? line.database : connection_label(line.connection);
    Connection* connection = nullptr;
    if (!line.connection.empty()) {
        std::string error;
        connection = open_postgresql(line.connection, !line.raw, error);
        if (connection == nullptr) {
            message("%s: %s", database.c_str(), error.c_str());
            return 1;
        }
    }

    tell_skipped_companions(line.companions_skipped, line.quiet);
    DirectoryNames directories = std::move(line.listed);
    std::vector<TableJob> jobs = plan_jobs(line, database, directories);
    if (!outputs_stand_apart(jobs, line.connection.empty()))
        return 1;
    size_t failed = 0;
    size_t lossy = 0;
    std::vector<RunTable> run = run_tables(line, jobs, names_dialect(), directories);
    std::vector<TableSchema> schemas(jobs.size());
    std::vector<bool> exported(jobs.size());
    // Grouped before any table, for tables converted at once to read alike.
    DirectoryCompanions companions;
    for (const TableJob& job : jobs)
        group_companions(*job.names, companions);
    RunWorkbook book;
    if (line.workbook && line.directory.empty() && !open_run_workbook(line.output, book, Messages{}))
        return 1;
    RunWorkbook* one_book = book.book != nullptr ? &book : nullptr;
    auto place = [&](size_t i) { return RunPlace{&run, i, nullptr, &schemas[i], &companions, one_book}; };
    // Tables into files of their own or PostgreSQL may go at once; the
    // others, one after another into one stream or SQLite's one writer.
    bool at_once = line.jobs > 1 && converts_at_once() && jobs.size() > 1 && line.database.empty() &&
                   (!line.directory.empty() || connection != nullptr);
    if (at_once) {
        std::vector<TableEnd> ends = run_at_once(jobs.size(), line.jobs, [&](size_t i, const Messages& to) {
            return export_job(line, jobs[i], database, nullptr, nullptr, to, place(i));
        });
        for (size_t i = 0; i < ends.size(); ++i) {
            failed += ends[i] == TableEnd::failed;
            lossy += ends[i] == TableEnd::salvaged_with_losses;
            exported[i] = ends[i] != TableEnd::failed;
        }
    } else {
        for (size_t i = 0; i < jobs.size(); ++i) {
            if (stop_signal != 0)
                stop_between_tables(sqlite, ("interrupted before " + jobs[i].argument).c_str(), one_book);
            TableEnd end = export_job(line, jobs[i], database, sqlite, connection, Messages{}, place(i));
            failed += end == TableEnd::failed;
            lossy += end == TableEnd::salvaged_with_losses;
            exported[i] = end != TableEnd::failed;
        }
    }
    if (stop_signal != 0)
        stop_between_tables(sqlite, "interrupted after the last table", one_book);
    if (!add_references(line, schemas, exported, connection))
        ++failed;
    if (one_book != nullptr && !close_run_workbook(book, Messages{}) && failed == 0)
        ++failed;
    if (sqlite != nullptr && !close_database(*sqlite)) {
        message("%s: %s", line.database.c_str(), database_error(*sqlite));
        ++failed;
    }
    close_postgresql(connection);
    tell_failed_tables(failed, lossy, line.tables.size());
    return failed == 0 && lossy == 0 ? 0 : 1;
}
