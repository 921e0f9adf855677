#include "export/list.h"

#include <cstdio>

#include "export/arguments.h"
#include "export/messages.h"
#include "formats/cells.h"
#include "formats/codepage.h"
#include "formats/listing.h"
#include "formats/schema.h"
#include "export/schema.h"
#include "system/files.h"
#include "system/paths.h"
#include "system/process.h"
#include "table/chain.h"
#include "table/memo.h"

namespace {

// The table's line or JSON object, its indexes, checks and references
// after its own facts; the notices of its companion files told first.
std::string listing(const CommandLine& line, const TableFacts& facts, const std::vector<ExportField>& fields,
                    const TextConversion& text, const std::vector<std::string>& names, DirectoryCompanions& grouped)
{
    group_companions(names, grouped);
    Companions schema = read_companions(facts.path, companion_names(facts.path, names, grouped), facts.header);
    tell_companion_notices({}, schema, line.quiet);
    PathParts parts = split_path(facts.path);
    std::vector<std::vector<std::string>> parents;
    for (const TableReference& reference : schema.references) {
        std::string parent = parent_table_path(reference, parts.drive + parts.directory, names);
        parents.push_back(parent.empty() ? std::vector<std::string>{} : table_field_names(line, parent));
    }
    if (export_settings.format == Format::jsonl) {
        std::string json = facts_json(facts, fields);
        // The object's last member is its fields; the schema's members follow them.
        json.insert(json.size() - 2, schema_json(schema, fields, text, parents));
        return json;
    }
    std::string text_line = facts_line(facts);
    text_line.insert(text_line.size() - 1, schema_tail(schema, fields, text, parents));
    return text_line;
}

// Lists one table; false after its message.
bool list_table(const CommandLine& line, const std::string& argument, DirectoryNames& directories,
                DirectoryCompanions& grouped)
{
    const std::vector<std::string>& names = names_beside(argument, directories);
    std::string table_path;
    FILE* table = open_named_table(argument, names, table_path);
    if (table == nullptr)
        return false;
    HeaderBytes buffer;
    MemoReader memo;
    TextConversion text;
    TableFacts facts{table_path, {}, MemoFileState::not_needed, {ChainDamage::none, 0, 0, 0, {}}};
    bool listed = false;
    std::vector<ExportField> fields;
    int unknown = 0;
    if (load_table_header(table, buffer.bytes, facts.header) != HeaderFault::none) {
        message("%s: invalid table header", table_path.c_str());
    } else if (unsigned code_page = code_page_of(line, facts.header); !begin_text_conversion(text, code_page, line.raw)) {
        message("%s: code page %u is not known here", table_path.c_str(), code_page);
    } else if (!plan_export_fields(facts.header, export_settings.format, memo, text, fields, unknown)) {
        message("%s: field %d has a type this program does not know (%d)", table_path.c_str(), unknown + 1,
                field_desc(facts.header, unknown).type);
    } else {
        if (needs_memo_file(fields))
            facts.memo = open_memo_file(memo, table_path.c_str(), &names).known ? MemoFileState::found
                                                                                : MemoFileState::missing;
        close_memo_file(memo);
        facts.chain = plan_chain(table, facts.header);
        listed = print_text(listing(line, facts, fields, text, names, grouped));
    }
    close_file(table);
    return listed;
}

}  // namespace

int list_tables(const CommandLine& line, DirectoryNames directories)
{
    tell_skipped_companions(line.companions_skipped, line.quiet);
    DirectoryCompanions grouped;
    size_t failed = 0;
    for (const std::string& argument : line.tables)
        if (!list_table(line, argument, directories, grouped))
            ++failed;
    tell_failed_tables(failed, 0, line.tables.size());
    return failed == 0 ? 0 : 1;
}
