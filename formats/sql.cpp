#include "formats/sql.h"

#include "formats/codepage.h"
#include "formats/schema_sql.h"

#include "table/header.h"

std::string folded_name(const std::string& name)
{
    std::string text = name;
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string quoted_identifier(const std::string& name)
{
    std::string text = "\"";
    for (char c : name) {
        if (c == '"')
            text += '"';
        text += c;
    }
    return text + "\"";
}

std::string cut_name(const std::string& name, size_t most)
{
    // Past this return the name is longer than most, so name[end] below is a byte of it.
    if (name.size() <= most)
        return name;
    size_t end = most;
    // name[end] is the first byte cut off. While it continues a character, the cut goes back: a
    // two-byte character at bytes 62 and 63, cut to 63, leaves 62 bytes.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

std::string sql_table_name(const std::string& base, Dialect dialect)
{
    std::string name = valid_utf8(base);
    return dialect == Dialect::postgresql ? cut_name(name, postgresql_name_bytes) : name;
}

std::string unique_name(const std::string& base, size_t most, std::vector<std::string>& taken)
{
    std::string name = cut_name(base, most);
    for (int n = 2;; ++n) {
        bool used = false;
        for (const std::string& other : taken)
            used = used || other == folded_name(name);
        if (!used)
            break;
        std::string suffix = "_" + std::to_string(n);
        name = cut_name(base, most == std::string::npos ? most : most - suffix.size()) + suffix;
    }
    taken.push_back(folded_name(name));
    return name;
}

void name_columns(std::vector<ExportField>& fields, Dialect dialect)
{
    size_t most = dialect == Dialect::postgresql ? postgresql_name_bytes : std::string::npos;
    std::vector<std::string> taken;
    for (ExportField& field : fields) {
        std::string base = field.name.empty() ? "field_" + std::to_string(field.position + 1) : field.name;
        std::string name = unique_name(base, most, taken);
        field.column = quoted_identifier(name);
        field.column_name = name;
    }
}

// For BCD, size is the number of decimal places: a size of 4 gives NUMERIC(32, 4).
std::string column_type(const ExportField& field, Dialect dialect)
{
    bool postgresql = dialect == Dialect::postgresql;
    switch (field.type) {
    case SHORT:
    case LONG:
    case AUTOINC: return "INTEGER";
    case NUMERIC: return postgresql ? "DOUBLE PRECISION" : "REAL";
    // The shortest decimal of each amount: the amounts typed in add up exactly.
    case DOLLAR: return postgresql ? "NUMERIC" : "REAL";
    case DATE: return postgresql ? "DATE" : "TEXT";
    case TIME: return postgresql ? "TIME" : "TEXT";
    case TIMESTAMP: return postgresql ? "TIMESTAMP" : "TEXT";
    case LOGICAL: return postgresql ? "BOOLEAN" : "INTEGER";
    // SQLite would read 32 digits as a REAL: the exact decimal stays a text there.
    case BCD: return postgresql ? "NUMERIC(32, " + std::to_string(field.size) + ")" : "TEXT";
    case BYTES:
    case BLOB:
    case FMTMEMO:
    case OLE:
    case GRAPHIC: return postgresql ? "BYTEA" : "BLOB";
    default: return "TEXT";  // ALPHA, MEMO, and in SQLite the ISO texts of DATE, TIME and TIMESTAMP
    }
}

// Stops at the shorter of keys and the fields; the columns must have been named before.
std::string key_columns(const std::vector<ExportField>& fields, unsigned keys)
{
    std::string text;
    for (unsigned i = 0; i < keys && i < fields.size(); ++i)
        text += std::string(i == 0 ? "" : ", ") + fields[i].column;
    return text;
}

std::string create_table_statement(const std::string& table, const std::vector<ExportField>& fields, Dialect dialect,
                                   unsigned keys, const SqlSchema* schema)
{
    // SQLite's key columns hold no NULL, as PostgreSQL's cannot: a blank in
    // a sole INTEGER key would otherwise be given a number of SQLite's.
    bool inline_key = dialect == Dialect::sqlite && keys != 0;
    std::string text = "CREATE TABLE " + quoted_identifier(table) + " (";
    bool sqlite = dialect == Dialect::sqlite;
    for (size_t i = 0; i < fields.size(); ++i) {
        text += i == 0 ? "\n  " : ",\n  ";
        if (schema != nullptr && sqlite && !schema->pictures[i].empty())
            text += "-- picture: " + schema->pictures[i] + "\n  ";
        text += fields[i].column + " " + column_type(fields[i], dialect) + (inline_key && i < keys ? " NOT NULL" : "");
        if (schema != nullptr && !schema->defaults[i].empty())
            text += " DEFAULT " + schema->defaults[i];
    }
    if (inline_key)
        text += ",\n  PRIMARY KEY (" + key_columns(fields, keys) + ")";
    if (schema != nullptr && sqlite)
        for (const std::string& reference : schema->references)
            text += ",\n  " + reference;
    return text + "\n);\n";
}

std::string key_statement(const std::string& table, const std::vector<ExportField>& fields, unsigned keys)
{
    // An empty string lets sql_after_rows append the result without asking whether there is a key.
    if (keys == 0)
        return "";
    return "ALTER TABLE " + quoted_identifier(table) + " ADD PRIMARY KEY (" + key_columns(fields, keys) + ");\n";
}

std::string copy_statement(const std::string& table, const std::vector<ExportField>& fields)
{
    return "COPY " + quoted_identifier(table) + " (" + key_columns(fields, static_cast<unsigned>(fields.size())) +
           ") FROM stdin";
}

std::string sql_before_rows(const std::string& table, const std::vector<ExportField>& fields, const SqlText& sql)
{
    std::string text;
    if (!sql.schema_only) {
        if (sql.dialect == Dialect::postgresql)
            text += std::string(sql.utf8 ? "SET client_encoding = 'UTF8';\n" : "") + "SET standard_conforming_strings = on;\n";
        text += "BEGIN;\n";
    }
    if (sql.replace)
        text += "DROP TABLE IF EXISTS " + quoted_identifier(table) + ";\n";
    text += create_table_statement(table, fields, sql.dialect, sql.keys, sql.schema);
    if (sql.copy && !sql.schema_only)
        text += copy_statement(table, fields) + ";\n";
    return text;
}

std::string sql_after_rows(const std::string& table, const std::vector<ExportField>& fields, const SqlText& sql)
{
    std::string text = sql.copy && !sql.schema_only ? "\\.\n" : "";
    // PostgreSQL builds the key's index once, after the rows, as pg_dump has it.
    if (sql.dialect == Dialect::postgresql)
        text += key_statement(table, fields, sql.keys);
    if (sql.schema != nullptr) {
        for (const SqlIndex& index : sql.schema->indexes)
            text += index_statement(table, index, index.unique);
        if (sql.dialect == Dialect::postgresql)
            for (const std::string& statement : constraint_statements(table, fields, *sql.schema, *sql.blanks))
                text += statement;
        for (const std::string& statement : sql.schema->own_references)
            text += statement;
    }
    return sql.schema_only ? text : text + "COMMIT;\n";
}

std::string insert_start(const std::string& table)
{
    // No columns are listed, so each row must give a value for every column, in CREATE TABLE's
    // order.
    return "INSERT INTO " + quoted_identifier(table) + " VALUES (";
}
