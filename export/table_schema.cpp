#include "export/table_schema.h"

#include <cstdio>

#include "export/arguments.h"
#include "export/schema.h"
#include "formats/cells.h"
#include "formats/database.h"
#include "formats/postgresql.h"
#include "formats/schema.h"
#include "formats/sql.h"
#include "system/paths.h"
#include "system/process.h"

namespace {

std::string utf8_of(const std::string& stored, const TextConversion& conversion)
{
    TextConversion text = conversion;
    return valid_utf8(converted_text(text, reinterpret_cast<const uint8_t*>(stored.data()), stored.size()), true);
}

std::string columns_of(const std::vector<uint16_t>& positions, const std::vector<ExportField>& fields)
{
    std::string text;
    for (size_t i = 0; i < positions.size(); ++i)
        text += (i == 0 ? "" : ", ") + fields[positions[i]].column;
    return text;
}

// The parent's columns, named as its own export names them, and its key.
std::vector<ExportField> parent_fields(const CommandLine& line, const std::string& path, Dialect dialect, unsigned& keys)
{
    std::vector<ExportField> fields;
    keys = 0;
    std::vector<std::string> names = table_field_names(line, path, &keys);
    for (size_t i = 0; i < names.size(); ++i) {
        ExportField field{};
        field.name = names[i];
        field.position = static_cast<uint16_t>(i);
        fields.push_back(field);
    }
    name_columns(fields, dialect);
    return fields;
}

// Whether the fields are the parent's key, in order.
bool names_the_key(const std::vector<uint16_t>& fields, unsigned keys)
{
    if (fields.size() != keys)
        return false;
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i] != i)
            return false;
    return true;
}

// Plans a reference, or tells why it is left out.
void plan_reference(const CommandLine& line, const Messages& to, const TableReference& reference, const char* path,
                    const std::vector<std::string>& names, const std::vector<ExportField>& fields,
                    const TextConversion& text, const std::vector<RunTable>& run, size_t self, Dialect dialect,
                    TableSchema& schema)
{
    PathParts parts = split_path(path);
    std::string parent_path = parent_table_path(reference, parts.drive + parts.directory, names);
    FileId id = parent_path.empty() ? FileId{} : file_id(parent_path.c_str());
    size_t parent = 0;
    while (parent < run.size() && !(id.known && same_file(run[parent].id, id)))
        ++parent;
    std::string parent_name = utf8_of(reference.parent, text);
    auto left_out = [&](const char* why) {
        if (!line.quiet)
            tell(to, "%s: its reference to %s is left out: %s", path, parent_name.c_str(), why);
    };
    if (parent == run.size())
        return left_out("that table is not one of this run's");
    unsigned keys = 0;
    std::vector<ExportField> parent_columns = parent_fields(line, parent_path, dialect, keys);
    if (line.no_keys)
        return left_out("--no-keys leaves out the key it refers to");
    if (!names_the_key(reference.parent_fields, keys) || keys > parent_columns.size())
        return left_out("the fields it refers to are not that table's key");
    std::vector<uint16_t> key;
    for (unsigned i = 0; i < keys; ++i)
        key.push_back(static_cast<uint16_t>(i));
    std::string clause = reference_clause(columns_of(reference.fields, fields), run[parent].name,
                                          columns_of(key, parent_columns), reference.cascade);
    std::string statement = reference_statement(run[self].name, clause);
    if (dialect == Dialect::sqlite)
        schema.sql.references.push_back(clause);
    else if (parent == self)
        schema.sql.own_references.push_back(statement);
    // A file of its own for each table leaves no end of the run to add them at.
    else if (!line.directory.empty())
        left_out("in a file of its own, a table cannot refer to another; write the tables to standard output");
    else
        schema.later.push_back(LaterReference{statement, parent, self, path, parent_name});
}

const char* schema_error(const Output& output)
{
    return output.connection != nullptr ? postgresql_error(*output.connection) : database_error(*output.database);
}

