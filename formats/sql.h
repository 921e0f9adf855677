// The SQL of an exported table: its name and columns as quoted
// identifiers, the column types of each dialect, and the statements that
// make the table and end its rows.
#pragma once

#include <string>
#include <vector>

#include "formats/cells.h"
#include "formats/values.h"

// The name with its ASCII letters in lower case: names that SQLite takes as one are equal so.
std::string folded_name(const std::string& name);

// name between double quotes, each double quote in it doubled.
std::string quoted_identifier(const std::string& name);

// PostgreSQL cuts longer names to this many bytes.
constexpr size_t postgresql_name_bytes = 63;

// The UTF-8 name cut to at most most bytes, on a character's boundary.
std::string cut_name(const std::string& name, size_t most);

// The name of a table of that base name in the dialect: in PostgreSQL's,
// cut as PostgreSQL would cut it, so that two names it takes as one are
// seen to be one.
std::string sql_table_name(const std::string& base, Dialect dialect);

// The name cut to most bytes (npos: not cut), and where taken (names
// folded as folded_name folds them) holds it already, cut further for _2,
// _3, ... after it until it does not; the name given is added to taken.
std::string unique_name(const std::string& base, size_t most, std::vector<std::string>& taken);

// Gives each field its column: its name, or field_N where it has none,
// with _2, _3, ... after a name that an earlier column has already
// (ignoring the case of ASCII letters, as SQLite does); in PostgreSQL's
// dialect each cut to the bytes it keeps, the number included.
void name_columns(std::vector<ExportField>& fields, Dialect dialect);

std::string column_type(const ExportField& field, Dialect dialect);

struct SqlSchema;

// CREATE TABLE for the table, ending in ";\n": in SQLite's dialect with the
// first keys fields as its PRIMARY KEY, which PostgreSQL's adds later. With
// a schema, the columns' defaults; in SQLite's dialect also the pictures as
// comments and the references, which it cannot add later.
std::string create_table_statement(const std::string& table, const std::vector<ExportField>& fields, Dialect dialect,
                                   unsigned keys, const SqlSchema* schema = nullptr);

// The first keys fields' columns, between commas (all of them for COPY's list).
std::string key_columns(const std::vector<ExportField>& fields, unsigned keys);

// ALTER TABLE that gives a PostgreSQL table its key, ending in ";\n";
// nothing where keys is 0.
std::string key_statement(const std::string& table, const std::vector<ExportField>& fields, unsigned keys);

// COPY of the table's columns FROM stdin, without a semicolon.
std::string copy_statement(const std::string& table, const std::vector<ExportField>& fields);

struct SqlText {
    Dialect dialect;
    unsigned keys;  // the table's first keys fields are its key
    bool replace;   // the table dropped first
    bool schema_only;
    bool utf8;  // PostgreSQL: the client's encoding set to UTF-8
    bool copy;  // PostgreSQL: the rows in COPY's text, not INSERT statements
    const SqlSchema* schema;  // the indexes, checks and references; null for none
    const std::vector<unsigned long>* blanks;  // PostgreSQL: the blanks of each field, once the rows are written
};

// What a file of SQL holds before the table's rows and after them:
// BEGIN, the table dropped first where replace is given, CREATE TABLE and
// COPY; then the end of COPY's rows, the key, the indexes, PostgreSQL's
// constraints, COMMIT. With schema_only,
// only the statements that make the table. The PostgreSQL file first sets
// the client's encoding to UTF-8 where utf8 is given, and the strings as
// standard SQL reads them.
std::string sql_before_rows(const std::string& table, const std::vector<ExportField>& fields, const SqlText& sql);
std::string sql_after_rows(const std::string& table, const std::vector<ExportField>& fields, const SqlText& sql);

// What begins the statement of each row: INSERT INTO the table, up to the
// first value.
std::string insert_start(const std::string& table);
