// The companion files' indexes, checks and references of an open table,
// read beside it the first time one is asked for.
#include "library/handle.h"
#include "system/files.h"
#include "system/paths.h"

namespace {

std::string utf8_of(const dbscribe_table& t, const std::string& stored)
{
    TextConversion text = t.text;
    return converted_text(text, reinterpret_cast<const uint8_t*>(stored.data()), stored.size());
}

void read_schema(dbscribe_table& t)
{
    t.schema_read = true;
    PathParts parts = split_path(t.path);
    std::string directory = parts.drive + parts.directory;
    LibrarySchema& schema = t.schema;
    schema.companions = read_companions(t.path, directory_names(directory.empty() ? "." : directory), t.header);
    for (const SecondaryIndex& index : schema.companions.indexes)
        schema.index_names.push_back(utf8_of(t, index.name));
    for (const FieldCheck& check : schema.companions.checks) {
        LibraryCheck made{check.field, check.required, false, false, false, "", "", "", "", ""};
        made.has_minimum = check.minimum.present &&
                           stored_value_text(t, check.field, check.minimum.bytes.data(), made.minimum);
        made.has_maximum = check.maximum.present &&
                           stored_value_text(t, check.field, check.maximum.bytes.data(), made.maximum);
        made.has_default = check.default_value.present &&
                           stored_value_text(t, check.field, check.default_value.bytes.data(), made.default_value);
        made.picture = utf8_of(t, check.picture);
        made.lookup = utf8_of(t, check.lookup);
        schema.checks.push_back(made);
    }
    for (std::string& notice : schema.companions.notices)
        notice = valid_utf8(notice, true);
    for (const TableReference& reference : schema.companions.references) {
        schema.reference_names.push_back(utf8_of(t, reference.name));
        schema.reference_parents.push_back(utf8_of(t, reference.parent));
    }
}

// The schema of an open table; null for none or no table.
LibrarySchema* schema_of(dbscribe_table* t)
{
    if (t == nullptr || !t->opened)
        return nullptr;
    if (!t->schema_read)
        read_schema(*t);
    return &t->schema;
}

template <typename Item>
const Item* item(dbscribe_table* t, const std::vector<Item> LibrarySchema::*list, int i)
{
    LibrarySchema* schema = schema_of(t);
    if (schema == nullptr || i < 0 || static_cast<size_t>(i) >= (schema->*list).size())
        return nullptr;
    return &(schema->*list)[static_cast<size_t>(i)];
}

const SecondaryIndex* index_at(dbscribe_table* t, int i)
{
    LibrarySchema* schema = schema_of(t);
    if (schema == nullptr || i < 0 || static_cast<size_t>(i) >= schema->companions.indexes.size())
        return nullptr;
    return &schema->companions.indexes[static_cast<size_t>(i)];
}

const TableReference* reference_at(dbscribe_table* t, int i)
{
    LibrarySchema* schema = schema_of(t);
    if (schema == nullptr || i < 0 || static_cast<size_t>(i) >= schema->companions.references.size())
        return nullptr;
    return &schema->companions.references[static_cast<size_t>(i)];
}

int position_at(const std::vector<uint16_t>* positions, int n)
{
    if (positions == nullptr || n < 0 || static_cast<size_t>(n) >= positions->size())
        return -1;
    return (*positions)[static_cast<size_t>(n)];
}

const char* text_or_null(const std::string* text)
{
    return text != nullptr ? text->c_str() : nullptr;
}

}  // namespace

