#include "formats/schema_sql.h"

#include "formats/schema.h"
#include "formats/sql.h"

namespace {

bool holds_text(const ExportField& field)
{
    return field.type == ALPHA || field.type == MEMO || field.type == FMTMEMO;
}

// An index's name: the table's, then the index's own, unique among the
// table's and cut as the dialect keeps names.
std::string index_name(const std::string& table, const std::string& own, Dialect dialect,
                       std::vector<std::string>& taken)
{
    size_t most = dialect == Dialect::postgresql ? postgresql_name_bytes : std::string::npos;
    return quoted_identifier(unique_name(table + "_" + own, most, taken));
}

SqlIndex plan_index(const std::string& table, const SecondaryIndex& index, const std::vector<ExportField>& fields,
                    const TextConversion& conversion, Dialect dialect, std::vector<std::string>& taken)
{
    TextConversion text = conversion;
    std::string own = converted_text(text, reinterpret_cast<const uint8_t*>(index.name.data()), index.name.size());
    SqlIndex planned{index_name(table, own, dialect, taken), "", "", "", index.unique};
    for (size_t i = 0; i < index.fields.size(); ++i) {
        const ExportField& field = fields[index.fields[i]];
        std::string column = field.column;
        // Case-blind: SQLite's collation, PostgreSQL's index on lower case.
        if (index.case_insensitive && holds_text(field))
            column = dialect == Dialect::sqlite ? column + " COLLATE NOCASE" : "lower(" + column + ")";
        const char* between = i == 0 ? "" : ", ";
        planned.repeats += between + column;
        planned.present += (i == 0 ? "" : " AND ") + field.column + " IS NOT NULL";
        planned.columns += between + column + (index.descending ? " DESC" : "");
    }
    return planned;
}

// The condition that a value lies within the check's minimum and maximum.
std::string range_condition(const ExportField& field, const FieldCheck& check, const TextConversion& text)
{
    std::string condition;
    if (check.minimum.present)
        condition = field.column + " >= " + check_value_cell(field, check.minimum, text, Format::sql);
    if (check.maximum.present)
        condition += (condition.empty() ? "" : " AND ") + field.column + " <= " +
                     check_value_cell(field, check.maximum, text, Format::sql);
    return condition;
}

std::string one_line(std::string text)
{
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

}  // namespace

std::string string_literal(const std::string& text)
{
    std::string literal = "'";
    for (char c : text) {
        if (c == '\'')
            literal += '\'';
        literal += c;
    }
    return literal + "'";
}

SqlSchema plan_sql_schema(const std::string& table, const Companions& schema, const std::vector<ExportField>& fields,
                          const TextConversion& conversion, Dialect dialect)
{
    SqlSchema planned;
    planned.defaults.resize(fields.size());
    planned.pictures.resize(fields.size());
    std::vector<std::string> taken;
    for (const SecondaryIndex& index : schema.indexes)
        planned.indexes.push_back(plan_index(table, index, fields, conversion, dialect, taken));
    for (const FieldCheck& check : schema.checks) {
        const ExportField& field = fields[check.field];
        if (check.default_value.present)
            planned.defaults[check.field] =
                "(" + check_value_cell(field, check.default_value, conversion, Format::sql) + ")";
        if (!check.picture.empty()) {
            TextConversion text = conversion;
            planned.pictures[check.field] = one_line(
                converted_text(text, reinterpret_cast<const uint8_t*>(check.picture.data()), check.picture.size()));
        }
        std::string range = range_condition(field, check, conversion);
        if (check.required || !range.empty())
            planned.checks.push_back(SqlCheck{check.field, check.required, range});
    }
    return planned;
}

std::string index_statement(const std::string& table, const SqlIndex& index, bool unique)
{
    return std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " + index.name + " ON " +
           quoted_identifier(table) + " (" + index.columns + ");\n";
}

std::string repeated_value_query(const std::string& table, const SqlIndex& index)
{
    return "SELECT " + index.repeats + " FROM " + quoted_identifier(table) + " WHERE " + index.present + " GROUP BY " +
           index.repeats + " HAVING count(*) > 1 LIMIT 1";
}

std::vector<std::string> constraint_statements(const std::string& table, const std::vector<ExportField>& fields,
                                               const SqlSchema& schema, const std::vector<unsigned long>& blanks)
{
    std::vector<std::string> text;
    std::string altered = "ALTER TABLE " + quoted_identifier(table);
    for (const SqlCheck& check : schema.checks) {
        if (!check.range.empty())
            text.push_back(altered + " ADD CHECK (" + check.range + ") NOT VALID;\n");
        if (check.required && check.field < blanks.size() && blanks[check.field] == 0)
            text.push_back(altered + " ALTER COLUMN " + fields[check.field].column + " SET NOT NULL;\n");
    }
    for (size_t i = 0; i < fields.size(); ++i)
        if (!schema.pictures[i].empty())
            text.push_back("COMMENT ON COLUMN " + quoted_identifier(table) + "." + fields[i].column + " IS " +
                           string_literal("picture: " + schema.pictures[i]) + ";\n");
    return text;
}

std::string reference_clause(const std::string& columns, const std::string& parent, const std::string& parent_columns,
                             bool cascade)
{
    return "FOREIGN KEY (" + columns + ") REFERENCES " + quoted_identifier(parent) + " (" + parent_columns +
           ") ON UPDATE " + (cascade ? "CASCADE" : "RESTRICT") + " ON DELETE RESTRICT";
}

std::string reference_statement(const std::string& table, const std::string& clause)
{
    return "ALTER TABLE " + quoted_identifier(table) + " ADD " + clause + " NOT VALID;\n";
}
