// Tables written into an SQLite database, each in one transaction: a
// table that fails leaves nothing of itself in the database.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/values.h"

struct sqlite3;
struct sqlite3_stmt;

// The SQLite database that the tables go into, one at a time.
struct Database {
    sqlite3* handle = nullptr;
    sqlite3_stmt* insert = nullptr;
    std::string path;
    std::string made_path;       // the file this run made, a dangling link's target or path
    bool made_here = false;      // this run made the file, which was not there before
    FileId opened_id{};          // the file opened, which another run may remove while this one waits
    bool committed_any = false;  // a table was committed into it
    std::string last_error;
};

// Whether this build has SQLite.
bool database_supported();

// Opens the database at path, made where none is; false where it cannot be
// opened or is no SQLite database, which is left as it was.
bool open_database(Database& db, const std::string& path);

// Closes the database, removing its file where this run made it and
// committed no table to it; false where that failed.
bool close_database(Database& db);

// Starts the transaction of a table: the table dropped first where replace
// is given, then made with the fields' columns, the first keys of them its
// PRIMARY KEY. False where it failed, already_exists telling whether the
// table was there and replace not given.
struct SqlSchema;
bool begin_database_table(Database& db, const std::string& name, const std::vector<ExportField>& fields, bool replace,
                          unsigned keys, bool& already_exists, const SqlSchema* schema = nullptr);

// Runs a statement of the table's schema in its transaction; false where it
// failed, which undoes it alone.
bool run_in_database_table(Database& db, const std::string& statement);

// The values of the first row of the query between ", ", as literals; empty where it has none.
std::string first_row_in_database(Database& db, const std::string& query);

// Inserts the row whose cells are gathered, of the fields whose first
// keys are the table's key: none, database_failed, or key_broken where the
// row repeats a key or leaves a key field blank.
CellFault insert_gathered_row(Database& db, const Cells& c, const std::vector<ExportField>& fields, unsigned keys);

// Writes the value of a large blob cell of the row inserted last, which
// went in as zeros of its length, in pieces that next_piece fills; false
// when the database failed, or next_piece did (which then says why).
bool write_inserted_blob(Database& db, const std::string& table, const std::string& column, uint64_t length,
                         const std::function<bool(uint8_t*, size_t)>& next_piece);

// Commits the table; false where that failed, and nothing of it stays.
bool commit_database_table(Database& db);

// Undoes everything of the table begun.
void roll_back_database_table(Database& db);

// What SQLite said of the last failure, or how the row broke the key.
const char* database_error(const Database& db);
