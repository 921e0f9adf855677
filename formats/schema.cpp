#include "formats/schema.h"

namespace {

std::string utf8_of(const std::string& stored, TextConversion& text)
{
    return converted_text(text, reinterpret_cast<const uint8_t*>(stored.data()), stored.size());
}

std::string joined(const std::vector<std::string>& parts, const char* between)
{
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i != 0)
            text += between;
        text += parts[i];
    }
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
    std::string words;
    for (auto [set, word] : {std::pair{index.unique, "unique"}, std::pair{index.case_insensitive, "case-insensitive"},
                             std::pair{index.descending, "descending"}})
        if (set)
            words.append(words.empty() ? "; " : ", ").append(word);
    return words;
}

std::string check_words(const FieldCheck& check, const std::vector<ExportField>& fields, TextConversion& text)
{
    const ExportField& field = fields[check.field];
    std::string words = field.name;
    const char* between = " ";
    auto add = [&](const char* word, const std::string& value) {
        words.append(between).append(word).append(value);
        between = ", ";
    };
    if (check.required)
        add("required", "");
    for (auto [word, value] : {std::pair{"minimum ", &check.minimum}, std::pair{"maximum ", &check.maximum},
                               std::pair{"default ", &check.default_value}})
        if (value->present)
            add(word, check_value_cell(field, *value, text, Format::csv));
    if (!check.picture.empty())
        add("picture ", utf8_of(check.picture, text));
    if (!check.lookup.empty())
        add("lookup in ", utf8_of(check.lookup, text));
    return words;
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
    tail.reserve(512);
    auto names = [&](const std::vector<uint16_t>& positions) {
        for (size_t i = 0; i < positions.size(); ++i)
            tail.append(i == 0 ? "" : ", ").append(fields[positions[i]].name);
    };
    for (const SecondaryIndex& index : schema.indexes) {
        tail.append("; index ").append(utf8_of(index.name, text)).append(" (");
        names(index.fields);
        tail.append(index_words(index)).append(")");
    }
    for (size_t i = 0; i < schema.checks.size(); ++i)
        tail.append(i == 0 ? "; checks: " : "; ").append(check_words(schema.checks[i], fields, text));
    for (size_t i = 0; i < schema.references.size(); ++i) {
        const TableReference& reference = schema.references[i];
        tail.append("; reference ").append(utf8_of(reference.name, text)).append(" (");
        names(reference.fields);
        tail.append(") to ").append(utf8_of(reference.parent, text)).append(" (");
        tail.append(joined(parent_field_names(reference, parents[i]), ", "));
        tail.append("), on update ").append(reference.cascade ? "cascade" : "restrict");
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
