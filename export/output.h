// The output of one table: a temporary file put in place once the table
// is complete, or standard output, or a table of the database committed
// once it is complete.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "export/messages.h"
#include "export/workbook_output.h"
#include "formats/database.h"
#include "formats/postgresql.h"
#include "formats/values.h"
#include "system/files.h"

struct SqlSchema;

struct Output {
    std::string path;  // empty: standard output; for a database, its file; for PostgreSQL, the connection's label
    OutputFile file;
    FILE* stream;
    Database* database;  // SQLite, where the table goes
    bool transaction_open;  // SQL on standard output: BEGIN is written, COMMIT not yet
    Connection* connection;  // PostgreSQL, where the table goes
    bool copy_open;          // SQL: COPY's rows are being written
    // The table in a database: its name, columns and number of key fields.
    std::string table;
    const std::vector<ExportField>* fields;
    unsigned keys;
    Cells* cells;  // the output's cells
    Messages messages;  // where its table's messages go
    std::string memo_name;  // the table's memo file, as messages name it
    // In a database, what the table gets after its rows and before its commit.
    std::function<void()> before_commit;
    RunWorkbook* workbook;  // -f xlsx: where the table's sheet goes
    SheetNotices sheet;     // what the sheet could not hold, once it ends
};

const char* output_name(const Output& output);

// Ends an output that is not complete: nothing of it stays, and SQL on
// standard output ends in ROLLBACK.
void drop_output(Output& output);

// Opens the output; false after its message.
bool open_output(Output& output);

// Writes out what is gathered and puts the complete output in its place;
// false after its message.
bool finish_output(Output& output);

// The message of a table whose records break its key, in a database.
void tell_broken_key(const Output& output, const char* reason);

// Tells what the table's values met that its format could not hold as they are, unless quiet.
void tell_cell_notices(const Messages& to, const Cells& cells, const char* table_path, bool quiet, bool workbook);

// Begins the table's transaction in the database: dropped first with
// replace, made with its columns (and the schema's defaults), and with rows
// ready for them; false after its message.
bool begin_table_in_database(const Output& output, const std::string& name, const std::vector<ExportField>& fields,
                             bool replace, bool rows, const SqlSchema* schema);
