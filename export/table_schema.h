// What a table's companion files give its SQL: the indexes, defaults and
// checks of its own, and the references to the run's other tables.
#pragma once

#include <string>
#include <vector>

#include "export/arguments.h"
#include "export/clashes.h"
#include "export/messages.h"
#include "export/options.h"
#include "export/output.h"
#include "export/table_records.h"
#include "formats/codepage.h"
#include "formats/schema_sql.h"
#include "formats/values.h"
#include "system/files.h"
#include "table/companions.h"

// A table of the run, as references find it.
struct RunTable {
    FileId id;
    std::string name;  // its SQL name
};

// A reference that PostgreSQL gets once every table is there: its
// statement, and the run's tables at its ends.
struct LaterReference {
    std::string statement;
    size_t parent;
    size_t child;
    std::string child_path;   // as messages name the table
    std::string parent_name;  // the parent's name as the reference stores it, in UTF-8
};

struct TableSchema {
    bool used = false;
    Companions companions;
    SqlSchema sql;
    std::vector<LaterReference> later;
};

// Reads the companion files of the table (the run's table number self,
// its fields' columns named; names of its directory, companions of its
// own) and plans their SQL, telling the notices of
// what is left out; counts the blanks of its required fields.
void plan_table_schema(const CommandLine& line, const Messages& to, const std::string& table_path,
                       const std::vector<std::string>& names, const std::vector<std::string>& companions,
                       const TableHeader& header, std::vector<ExportField>& fields, const TextConversion& text,
                       const std::vector<RunTable>& run, size_t self, TableSchema& schema);

// SQL text: its UNIQUE indexes watched while the records are written.
void watch_unique_indexes(const TableSchema& schema, std::vector<ExportField>& fields, ExportPass& pass);

// SQL text, after the rows: each UNIQUE index whose values repeat made
// without UNIQUE, told with a repeated value.
void settle_unique_indexes(TableSchema& schema, const ExportPass& pass, const std::vector<ExportField>& fields,
                           const TextConversion& text, const Messages& to, const char* table_path, bool quiet);

// In a database, after the rows: the indexes, a UNIQUE one that the rows
// break made without UNIQUE, and PostgreSQL's constraints; each one that
// fails is told (unless quiet) and left out.
void make_database_schema(Output& output, const TableSchema& schema, const std::vector<unsigned long>& blanks,
                          const char* table_path, bool quiet);

// After the rows: what the database cannot hold of the checks.
void tell_checks_left_out(const Messages& to, const TableSchema& schema, const std::vector<ExportField>& fields,
                          const std::vector<unsigned long>& blanks, const char* table_path, Dialect dialect);

// The run's tables as references find them, named in the dialect (a table
// refused has no place), then those of --also.
std::vector<RunTable> run_tables(const CommandLine& line, const std::vector<TableJob>& jobs, Dialect dialect,
                                 DirectoryNames& directories);

// Once every table is there: the references between the run's tables that
// were exported (exported tells which), as SQL on standard output or
// through the connection (or one of their own); false after a message where
// one failed.
bool add_references(const CommandLine& line, const std::vector<TableSchema>& schemas, const std::vector<bool>& exported,
                    Connection* connection);
