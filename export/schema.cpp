#include "export/schema.h"

#include <cstring>


#include "formats/codepage.h"
#include "system/files.h"
#include "system/paths.h"
#include "table/header.h"

void group_companions(const std::vector<std::string>& names, DirectoryCompanions& grouped)
{
    if (grouped.find(&names) == grouped.end())
        grouped.emplace(&names, group_companion_names(names));
}

std::vector<std::string> companion_names(const std::string& table_path, const std::vector<std::string>& names,
                                         const DirectoryCompanions& grouped)
{
    auto directory = grouped.find(&names);
    if (directory == grouped.end())
        return {};
    std::string base = split_path(table_path).base;
    for (char& c : base)
        c = fold_letter(c);
    auto found = directory->second.find(base);
    return found != directory->second.end() ? found->second : std::vector<std::string>{};
}

void tell_companion_notices(const Messages& to, const Companions& schema, bool quiet)
{
    if (quiet)
        return;
    for (const std::string& notice : schema.notices)
        tell(to, "%s", valid_utf8(notice, true).c_str());
}

std::string parent_table_path(const TableReference& reference, const std::string& directory,
                              const std::vector<std::string>& names)
{
    std::string base = stored_table_base(reference.parent);
    for (const std::string& name : names) {
        PathParts parts = split_path(name);
        if (same_but_case(parts.base.c_str(), base.c_str()) && same_but_case(parts.extension.c_str(), ".DB"))
            return directory + name;
    }
    return "";
}

std::vector<std::string> table_field_names(const CommandLine& line, const std::string& path, unsigned* keys)
{
    std::vector<std::string> names;
    FILE* table = open_table(path);
    if (table == nullptr)
        return names;
    HeaderBytes buffer;
    TableHeader header;
    TextConversion text;
    if (load_table_header(table, buffer.bytes, header) == HeaderFault::none &&
        begin_text_conversion(text, code_page_of(line, header), line.raw)) {
        const char* name = first_field_name(header);
        for (int i = 0; i < header.field_count; ++i) {
            size_t length = std::strlen(name);
            names.push_back(converted_text(text, reinterpret_cast<const uint8_t*>(name), length));
            name += length + 1;
        }
        if (keys != nullptr)
            *keys = primary_key_fields(header);
    }
    close_file(table);
    return names;
}
