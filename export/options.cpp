#include "export/options.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "export/arguments.h"
#include "export/messages.h"
#include "formats/cells.h"
#include "formats/database.h"
#include "formats/postgresql.h"
#include "formats/workbook.h"
#include "formats/values.h"

namespace {

const char usage_text[] =
    "Usage: dbscribe-export [OPTION]... TABLE...\n"
    "Export Paradox tables (.DB, with their .MB memo files) as csv, tsv, JSON Lines or SQL in UTF-8,\n"
    "or into an SQLite database or PostgreSQL.\n"
    "\n"
    "  -o FILE               write FILE (one table; - is standard output, the default)\n"
    "  -d DIR                write DIR/TABLE.EXT for each table\n"
    "  -f, --format FORMAT   csv (the default), tsv, jsonl, sql or xlsx (an Excel workbook)\n"
    "      --dialect NAME    the SQL of sqlite (the default) or postgresql\n"
    "      --sqlite FILE     write each table into the SQLite database FILE\n"
    "      --postgresql CONNINFO  write each table into PostgreSQL (a libpq connection string or URI)\n"
    "      --replace         drop a table of the same name first (sql, --sqlite, --postgresql)\n"
    "      --schema          only the CREATE TABLE statements, no rows (sql, --sqlite, --postgresql)\n"
    "      --inserts         PostgreSQL's rows as INSERT statements, not COPY (sql)\n"
    "      --no-keys         no PRIMARY KEY from the tables' key fields (sql, --sqlite, --postgresql)\n"
    "      --no-constraints  no indexes, defaults, checks or references from the companion files\n"
    "      --also TABLE      a table converted by another run into the same SQLite database: references to it\n"
    "                        are kept (SQLite's sql, --sqlite)\n"
    "      --no-header       no header row (csv, tsv)\n"
    "      --null TEXT       the text of a blank value (csv, tsv; default empty)\n"
    "      --delimiter C     the character between csv's fields (default ,; ; for European spreadsheets)\n"
    "      --bom             begin csv and tsv with the UTF-8 byte order mark, for spreadsheets\n"
    "      --codepage N      the code page of the tables whose header names none (Paradox 3.x)\n"
    "      --force-codepage N  the code page of every table, for a header that names a wrong one\n"
    "      --raw             texts as their stored bytes, not converted to UTF-8\n"
    "      --exact-money     DOLLAR amounts with every digit of their double, not rounded to 15\n"
    "      --blobs DIR       binary values into files of their own in DIR (in xlsx, linked from their cells)\n"
    "      --salvage         a damaged table gives every record still in its chain, not nothing\n"
    "  -j, --jobs N          convert up to N tables at once, each into its own file (-d) or PostgreSQL\n"
    "      --list            a line about each table (-f jsonl: an object with its fields), no records\n"
    "  -q, --quiet           no progress and no notices\n"
    "  -h, --help            this text\n"
    "      --version         the version\n"
    "\n"
    "Exit status: 0 when every table was exported, 1 when any failed or lost records, 2 for a usage error.\n";

// Gives back the status 2, so that a caller can report the error and return in one statement.
int usage_error(const std::string& what)
{
    message("%s", what.c_str());
    std::fputs("Try 'dbscribe-export --help' for more information.\n", stderr);
    return 2;
}

// The code page the text names with its digits alone (strtoul would take a
// sign, or blanks before them), or 0 where it names none from 1 to 65535.
unsigned long code_page_number(const std::string& text)
{
    // Stays 0 for an empty text, which is thereby refused like any other that names no number.
    unsigned long number = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        number = number * 10 + static_cast<unsigned long>(c - '0');
        // Tested after each digit, so the number cannot pass 655359 before it is refused, and a
        // long row of digits cannot overflow. Leading zeros do no harm: 0850 gives 850.
        if (number > 65535)
            return 0;
    }
    return number;
}

// A blank's text must read back as one blank cell: in csv unquoted, in
// tsv without an escape.
bool null_text_fits()
{
    Format form = export_settings.format;
    if (form != Format::csv && form != Format::tsv)
        return true;
    std::string specials = form == Format::tsv ? "\t\r\n\\" : std::string("\"\r\n") + export_settings.delimiter;
    return export_settings.null_text.find_first_of(specials) == std::string::npos;
}

}  // namespace

