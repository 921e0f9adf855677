// The command line of dbscribe-export: its options and tables.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "table/header.h"

struct CommandLine {
    std::vector<std::string> tables;
    std::string output;     // -o; "-" for standard output
    std::string directory;  // -d
    std::string database;   // --sqlite
    std::string connection;  // --postgresql: libpq's connection string
    std::string blob_directory;  // --blobs
    bool format_given = false;
    bool workbook = false;  // -f xlsx: an Excel workbook, its cells gathered as a database's
    bool dialect_given = false;
    bool replace = false;
    bool inserts = false;  // PostgreSQL's rows as INSERT statements, not COPY
    bool no_keys = false;  // no PRIMARY KEY from the tables' keys
    std::vector<std::string> also;  // tables of the same database that other runs convert
    bool no_constraints = false;  // nothing from the companion files: no indexes, defaults, checks, references
    bool schema_only = false;
    bool raw = false;
    bool quiet = false;
    bool bom = false;  // csv and tsv begin with the UTF-8 byte order mark
    bool delimiter_given = false;
    size_t companions_skipped = 0;  // companion files of tables among the arguments
    std::map<std::string, std::vector<std::string>> listed;  // the names of the directories named, by their path
    bool list = false;  // --list: the tables' facts, not their records
    bool salvage = false;  // a damaged table's records that can be placed, not none
    unsigned jobs = 1;     // -j: tables converted at once
    bool code_page_given = false;
    unsigned code_page = 0;  // --codepage: of the tables whose header names none
    bool code_page_forced = false;  // --force-codepage: of every table
};

// The code page of a table's texts: the one forced, else the header's,
// else the one given, else 437.
unsigned code_page_of(const CommandLine& line, const TableHeader& header);

// Reads the options and the tables into line, and the settings of the
// formats; returns -1, or the status to end with (after the help, the
// version or a usage error).
int read_command_line(int argc, char** argv, CommandLine& line);
