// Tables written into PostgreSQL through libpq, each in one transaction,
// its rows through COPY: a table that fails leaves nothing of itself.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "formats/values.h"

// Whether this build has libpq; and whether it loads here, error saying why not.
bool postgresql_supported();
bool postgresql_loads(std::string& error);

struct Connection;

// Connects as the connection string or URI says, libpq reading passwords
// from PGPASSWORD or ~/.pgpass, the client's encoding UTF-8 where utf8 is
// given; nullptr where that failed, error saying why. A server with no
// connection free is waited for, up to a minute.
Connection* open_postgresql(const std::string& connection, bool utf8, std::string& error);
void close_postgresql(Connection* connection);

// The connection string as messages name it: as written, unless it holds
// a password or another of libpq's secrets, which are left out.
std::string connection_label(const std::string& connection);

// Starts the transaction of a table: the table dropped first where replace
// is given, then made with the fields' columns, and with rows its COPY
// begun. False where it failed, already_exists telling whether the table
// was there and replace not given.
struct SqlSchema;
bool begin_postgresql_table(Connection& connection, const std::string& name, const std::vector<ExportField>& fields,
                            bool replace, bool rows, bool& already_exists, const SqlSchema* schema = nullptr);

// Sends a run of COPY's rows: a CellWriter for the cells, with the connection as its context.
bool write_copy_rows(void* connection, const char* bytes, size_t n);

// Ends the rows, makes the first keys fields the table's PRIMARY KEY, then
// runs before_commit, and commits; false where that failed, and nothing of
// the table stays.
bool commit_postgresql_table(Connection& connection, const std::string& name, const std::vector<ExportField>& fields,
                             unsigned keys, const std::function<void()>& before_commit = {});

// Runs a statement of the table's schema in its transaction; false where it
// failed, which undoes it alone.
bool run_in_postgresql_table(Connection& connection, const std::string& statement);

// Runs a statement in a transaction of its own; false where it failed.
bool run_postgresql_statement(Connection& connection, const std::string& statement);

// The values of the first row of the query between ", ", as literals; empty where it has none.
std::string first_row_in_postgresql(Connection& connection, const std::string& query);

// Undoes everything of the table begun.
void roll_back_postgresql_table(Connection& connection);

// What PostgreSQL or libpq said of the last failure, on one line; and
// whether that was the records breaking the key.
const char* postgresql_error(const Connection& connection);
bool postgresql_key_broken(const Connection& connection);
