// The parts of the SQLite extension (paradox.so), for library/ alone.
#pragma once

#include <sqlite3ext.h>

#include <string>
#include <vector>

#include "library/dbscribe.h"

struct TableOptions {
    std::string path;
    std::string memo;
    unsigned code_page = 0;
    bool salvage = false;
};

// The options given as CREATE VIRTUAL TABLE's arguments: argv[3] the
// table's path, then key=value (memo, codepage, salvage).
bool read_options(int argc, const char* const* argv, TableOptions& options, std::string& error);

// The options of a table-valued call, "codepage=850, memo='T.MB'", as
// those arguments: split at the commas outside quotes.
bool read_option_text(const std::string& path, const std::string& text, TableOptions& options, std::string& error);

// Opens the table as the options say; a libdbscribe result code.
int open_handle(const TableOptions& options, dbscribe_table** table);

// The module of paradox_tables('dir'): a folder's tables, a row each.
sqlite3_module tables_module();

// The JSON strings of the table's field names, made unique with _2, _3, ...
std::vector<std::string> json_keys(dbscribe_table* table);

// The record at hand as a JSON object, as dbscribe-export -f jsonl writes it.
std::string record_json(dbscribe_table* table, const std::vector<std::string>& keys);
