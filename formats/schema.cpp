#include "formats/schema.h"


namespace {

std::string utf8_of(const std::string& stored, TextConversion& text)
{
    return converted_text(text, reinterpret_cast<const uint8_t*>(stored.data()), stored.size());
}

std::string joined(const std::vector<std::string>& parts, const char* between)
{
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : between) + parts[i];
    return text;
}

std::vector<std::string> field_names(const std::vector<uint16_t>& positions, const std::vector<ExportField>& fields)
{
    std::vector<std::string> names;
    for (uint16_t position : positions)
        names.push_back(fields[position].name);
    return names;
}

std::string json_names(const std::vector<std::string>& names)
{
    std::vector<std::string> strings;
    for (const std::string& name : names)
        strings.push_back(json_string(name));
    return "[" + joined(strings, ",") + "]";
}

const char* json_bool(bool value)
{
    return value ? "true" : "false";
}

std::string index_words(const SecondaryIndex& index)
{
    std::vector<std::string> words;
    if (index.unique)
        words.emplace_back("unique");
    if (index.case_insensitive)
        words.emplace_back("case-insensitive");
    if (index.descending)
        words.emplace_back("descending");
    return words.empty() ? "" : "; " + joined(words, ", ");
}

std::string check_words(const FieldCheck& check, const std::vector<ExportField>& fields, TextConversion& text)
{
    const ExportField& field = fields[check.field];
    std::vector<std::string> words;
    if (check.required)
        words.emplace_back("required");
    for (auto [word, value] : {std::pair{"minimum ", &check.minimum}, std::pair{"maximum ", &check.maximum},
                               std::pair{"default ", &check.default_value}})
        if (value->present)
            words.push_back(word + check_value_cell(field, *value, text, Format::csv));
    if (!check.picture.empty())
        words.push_back("picture " + utf8_of(check.picture, text));
    if (!check.lookup.empty())
        words.push_back("lookup in " + utf8_of(check.lookup, text));
    return field.name + " " + joined(words, ", ");
}

std::string json_value(const ExportField& field, const CheckValue& value, const TextConversion& text)
{
    return value.present ? check_value_cell(field, value, text, Format::jsonl) : "null";
}

std::string json_text(const std::string& stored, TextConversion& text)
{
    return stored.empty() ? "null" : json_string(utf8_of(stored, text));
}

}  // namespace

std::vector<std::string> parent_field_names(const TableReference& reference, const std::vector<std::string>& parent_names)
{
    std::vector<std::string> names;
    for (uint16_t position : reference.parent_fields)
        names.push_back(position < parent_names.size() ? parent_names[position]
                                                       : "field " + std::to_string(position + 1));
    return names;
}

std::string schema_tail(const Companions& schema, const std::vector<ExportField>& fields, const TextConversion& conversion,
                        const std::vector<std::vector<std::string>>& parents)
{
    if (schema.indexes.empty() && schema.checks.empty() && schema.references.empty())
        return "";
    TextConversion text = conversion;
    std::string tail;
    for (const SecondaryIndex& index : schema.indexes)
        tail += "; index " + utf8_of(index.name, text) + " (" + joined(field_names(index.fields, fields), ", ") +
                index_words(index) + ")";
    std::vector<std::string> checks;
    for (const FieldCheck& check : schema.checks)
        checks.push_back(check_words(check, fields, text));
    if (!checks.empty())
        tail += "; checks: " + joined(checks, "; ");
    for (size_t i = 0; i < schema.references.size(); ++i) {
        const TableReference& reference = schema.references[i];
        tail += "; reference " + utf8_of(reference.name, text) + " (" +
                joined(field_names(reference.fields, fields), ", ") + ") to " + utf8_of(reference.parent, text) + " (" +
                joined(parent_field_names(reference, parents[i]), ", ") + "), on update " +
                (reference.cascade ? "cascade" : "restrict");
    }
    return tail;
}

std::string schema_json(const Companions& schema, const std::vector<ExportField>& fields, const TextConversion& conversion,
                        const std::vector<std::vector<std::string>>& parents)
{
    TextConversion text = conversion;
    std::vector<std::string> items;
    for (const SecondaryIndex& index : schema.indexes)
        items.push_back(std::string("{\"name\":") + json_string(utf8_of(index.name, text)) +
                        ",\"fields\":" + json_names(field_names(index.fields, fields)) +
                        ",\"unique\":" + json_bool(index.unique) +
                        ",\"case_insensitive\":" + json_bool(index.case_insensitive) +
                        ",\"descending\":" + json_bool(index.descending) + "}");
    std::string text_out = ",\"indexes\":[" + joined(items, ",") + "]";
    items.clear();
    for (const FieldCheck& check : schema.checks) {
        const ExportField& field = fields[check.field];
        items.push_back("{\"field\":" + json_string(field.name) + ",\"required\":" + json_bool(check.required) +
                        ",\"minimum\":" + json_value(field, check.minimum, conversion) +
                        ",\"maximum\":" + json_value(field, check.maximum, conversion) +
                        ",\"default\":" + json_value(field, check.default_value, conversion) +
                        ",\"picture\":" + json_text(check.picture, text) + ",\"lookup\":" + json_text(check.lookup, text) +
                        "}");
    }
    text_out += ",\"checks\":[" + joined(items, ",") + "]";
    items.clear();
    for (size_t i = 0; i < schema.references.size(); ++i) {
        const TableReference& reference = schema.references[i];
        items.push_back("{\"name\":" + json_string(utf8_of(reference.name, text)) +
                        ",\"fields\":" + json_names(field_names(reference.fields, fields)) +
                        ",\"parent\":" + json_string(utf8_of(reference.parent, text)) +
                        ",\"parent_fields\":" + json_names(parent_field_names(reference, parents[i])) +
                        ",\"on_update\":\"" + (reference.cascade ? "cascade" : "restrict") + "\"}");
    }
    return text_out + ",\"references\":[" + joined(items, ",") + "]";
}
