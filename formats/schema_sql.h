// A table's secondary indexes, checks and references as SQL: what its
// CREATE TABLE holds of them, and the statements after its rows.
#pragma once

#include <string>
#include <vector>

#include "formats/cells.h"
#include "formats/codepage.h"
#include "formats/values.h"
#include "table/companions.h"

struct SqlIndex {
    std::string name;     // quoted
    std::string columns;  // between the parentheses of CREATE INDEX
    std::string repeats;  // the columns' list, to find a value that repeats
    std::string present;  // the condition that none of the columns is NULL, which never repeats
    bool unique;
};

// A field's checks that a table gets after its rows: required, and a range.
struct SqlCheck {
    size_t field;
    bool required;
    std::string range;  // the CHECK's condition, or empty
};

struct SqlSchema {
    std::vector<std::string> defaults;  // a field's DEFAULT's expression, or empty
    std::vector<std::string> pictures;  // a field's picture in UTF-8, or empty
    std::vector<SqlIndex> indexes;
    std::vector<SqlCheck> checks;
    // SQLite: FOREIGN KEY clauses in CREATE TABLE, which it cannot add later.
    std::vector<std::string> references;
    // PostgreSQL: the statements of the table's references to itself, once it has its key.
    std::vector<std::string> own_references;
};

// The schema of the table, whose columns are named, in the dialect.
SqlSchema plan_sql_schema(const std::string& table, const Companions& schema, const std::vector<ExportField>& fields,
                          const TextConversion& text, Dialect dialect);

// CREATE INDEX of the table, ending in ";\n"; UNIQUE where unique is given.
std::string index_statement(const std::string& table, const SqlIndex& index, bool unique);

// The SELECT of a value of the index's columns that two rows share, if any.
std::string repeated_value_query(const std::string& table, const SqlIndex& index);

// PostgreSQL: the checks after the rows, which the rows need not meet
// (NOT VALID), NOT NULL for each required field that no row leaves blank
// (blanks counts them a field), and the pictures as comments.
// Each statement ends in ";\n".
std::vector<std::string> constraint_statements(const std::string& table, const std::vector<ExportField>& fields,
                                               const SqlSchema& schema, const std::vector<unsigned long>& blanks);

// The clause of a reference: FOREIGN KEY (columns) REFERENCES "parent" (parent_columns) and its rules.
std::string reference_clause(const std::string& columns, const std::string& parent, const std::string& parent_columns,
                             bool cascade);

// PostgreSQL: the reference added to the table once every table is there,
// the rows as they are (NOT VALID); ending in ";\n".
std::string reference_statement(const std::string& table, const std::string& clause);

// A text as an SQL string literal.
std::string string_literal(const std::string& text);
