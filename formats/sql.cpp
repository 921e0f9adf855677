#include "formats/sql.h"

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
    if (name.size() <= most)
        return name;
    size_t end = most;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

std::string sql_table_name(const std::string& base, Dialect dialect)
{
    return dialect == Dialect::postgresql ? cut_name(base, postgresql_name_bytes) : base;
}

void name_columns(std::vector<ExportField>& fields, Dialect dialect)
{
    size_t most = dialect == Dialect::postgresql ? postgresql_name_bytes : std::string::npos;
    std::vector<std::string> taken;
    for (ExportField& field : fields) {
        std::string base = field.name.empty() ? "field_" + std::to_string(field.position + 1) : field.name;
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
        field.column = quoted_identifier(name);
        field.column_name = name;
    }
}

std::string column_type(const ExportField& field, Dialect dialect)
{
    bool postgresql = dialect == Dialect::postgresql;
    switch (field.type) {
    case SHORT:
    case LONG:
    case AUTOINC: return "INTEGER";
    case NUMERIC:
    case DOLLAR: return postgresql ? "DOUBLE PRECISION" : "REAL";
    case LOGICAL: return postgresql ? "BOOLEAN" : "INTEGER";
    // SQLite would read 32 digits as a REAL: the exact decimal stays a text there.
    case BCD: return postgresql ? "NUMERIC(32, " + std::to_string(field.size) + ")" : "TEXT";
    case BYTES:
    case BLOB:
    case FMTMEMO:
    case OLE:
    case GRAPHIC: return postgresql ? "BYTEA" : "BLOB";
    default: return "TEXT";  // ALPHA, MEMO, and the ISO texts of DATE, TIME and TIMESTAMP
    }
}

std::string create_table_statement(const std::string& table, const std::vector<ExportField>& fields, Dialect dialect)
{
    std::string text = "CREATE TABLE " + quoted_identifier(table) + " (";
    for (size_t i = 0; i < fields.size(); ++i)
        text += std::string(i == 0 ? "\n  " : ",\n  ") + fields[i].column + " " + column_type(fields[i], dialect);
    return text + "\n);\n";
}

std::string sql_before_rows(const std::string& table, const std::vector<ExportField>& fields, Dialect dialect,
                            bool replace, bool schema_only, bool utf8)
{
    std::string text;
    if (!schema_only) {
        if (dialect == Dialect::postgresql)
            text += std::string(utf8 ? "SET client_encoding = 'UTF8';\n" : "") + "SET standard_conforming_strings = on;\n";
        text += "BEGIN;\n";
    }
    if (replace)
        text += "DROP TABLE IF EXISTS " + quoted_identifier(table) + ";\n";
    return text + create_table_statement(table, fields, dialect);
}

std::string sql_after_rows(bool schema_only)
{
    return schema_only ? "" : "COMMIT;\n";
}

std::string insert_start(const std::string& table)
{
    return "INSERT INTO " + quoted_identifier(table) + " VALUES (";
}
