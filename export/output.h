// The output of one table: a temporary file put in place once the table
// is complete, or standard output, or a table of the database committed
// once it is complete.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "export/messages.h"
#include "formats/database.h"
#include "formats/postgresql.h"
#include "formats/values.h"
#include "system/files.h"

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