bool run_schema_statement(Output& output, const std::string& statement)
{
    return output.connection != nullptr ? run_in_postgresql_table(*output.connection, statement)
                                        : run_in_database_table(*output.database, statement);
}

std::string first_row(Output& output, const std::string& query)
{
    return output.connection != nullptr ? first_row_in_postgresql(*output.connection, query)
                                        : first_row_in_database(*output.database, query);
}

}  // namespace

void plan_table_schema(const CommandLine& line, const Messages& to, const std::string& table_path,
                       const std::vector<std::string>& names, const std::vector<std::string>& companions,
                       const TableHeader& header, std::vector<ExportField>& fields, const TextConversion& text,
                       const std::vector<RunTable>& run, size_t self, TableSchema& schema)
{
    Dialect dialect = line.database.empty() ? export_settings.dialect : Dialect::sqlite;
    schema.companions = read_companions(table_path, companions, header);
    tell_companion_notices(to, schema.companions, line.quiet);
    schema.sql = plan_sql_schema(run[self].name, schema.companions, fields, text, dialect);
    // Only PostgreSQL makes NOT NULL of a required field, where no record leaves it blank.
    if (dialect == Dialect::postgresql)
        for (const FieldCheck& check : schema.companions.checks)
            fields[check.field].blanks_counted = fields[check.field].blanks_counted || check.required;
    for (const TableReference& reference : schema.companions.references)
        plan_reference(line, to, reference, table_path.c_str(), names, fields, text, run, self, dialect, schema);
    schema.used = true;
}

void watch_unique_indexes(const TableSchema& schema, std::vector<ExportField>& fields, ExportPass& pass)
{
    const std::vector<SecondaryIndex>& indexes = schema.companions.indexes;
    for (size_t i = 0; i < indexes.size(); ++i) {
        if (!indexes[i].unique)
            continue;
        pass.unique.push_back(UniqueWatch{i, indexes[i].fields, indexes[i].case_insensitive, {}, false, {}});
        for (uint16_t position : indexes[i].fields)
            fields[position].blanks_counted = true;
    }
}

void settle_unique_indexes(TableSchema& schema, const ExportPass& pass, const std::vector<ExportField>& fields,
                           const TextConversion& text, const Messages& to, const char* table_path, bool quiet)
{
    for (const UniqueWatch& watch : pass.unique) {
        if (!watch.repeated)
            continue;
        SqlIndex& index = schema.sql.indexes[watch.index];
        index.unique = false;
        std::string value;
        size_t at = 0;
        for (uint16_t position : watch.fields) {
            const ExportField& field = fields[position];
            CheckValue stored{true, std::vector<uint8_t>(watch.repeated_bytes.begin() + static_cast<long>(at),
                                                         watch.repeated_bytes.begin() + static_cast<long>(at + field.width))};
            if (!value.empty())
                value += ", ";
            value += check_value_cell(field, stored, text, Format::sql);
            at += field.width;
        }
        if (!quiet)
            tell(to, "%s: index %s is made without UNIQUE: more than one record holds %s", table_path,
                 index.name.c_str(), value.c_str());
    }
}

void make_database_schema(Output& output, const TableSchema& schema, const std::vector<unsigned long>& blanks,
                          const char* table_path, bool quiet)
{
    const std::string& table = output.table;
    for (const SqlIndex& index : schema.sql.indexes) {
        if (run_schema_statement(output, index_statement(table, index, index.unique)))
            continue;
        std::string error = schema_error(output);
        std::string repeated = index.unique ? first_row(output, repeated_value_query(table, index)) : "";
        bool plain = !repeated.empty() && run_schema_statement(output, index_statement(table, index, false));
        if (quiet)
            continue;
        if (plain)
            tell(output.messages, "%s: index %s is made without UNIQUE: more than one record holds %s", table_path,
                 index.name.c_str(), repeated.c_str());
        else
            tell(output.messages, "%s: index %s is left out: %s", table_path, index.name.c_str(), error.c_str());
    }
    if (output.connection == nullptr)
        return;
    std::vector<std::string> statements = constraint_statements(table, *output.fields, schema.sql, blanks);
    statements.insert(statements.end(), schema.sql.own_references.begin(), schema.sql.own_references.end());
    for (const std::string& statement : statements)
        if (!run_schema_statement(output, statement) && !quiet)
            tell(output.messages, "%s: %s is left out: %s", table_path,
                 statement.substr(0, statement.size() - 2).c_str(), schema_error(output));
}