// The forced page comes first, then the header's, then the one given with --codepage. For a later
// header that names 850, --codepage 1252 still gives 850, while --force-codepage 1252 gives 1252.
unsigned code_page_of(const CommandLine& line, const TableHeader& header)
{
    if (line.code_page_forced)
        return line.code_page;
    if (header.later && header.code_page != 0)
        return header.code_page;
    // Without any page named, the text is taken as 437, the code page of the original IBM PC.
    return line.code_page_given ? line.code_page : 437;
}

namespace {

// The options that go together; returns -1, or the status to end with.
int check_command_line(CommandLine& line)
{
    if (line.tables.empty())
        return usage_error("no table named");
    line.tables = table_arguments(line.tables, line.companions_skipped, line.listed);
    bool database = !line.database.empty();
    bool postgresql = !line.connection.empty();
    if (line.list) {
        if (line.format_given && export_settings.format != Format::jsonl)
            return usage_error("--list prints text, or JSON Lines with -f jsonl");
        if (!line.output.empty() || !line.directory.empty() || database || postgresql || !line.blob_directory.empty())
            return usage_error(
                "--list prints on standard output: -o, -d, --sqlite, --postgresql and --blobs cannot be given with it");
        return -1;
    }
    bool sql = export_settings.format == Format::sql;
    if (database && (line.format_given || !line.output.empty() || !line.directory.empty()))
        return usage_error("--sqlite writes into the database: -f, -o and -d cannot be given with it");
    if (postgresql && (line.format_given || !line.output.empty() || !line.directory.empty() || database))
        return usage_error("--postgresql writes into the database: -f, -o, -d and --sqlite cannot be given with it");
    if (line.dialect_given && !sql)
        return usage_error("--dialect is for -f sql");
    if (line.inserts && !(sql && export_settings.dialect == Dialect::postgresql))
        return usage_error("--inserts is for -f sql --dialect postgresql");
    if (line.no_keys && !sql && !database && !postgresql)
        return usage_error("--no-keys is for -f sql, --sqlite and --postgresql");
    if (line.no_constraints && !sql && !database && !postgresql)
        return usage_error("--no-constraints is for -f sql, --sqlite and --postgresql");
    if (!line.also.empty() && !database && !(sql && export_settings.dialect == Dialect::sqlite))
        return usage_error("--also is for -f sql --dialect sqlite and --sqlite");
    if (line.delimiter_given && (export_settings.format != Format::csv || database || postgresql))
        return usage_error("--delimiter is for csv");
    if (!null_text_fits())
        return usage_error("the --null text cannot hold " +
                           std::string(export_settings.format == Format::tsv ? "a tab, CR, LF or backslash"
                                                                            : "the delimiter, a quotation mark, CR or LF"));
    if (line.bom && ((export_settings.format != Format::csv && export_settings.format != Format::tsv) || database || postgresql))
        return usage_error("--bom is for csv and tsv");
    if ((line.replace || line.schema_only) && !sql && !database && !postgresql)
        return usage_error(std::string(line.replace ? "--replace" : "--schema") + " is for -f sql, --sqlite and --postgresql");
    if (!line.blob_directory.empty() && (sql || database || postgresql))
        return usage_error("--blobs is for csv, tsv, jsonl and xlsx");
    if (!line.output.empty() && !line.directory.empty())
        return usage_error("-o and -d cannot be given together");
    if (line.workbook && (line.output.empty() || line.output == "-") && line.directory.empty())
        return usage_error("-f xlsx writes a file: give -o FILE.xlsx or -d DIR");
    // Several tables into one workbook are its sheets.
    if (!line.output.empty() && line.tables.size() > 1 && !line.workbook)
        return usage_error("-o takes one table; use -d for several");
    // The statements of several tables follow one another on standard output.
    if (line.directory.empty() && line.tables.size() > 1 && !database && !postgresql && !sql && !line.workbook)
        return usage_error("several tables need -d DIR");
    if (line.workbook) {
        if (!workbook_supported()) {
            message("-f xlsx: built without xlsx support");
            return 2;
        }
        export_settings.format = Format::database;
        // For the tests alone: a sheet of fewer rows, to go on in the next without a million records.
        if (const char* rows = std::getenv("DBSCRIBE_TEST_SHEET_ROWS"))
            export_settings.rows_a_sheet = static_cast<uint32_t>(std::max(1L, std::atol(rows)));
    }
    if (database) {
        if (!database_supported()) {
            message("--sqlite: built without SQLite support");
            return 2;
        }
        export_settings.format = Format::database;
    }
    if (postgresql) {
        std::string why;
        if (!postgresql_supported()) {
            message("--postgresql: built without PostgreSQL support");
            return 2;
        }
        if (!postgresql_loads(why)) {
            message("--postgresql: libpq cannot be loaded (%s); install libpq5", why.c_str());
            return 2;
        }
        export_settings.format = Format::copy;
        export_settings.dialect = Dialect::postgresql;
    }
    return -1;
}

}  // namespace