extern "C" {

int dbscribe_index_count(dbscribe_table* t)
{
    LibrarySchema* schema = schema_of(t);
    return schema != nullptr ? static_cast<int>(schema->companions.indexes.size()) : 0;
}

const char* dbscribe_index_name(dbscribe_table* t, int index)
{
    return text_or_null(item(t, &LibrarySchema::index_names, index));
}

int dbscribe_index_field_count(dbscribe_table* t, int index)
{
    const SecondaryIndex* found = index_at(t, index);
    return found != nullptr ? static_cast<int>(found->fields.size()) : 0;
}

int dbscribe_index_field(dbscribe_table* t, int index, int n)
{
    const SecondaryIndex* found = index_at(t, index);
    return position_at(found != nullptr ? &found->fields : nullptr, n);
}

int dbscribe_index_is_unique(dbscribe_table* t, int index)
{
    const SecondaryIndex* found = index_at(t, index);
    return found != nullptr && found->unique;
}

int dbscribe_index_is_case_insensitive(dbscribe_table* t, int index)
{
    const SecondaryIndex* found = index_at(t, index);
    return found != nullptr && found->case_insensitive;
}

int dbscribe_index_is_descending(dbscribe_table* t, int index)
{
    const SecondaryIndex* found = index_at(t, index);
    return found != nullptr && found->descending;
}

int dbscribe_check_count(dbscribe_table* t)
{
    LibrarySchema* schema = schema_of(t);
    return schema != nullptr ? static_cast<int>(schema->checks.size()) : 0;
}

int dbscribe_check_field(dbscribe_table* t, int check)
{
    const LibraryCheck* found = item(t, &LibrarySchema::checks, check);
    return found != nullptr ? found->field : -1;
}

int dbscribe_check_is_required(dbscribe_table* t, int check)
{
    const LibraryCheck* found = item(t, &LibrarySchema::checks, check);
    return found != nullptr && found->required;
}

const char* dbscribe_check_minimum(dbscribe_table* t, int check)
{
    const LibraryCheck* found = item(t, &LibrarySchema::checks, check);
    return found != nullptr && found->has_minimum ? found->minimum.c_str() : nullptr;
}

const char* dbscribe_check_maximum(dbscribe_table* t, int check)
{
    const LibraryCheck* found = item(t, &LibrarySchema::checks, check);
    return found != nullptr && found->has_maximum ? found->maximum.c_str() : nullptr;
}

const char* dbscribe_check_default(dbscribe_table* t, int check)
{
    const LibraryCheck* found = item(t, &LibrarySchema::checks, check);
    return found != nullptr && found->has_default ? found->default_value.c_str() : nullptr;
}

const char* dbscribe_check_picture(dbscribe_table* t, int check)
{
    const LibraryCheck* found = item(t, &LibrarySchema::checks, check);
    return found != nullptr && !found->picture.empty() ? found->picture.c_str() : nullptr;
}

const char* dbscribe_check_lookup(dbscribe_table* t, int check)
{
    const LibraryCheck* found = item(t, &LibrarySchema::checks, check);
    return found != nullptr && !found->lookup.empty() ? found->lookup.c_str() : nullptr;
}

int dbscribe_reference_count(dbscribe_table* t)
{
    LibrarySchema* schema = schema_of(t);
    return schema != nullptr ? static_cast<int>(schema->companions.references.size()) : 0;
}

const char* dbscribe_reference_name(dbscribe_table* t, int reference)
{
    return text_or_null(item(t, &LibrarySchema::reference_names, reference));
}

const char* dbscribe_reference_parent(dbscribe_table* t, int reference)
{
    return text_or_null(item(t, &LibrarySchema::reference_parents, reference));
}

int dbscribe_reference_field_count(dbscribe_table* t, int reference)
{
    const TableReference* found = reference_at(t, reference);
    return found != nullptr ? static_cast<int>(found->fields.size()) : 0;
}

int dbscribe_reference_field(dbscribe_table* t, int reference, int n)
{
    const TableReference* found = reference_at(t, reference);
    return position_at(found != nullptr ? &found->fields : nullptr, n);
}

int dbscribe_reference_parent_field(dbscribe_table* t, int reference, int n)
{
    const TableReference* found = reference_at(t, reference);
    return position_at(found != nullptr ? &found->parent_fields : nullptr, n);
}

int dbscribe_reference_is_cascade(dbscribe_table* t, int reference)
{
    const TableReference* found = reference_at(t, reference);
    return found != nullptr && found->cascade;
}

int dbscribe_schema_notice_count(dbscribe_table* t)
{
    LibrarySchema* schema = schema_of(t);
    return schema != nullptr ? static_cast<int>(schema->companions.notices.size()) : 0;
}

const char* dbscribe_schema_notice(dbscribe_table* t, int notice)
{
    LibrarySchema* schema = schema_of(t);
    if (schema == nullptr || notice < 0 || static_cast<size_t>(notice) >= schema->companions.notices.size())
        return nullptr;
    return schema->companions.notices[static_cast<size_t>(notice)].c_str();
}

}  // extern "C"
