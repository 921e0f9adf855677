#include "export/command.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "driver/files.h"
#include "driver/paths.h"
#include "driver/process.h"
#include "export/cells.h"
#include "export/codepage.h"
#include "export/database.h"
#include "export/sql.h"
#include "export/values.h"
#include "table/header.h"
#include "table/memo.h"
#include "table/walk.h"

namespace {

constexpr const char* program = "dbscribe-export";

struct CommandLine {
    std::vector<std::string> tables;
    std::string output;     // -o; "-" for standard output
    std::string directory;  // -d
    std::string database;   // --sqlite
    bool format_given = false;
    bool dialect_given = false;
    bool replace = false;
    bool schema_only = false;
    bool raw = false;
    bool quiet = false;
    bool code_page_given = false;
    unsigned code_page = 0;
};

const char usage_text[] =
    "Usage: dbscribe-export [OPTION]... TABLE...\n"
    "Export Paradox tables (.DB, with their .MB memo files) as csv, tsv, JSON Lines or SQL in UTF-8,\n"
    "or into an SQLite database.\n"
    "\n"
    "  -o FILE               write FILE (one table; - is standard output, the default)\n"
    "  -d DIR                write DIR/TABLE.EXT for each table\n"
    "  -f, --format FORMAT   csv (the default), tsv, jsonl or sql\n"
    "      --dialect NAME    the SQL of sqlite (the default) or postgresql\n"
    "      --sqlite FILE     write each table into the SQLite database FILE\n"
    "      --replace         drop a table of the same name first (sql, --sqlite)\n"
    "      --schema          only the CREATE TABLE statements, no rows (sql, --sqlite)\n"
    "      --no-header       no header row (csv, tsv)\n"
    "      --null TEXT       the text of a blank value (csv, tsv; default empty)\n"
    "      --codepage N      the tables' code page, where the header gives none or a wrong one\n"
    "      --raw             texts as their stored bytes, not converted to UTF-8\n"
    "      --blobs DIR       binary values into files of their own in DIR\n"
    "  -q, --quiet           no progress and no notices\n"
    "      --help            this text\n"
    "      --version         the version\n"
    "\n"
    "Exit status: 0 when every table was exported, 1 when any failed, 2 for a usage error.\n";

void message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Every message: the program's name, then the text, on standard error.
void message(const char* format, ...)
{
    std::fprintf(stderr, "%s: ", program);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

int usage_error(const std::string& what)
{
    message("%s", what.c_str());
    std::fprintf(stderr, "Try '%s --help' for more information.\n", program);
    return 2;
}

// The options that go together; returns -1, or the status to end with.
int check_command_line(CommandLine& line)
{
    if (line.tables.empty())
        return usage_error("no table named");
    bool database = !line.database.empty();
    bool sql = export_settings.format == Format::sql;
    if (database && (line.format_given || !line.output.empty() || !line.directory.empty()))
        return usage_error("--sqlite writes into the database: -f, -o and -d cannot be given with it");
    if (line.dialect_given && !sql)
        return usage_error("--dialect is for -f sql");
    if ((line.replace || line.schema_only) && !sql && !database)
        return usage_error(std::string(line.replace ? "--replace" : "--schema") + " is for -f sql and --sqlite");
    if (!blob_files.directory.empty() && (sql || database))
        return usage_error("--blobs is for csv, tsv and jsonl");
    if (!line.output.empty() && !line.directory.empty())
        return usage_error("-o and -d cannot be given together");
    if (!line.output.empty() && line.tables.size() > 1)
        return usage_error("-o takes one table; use -d for several");
    // The statements of several tables follow one another on standard output.
    if (line.directory.empty() && line.tables.size() > 1 && !database && !sql)
        return usage_error("several tables need -d DIR");
    if (database) {
        if (!database_supported()) {
            message("--sqlite: built without SQLite support");
            return 2;
        }
        export_settings.format = Format::database;
    }
    return -1;
}

// Reads the options and the tables; returns -1, or the status to end with.
int read_command_line(int argc, char** argv, CommandLine& line)
{
    export_settings = ExportSettings{};
    blob_files = BlobFiles{};
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (options_end || arg == "-" || arg.empty() || arg[0] != '-') {
            line.tables.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_end = true;
            continue;
        }
        std::string name = arg;
        std::string value;
        bool has_value = false;
        size_t equals = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            has_value = true;
        } else if (arg.size() > 2 && arg[1] != '-') {
            // -oFILE, -fjsonl
            name = arg.substr(0, 2);
            value = arg.substr(2);
            has_value = true;
        }
        auto take_value = [&](std::string& into) {
            if (!has_value) {
                if (i + 1 >= argc)
                    return false;
                value = argv[++i];
            }
            into = value;
            return true;
        };
        std::string text;
        if (name == "--help" && !has_value) {
            std::fputs(usage_text, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (name == "--version" && !has_value) {
            std::fputs("dbscribe-export 1.05\n"
                       "Copyright (c) 2026 dbscribe developers; MIT License: free to use, change and share, "
                       "without warranty.\n",
                       stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (name == "-o") {
            if (!take_value(line.output))
                return usage_error("option -o needs a file");
        } else if (name == "-d") {
            if (!take_value(line.directory))
                return usage_error("option -d needs a directory");
        } else if (name == "-f" || name == "--format") {
            if (!take_value(text))
                return usage_error("option " + name + " needs a format");
            if (text == "csv")
                export_settings.format = Format::csv;
            else if (text == "tsv")
                export_settings.format = Format::tsv;
            else if (text == "jsonl")
                export_settings.format = Format::jsonl;
            else if (text == "sql")
                export_settings.format = Format::sql;
            else
                return usage_error("unknown format '" + text + "' (csv, tsv, jsonl or sql)");
            line.format_given = true;
        } else if (name == "--dialect") {
            if (!take_value(text))
                return usage_error("option --dialect needs a dialect");
            if (text == "sqlite")
                export_settings.dialect = Dialect::sqlite;
            else if (text == "postgresql")
                export_settings.dialect = Dialect::postgresql;
            else
                return usage_error("unknown dialect '" + text + "' (sqlite or postgresql)");
            line.dialect_given = true;
        } else if (name == "--sqlite") {
            if (!take_value(line.database) || line.database.empty())
                return usage_error("option --sqlite needs a file");
        } else if (name == "--replace" && !has_value) {
            line.replace = true;
        } else if (name == "--schema" && !has_value) {
            line.schema_only = true;
        } else if (name == "--no-header" && !has_value) {
            export_settings.header_row = false;
        } else if (name == "--null") {
            if (!take_value(export_settings.null_text))
                return usage_error("option --null needs a text");
        } else if (name == "--codepage") {
            if (!take_value(text))
                return usage_error("option --codepage needs a number");
            char* end = nullptr;
            unsigned long number = std::strtoul(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || number == 0 || number > 65535)
                return usage_error("code page '" + text + "' is not a number from 1 to 65535");
            line.code_page = static_cast<unsigned>(number);
            line.code_page_given = true;
        } else if (name == "--raw" && !has_value) {
            line.raw = true;
        } else if (name == "--blobs") {
            if (!take_value(blob_files.directory))
                return usage_error("option --blobs needs a directory");
        } else if ((name == "-q" || name == "--quiet") && !has_value) {
            line.quiet = true;
        } else {
            return usage_error("unknown option " + arg);
        }
    }
    return check_command_line(line);
}

const char* extension_of(Format format)
{
    switch (format) {
    case Format::csv: return ".csv";
    case Format::tsv: return ".tsv";
    case Format::jsonl: return ".jsonl";
    case Format::sql: return ".sql";
    case Format::database: return "";
    }
    return "";
}

// The progress line on standard error, at most ten times a second.
struct Progress {
    bool shown;
    const char* table;
    uint32_t total;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point last;
    int drawn;  // characters of the line shown, 0 for none
};

void show_progress(Progress& progress, uint32_t done)
{
    auto now = std::chrono::steady_clock::now();
    if (now - progress.last < std::chrono::milliseconds(100))
        return;
    progress.last = now;
    double seconds = std::chrono::duration<double>(now - progress.start).count();
    unsigned percent = progress.total ? static_cast<unsigned>(uint64_t{done} * 100 / progress.total) : 100;
    int n = std::fprintf(stderr, "\r%s: %lu of %lu records, %u%%, %.0f records/s", progress.table,
                         static_cast<unsigned long>(done), static_cast<unsigned long>(progress.total), percent,
                         seconds > 0 ? done / seconds : 0.0);
    // A shorter line leaves nothing of the one before.
    if (n > 0 && n - 1 < progress.drawn)
        std::fprintf(stderr, "%*s", progress.drawn - (n - 1), "");
    std::fflush(stderr);
    progress.drawn = n > 0 && n - 1 > progress.drawn ? n - 1 : progress.drawn;
}

void clear_progress(Progress& progress)
{
    if (progress.drawn == 0)
        return;
    std::fprintf(stderr, "\r%*s\r", progress.drawn, "");
    std::fflush(stderr);
    progress.drawn = 0;
}

// The output of one table: a temporary file renamed over its name once
// the table is complete, or standard output, or a table of the database
// committed once it is complete.
struct Output {
    std::string path;  // empty: standard output; for a database, its file
    std::string temporary;
    FILE* stream;
    bool database;
    bool transaction_open;  // SQL on standard output: BEGIN is written, COMMIT not yet
};

const char* output_name(const Output& output)
{
    return output.path.empty() ? "standard output" : output.path.c_str();
}

void drop_output(Output& output)
{
    if (output.database)
        return roll_back_database_table();
    if (output.transaction_open) {
        // Whatever reads the statements must not commit part of the table.
        abandon_row();
        put_verbatim("ROLLBACK;\n");
        flush_cells();
        output.transaction_open = false;
    }
    if (output.path.empty() || output.stream == nullptr)
        return;
    std::fclose(output.stream);
    output.stream = nullptr;
    remove_file(output.temporary);
}

// A signal asked the program to stop: no part of the table stays, and the
// program ends by that signal.
[[noreturn]] void stop_interrupted(Output& output, Progress& progress, const char* table_path, uint32_t done,
                                   uint32_t total)
{
    clear_progress(progress);
    drop_output(output);
    close_database();
    message("%s: interrupted after %lu of %lu records", table_path, static_cast<unsigned long>(done),
            static_cast<unsigned long>(total));
    std::fflush(stderr);
    end_by_signal(stop_signal);
}

void write_header_row(const std::vector<ExportField>& fields)
{
    Format format = export_settings.format;
    if (format == Format::jsonl || format == Format::sql || format == Format::database || !export_settings.header_row)
        return;
    begin_row();
    for (const ExportField& field : fields) {
        begin_cell(field.prefix);
        put_utf8_text(field.name);
    }
    end_row();
}

// Writes every record; false after a message, the output still to be dropped.
bool write_records(FILE* table, const TableHeader& header, const std::vector<ExportField>& fields,
                   const char* table_path, Output& output, Progress& progress)
{
    RecordWalk walk;
    begin_walk(walk, table, header);
    uint32_t done = 0;
    size_t step = header.field_count > 0 ? header.record_size : 0;
    for (;;) {
        if (stop_signal != 0)
            stop_interrupted(output, progress, table_path, done, header.record_count);
        const uint8_t* bytes = nullptr;
        WalkEnd end;
        uint32_t run = next_records(walk, bytes, end);
        if (run == 0) {
            if (end == WalkEnd::going)
                return true;
            clear_progress(progress);
            message(end == WalkEnd::chain_damaged ? "%s: damaged block chain after %lu of %lu records"
                                                  : "%s: the table ends after %lu of %lu records",
                    table_path, static_cast<unsigned long>(done), static_cast<unsigned long>(header.record_count));
            return false;
        }
        for (uint32_t i = 0; i < run; ++i, bytes += step) {
            if (stop_signal != 0)
                stop_interrupted(output, progress, table_path, done, header.record_count);
            begin_row();
            for (const ExportField& field : fields) {
                begin_cell(field.prefix);
                CellFault fault = put_field_cell(field, bytes + field.offset, done + 1);
                if (fault == CellFault::interrupted)
                    stop_interrupted(output, progress, table_path, done, header.record_count);
                if (fault != CellFault::none) {
                    clear_progress(progress);
                    if (fault == CellFault::memo_damaged)
                        message("%s: memo file missing or damaged at record %lu of %lu", memo_path(table_path).c_str(),
                                static_cast<unsigned long>(done + 1), static_cast<unsigned long>(header.record_count));
                    else
                        message("%s: %s", failed_blob_path.c_str(), system_reason());
                    return false;
                }
            }
            end_row();
            if (output.database && !insert_gathered_row()) {
                clear_progress(progress);
                message("%s: %s", output.path.c_str(), database_error());
                return false;
            }
            ++done;
            if (progress.shown && done % 1024 == 0)
                show_progress(progress, done);
        }
        take_records(walk, run);
    }
}

// Where the table's text goes, checked against the table and its memo file.
bool refuse_inputs_as_output(const Output& output, const char* table_path, const FileId& table_id,
                             const FileId& memo_id)
{
    FileId output_id = output.path.empty() ? stream_file_id(stdout) : file_id(output.path.c_str());
    if (same_file(output_id, table_id)) {
        message("%s would overwrite the table %s", output_name(output), table_path);
        return true;
    }
    if (same_file(output_id, memo_id)) {
        message("%s would overwrite the memo file %s", output_name(output), memo_path(table_path).c_str());
        return true;
    }
    return false;
}

bool open_output(Output& output)
{
    if (output.database)
        return true;
    if (output.path.empty()) {
        output.stream = stdout;
        return true;
    }
    output.stream = create_temporary(output.path, output.temporary);
    if (output.stream == nullptr) {
        message("%s: %s", output.path.c_str(), system_reason());
        return false;
    }
    return true;
}

// Writes out what is gathered and puts the complete output in its place.
bool finish_output(Output& output)
{
    if (output.database) {
        if (commit_database_table())
            return true;
        message("%s: %s", output.path.c_str(), database_error());
        return false;
    }
    if (!flush_cells()) {
        message("%s: %s", output_name(output), system_reason());
        return false;
    }
    if (output.path.empty())
        return true;
    FILE* stream = output.stream;
    output.stream = nullptr;
    if (!flush_and_close(stream) || !replace_file(output.temporary, output.path)) {
        message("%s: %s", output.path.c_str(), system_reason());
        remove_file(output.temporary);
        return false;
    }
    return true;
}

void tell_notices(const char* table_path, bool quiet)
{
    if (quiet)
        return;
    if (unmapped_bytes != 0)
        message("%s: %lu bytes that the code page does not map were written as U+FFFD", table_path, unmapped_bytes);
    if (non_finite_numbers != 0)
        message(export_settings.format == Format::jsonl
                    ? "%s: %lu numbers that are not a number or infinite were written as null"
                    : "%s: %lu numbers that are not a number were written as NULL",
                table_path, non_finite_numbers);
    if (left_out_nuls != 0)
        message("%s: %lu characters U+0000, which PostgreSQL's texts cannot hold, were left out", table_path,
                left_out_nuls);
    if (null_decimals != 0)
        message("%s: %lu BCD values with digits above 9 were written as NULL", table_path, null_decimals);
}

// Begins the table's transaction in the database; false after its message.
bool begin_table_in_database(const CommandLine& line, const std::string& name, const std::vector<ExportField>& fields,
                             const Output& output)
{
    bool already_exists = false;
    if (begin_database_table(name, fields, line.replace, already_exists))
        return true;
    if (already_exists)
        message("%s: table %s already exists; --replace drops it first", output.path.c_str(), name.c_str());
    else
        message("%s: %s", output.path.c_str(), database_error());
    return false;
}

// The code page of the table's texts: the one given, else the header's, else 437.
unsigned code_page_of(const CommandLine& line, const TableHeader& header)
{
    if (line.code_page_given)
        return line.code_page;
    return header.later && header.code_page != 0 ? header.code_page : 437;
}

// Exports the table opened as table at table_path; false after its message.
bool export_opened(const CommandLine& line, const std::string& argument, FILE* table, const std::string& table_path,
                   Output& output)
{
    static uint8_t* buffer = static_cast<uint8_t*>(std::malloc(header_size + 1));
    const char* path = table_path.c_str();
    TableHeader header;
    HeaderFault fault = load_table_header(table, buffer, header);
    if (fault != HeaderFault::none) {
        message(fault == HeaderFault::encrypted ? "%s: the table is encrypted" : "%s: invalid table header", path);
        return false;
    }
    unsigned code_page = code_page_of(line, header);
    if (!begin_text_conversion(code_page, line.raw)) {
        message("%s: code page %u is not known here", path, code_page);
        return false;
    }
    std::vector<ExportField> fields;
    int unknown = 0;
    if (!plan_export_fields(header, fields, unknown)) {
        message("%s: field %d has a type this program does not know (%d)", path, unknown + 1,
                field_desc(header, unknown).type);
        return false;
    }
    std::string name = split_path(argument).base;
    Format format = export_settings.format;
    if (format == Format::sql || format == Format::database) {
        if (fields.empty()) {
            message("%s: the table has no fields, and an SQL table needs one", path);
            return false;
        }
        name_columns(fields);
    }
    if (output.database && !begin_table_in_database(line, name, fields, output))
        return false;
    if (!open_output(output))
        return false;
    non_finite_numbers = 0;
    blob_files.base = name;
    begin_cells(output.stream);
    write_header_row(fields);
    if (format == Format::sql) {
        put_verbatim(sql_before_rows(name, fields, export_settings.dialect, line.replace, line.schema_only, !line.raw));
        export_settings.row_start = insert_start(name);
        output.transaction_open = !line.schema_only;
    }
    // Records shown on the terminal itself leave no room for a progress line.
    bool shown = !line.quiet && errors_are_terminal() && !(output.path.empty() && console_is_terminal());
    Progress progress{shown, path, header.record_count, std::chrono::steady_clock::now(), {}, 0};
    bool written = line.schema_only || write_records(table, header, fields, path, output, progress);
    clear_progress(progress);
    if (written && format == Format::sql) {
        put_verbatim(sql_after_rows(line.schema_only));
        output.transaction_open = false;
    }
    if (!written || !finish_output(output)) {
        drop_output(output);
        return false;
    }
    tell_notices(path, line.quiet);
    return true;
}

// Exports one table; false after its message.
bool export_table(const CommandLine& line, const std::string& argument, const std::string& output_path)
{
    std::string table_path = with_extension(argument, ".DB");
    FILE* table = open_table(table_path);
    if (table == nullptr) {
        message("%s: %s", table_path.c_str(), errno == EINVAL ? "not a regular file" : system_reason());
        return false;
    }
    FileId memo_id = open_memo_file(table_path.c_str());
    bool database = !line.database.empty();
    Output output{database ? line.database : output_path, "", nullptr, database, false};
    bool exported = !refuse_inputs_as_output(output, table_path.c_str(), stream_file_id(table), memo_id) &&
                    export_opened(line, argument, table, table_path, output);
    close_memo_file();
    std::fclose(table);
    return exported;
}

}  // namespace

int run_export(int argc, char** argv)
{
    open_standard_descriptors();
    ignore_broken_pipes();
    catch_interruptions();
    console_in_binary();
    CommandLine line;
    int status = read_command_line(argc, argv, line);
    if (status >= 0)
        return status;
    for (const std::string& directory : {line.directory, blob_files.directory})
        if (!directory.empty() && !make_directory(directory)) {
            message("%s: %s", directory.c_str(), system_reason());
            return 1;
        }
    if (!line.database.empty() && !open_database(line.database)) {
        message("%s: %s", line.database.c_str(), database_error());
        return 1;
    }

    size_t failed = 0;
    std::set<std::string> outputs;
    std::vector<std::string> sources;
    for (const std::string& argument : line.tables) {
        std::string output;
        std::string base = split_path(argument).base;
        if (!line.directory.empty())
            output = line.directory + "/" + base + extension_of(export_settings.format);
        else if (line.output != "-")
            output = line.output;
        bool sql = !line.database.empty() || export_settings.format == Format::sql;
        if (sql && !outputs.insert(folded_name(base)).second) {
            message("%s: table %s is written from another table already", argument.c_str(), base.c_str());
            ++failed;
            continue;
        }
        if (!output.empty() && !outputs.insert(output).second) {
            message("%s: %s is written from another table already", argument.c_str(), output.c_str());
            ++failed;
            continue;
        }
        if (!export_table(line, argument, output))
            ++failed;
    }
    if (!close_database()) {
        message("%s: %s", line.database.c_str(), database_error());
        ++failed;
    }
    if (failed != 0 && line.tables.size() > 1)
        message("%lu of %lu tables failed", static_cast<unsigned long>(failed),
                static_cast<unsigned long>(line.tables.size()));
    return failed == 0 ? 0 : 1;
}