int read_command_line(int argc, char** argv, CommandLine& line)
{
    export_settings = ExportSettings{};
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
        if ((name == "--help" || name == "-h") && !has_value) {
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
            else if (text == "xlsx")
                line.workbook = true;
            else
                return usage_error("unknown format '" + text + "' (csv, tsv, jsonl, sql or xlsx)");
            if (text != "xlsx")
                line.workbook = false;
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
        } else if (name == "--postgresql") {
            if (!take_value(line.connection) || line.connection.empty())
                return usage_error("option --postgresql needs a connection string");
        } else if (name == "--inserts" && !has_value) {
            line.inserts = true;
        } else if (name == "--no-keys" && !has_value) {
            line.no_keys = true;
        } else if (name == "--no-constraints" && !has_value) {
            line.no_constraints = true;
        } else if (name == "--replace" && !has_value) {
            line.replace = true;
        } else if (name == "--schema" && !has_value) {
            line.schema_only = true;
        } else if (name == "--no-header" && !has_value) {
            export_settings.header_row = false;
        } else if (name == "--null") {
            if (!take_value(export_settings.null_text))
                return usage_error("option --null needs a text");
        } else if (name == "--codepage" || name == "--force-codepage") {
            if (!take_value(text))
                return usage_error("option " + name + " needs a number");
            unsigned long number = code_page_number(text);
            if (number == 0)
                return usage_error("code page '" + text + "' is not a number from 1 to 65535");
            bool forced = name == "--force-codepage";
            if ((forced ? line.code_page_given : line.code_page_forced))
                return usage_error("--codepage and --force-codepage cannot be given together");
            line.code_page = static_cast<unsigned>(number);
            (forced ? line.code_page_forced : line.code_page_given) = true;
        } else if (name == "--delimiter") {
            if (!take_value(text))
                return usage_error("option --delimiter needs a character");
            unsigned char c = text.size() == 1 ? static_cast<unsigned char>(text[0]) : 0;
            if (c == 0 || c >= 0x80 || c == '"' || c == '\r' || c == '\n')
                return usage_error("delimiter '" + text + "' is not one ASCII character other than \", CR and LF");
            // Numbers, dates, times, booleans and hexadecimal go unquoted.
            if (std::isalnum(c) || std::strchr(".-+: ", c) != nullptr)
                return usage_error("delimiter '" + text + "' can be part of a number, date or time, which csv does not quote");
            export_settings.delimiter = static_cast<char>(c);
            line.delimiter_given = true;
        } else if (name == "--list" && !has_value) {
            line.list = true;
        } else if (name == "--salvage" && !has_value) {
            line.salvage = true;
        } else if (name == "-j" || name == "--jobs") {
            if (!take_value(text))
                return usage_error("option " + name + " needs a number");
            unsigned long number = code_page_number(text);
            if (number == 0 || number > 1024)
                return usage_error("jobs '" + text + "' is not a number from 1 to 1024");
            line.jobs = static_cast<unsigned>(number);
        } else if (name == "--bom" && !has_value) {
            line.bom = true;
        } else if (name == "--raw" && !has_value) {
            line.raw = true;
        } else if (name == "--exact-money" && !has_value) {
            export_settings.exact_money = true;
        } else if (name == "--also") {
            line.also.emplace_back();
            if (!take_value(line.also.back()) || line.also.back().empty())
                return usage_error("option --also needs a table");
        } else if (name == "--blobs") {
            if (!take_value(line.blob_directory))
                return usage_error("option --blobs needs a directory");
        } else if ((name == "-q" || name == "--quiet") && !has_value) {
            line.quiet = true;
        } else {
            return usage_error("unknown option " + arg);
        }
    }
    return check_command_line(line);
}