void tell_checks_left_out(const Messages& to, const TableSchema& schema, const std::vector<ExportField>& fields,
                          const std::vector<unsigned long>& blanks, const char* table_path, Dialect dialect)
{
    std::string unheld;
    for (const SqlCheck& check : schema.sql.checks) {
        const std::string& name = fields[check.field].column_name;
        if (dialect == Dialect::sqlite)
            unheld += (unheld.empty() ? "" : ", ") + name;
        else if (check.required && blanks[check.field] != 0)
            tell(to, "%s: %s is required, but %lu %s it blank; it is made without NOT NULL", table_path,
                 name.c_str(), blanks[check.field], blanks[check.field] == 1 ? "record leaves" : "records leave");
    }
    if (!unheld.empty())
        tell(to, "%s: SQLite cannot add checks to a table after its rows; those of %s are left out", table_path,
             unheld.c_str());
}

namespace {

bool add_later_references(const std::vector<TableSchema>& schemas, const std::vector<bool>& exported,
                          Connection* connection)
{
    std::string text;
    bool made = true;
    for (const TableSchema& schema : schemas)
        for (const LaterReference& reference : schema.later) {
            if (reference.parent >= exported.size() || !exported[reference.child] || !exported[reference.parent])
                continue;
            if (connection == nullptr)
                text += reference.statement;
            else if (!run_postgresql_statement(*connection, reference.statement)) {
                message("%s: its reference to %s was not made: %s", reference.child_path.c_str(),
                        reference.parent_name.c_str(), postgresql_error(*connection));
                made = false;
            }
        }
    return text.empty() || connection != nullptr ? made : print_text(text);
}

}  // namespace

// The run's tables as references find them; a table refused has no place.
std::vector<RunTable> run_tables(const CommandLine& line, const std::vector<TableJob>& jobs, Dialect dialect,
                                 DirectoryNames& directories)
{
    std::vector<RunTable> run;
    for (const TableJob& job : jobs) {
        std::string path = named_table_path(job.argument, *job.names);
        FileId id = job.refusal.empty() ? file_id(path.c_str()) : FileId{};
        run.push_back(RunTable{id, sql_table_name(split_path(job.argument).base, dialect)});
    }
    for (const std::string& also : line.also) {
        std::string path = named_table_path(also, names_beside(also, directories));
        run.push_back(RunTable{file_id(path.c_str()), sql_table_name(split_path(also).base, dialect)});
    }
    return run;
}

// The references between the run's tables, which PostgreSQL gets once
// they are all there; false after a message where one failed.
bool add_references(const CommandLine& line, const std::vector<TableSchema>& schemas, const std::vector<bool>& exported,
                    Connection* connection)
{
    bool any = false;
    for (const TableSchema& schema : schemas)
        any = any || !schema.later.empty();
    if (!any || line.connection.empty())
        return !any || add_later_references(schemas, exported, nullptr);
    std::string error;
    Connection* own = connection != nullptr ? nullptr : open_postgresql(line.connection, !line.raw, error);
    if (connection == nullptr && own == nullptr) {
        message("%s: %s", connection_label(line.connection).c_str(), error.c_str());
        return false;
    }
    bool made = add_later_references(schemas, exported, connection != nullptr ? connection : own);
    close_postgresql(own);
    return made;
}
