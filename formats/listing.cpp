#include "formats/listing.h"

#include "formats/cells.h"

namespace {

const char* const memo_states[] = {"found", "missing", "not needed"};

bool code_page_stated(const TableHeader& header)
{
    return header.later && header.code_page != 0;
}

std::string counted(unsigned long n, const char* what)
{
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

}  // namespace

const char* paradox_version(uint8_t file_version)
{
    if (file_version <= 3)
        return "3.0";
    if (file_version == 4)
        return "3.5";
    return file_version >= 12 ? "7" : file_version >= 10 ? "5" : "4";
}

const char* field_type_name(int16_t type)
{
    switch (type) {
    case ALPHA: return "ALPHA";
    case DATE: return "DATE";
    case SHORT: return "SHORT";
    case LONG: return "LONG";
    case DOLLAR: return "DOLLAR";
    case NUMERIC: return "NUMERIC";
    case LOGICAL: return "LOGICAL";
    case MEMO: return "MEMO";
    case BLOB: return "BLOB";
    case FMTMEMO: return "FMTMEMO";
    case OLE: return "OLE";
    case GRAPHIC: return "GRAPHIC";
    case TIME: return "TIME";
    case TIMESTAMP: return "TIMESTAMP";
    case AUTOINC: return "AUTOINC";
    case BCD: return "BCD";
    case BYTES: return "BYTES";
    default: return "unknown";
    }
}

bool needs_memo_file(const std::vector<ExportField>& fields)
{
    for (const ExportField& field : fields)
        if (field.type == MEMO || field.type == BLOB || field.type == FMTMEMO || field.type == OLE ||
            field.type == GRAPHIC)
            return true;
    return false;
}

std::string facts_line(const TableFacts& facts)
{
    const TableHeader& header = facts.header;
    std::string line = facts.path + ": Paradox " + paradox_version(header.file_version) + ", " +
                       counted(header.record_count, "record") + ", " +
                       counted(static_cast<unsigned long>(header.field_count), "field") + ", code page ";
    line += code_page_stated(header) ? std::to_string(header.code_page) : "437 (none stated)";
    if (header.key != 0)
        line += ", protected";
    line += std::string(", memo file ") + memo_states[static_cast<int>(facts.memo)] + ", " +
            counted(key_fields(header), "key field");
    return line + "\n";
}

std::string facts_json(const TableFacts& facts, const std::vector<ExportField>& fields)
{
    const TableHeader& header = facts.header;
    std::string text = "{\"path\":" + json_string(facts.path) + ",\"version\":\"" +
                       paradox_version(header.file_version) + "\",\"records\":" + std::to_string(header.record_count) +
                       ",\"code_page\":" + std::to_string(code_page_stated(header) ? header.code_page : 437) +
                       ",\"code_page_stated\":" + (code_page_stated(header) ? "true" : "false") +
                       ",\"protected\":" + (header.key != 0 ? "true" : "false") + ",\"memo_file\":\"" +
                       memo_states[static_cast<int>(facts.memo)] + "\",\"key_fields\":" +
                       std::to_string(key_fields(header)) + ",\"fields\":[";
    for (size_t i = 0; i < fields.size(); ++i) {
        const ExportField& field = fields[i];
        text += std::string(i == 0 ? "" : ",") + "{\"name\":" + json_string(field.name) + ",\"type\":\"" +
                field_type_name(field.type) + "\",\"size\":";
        // A BCD field's size byte holds its decimal places; its value takes 17 bytes.
        text += field.type == BCD ? "17,\"places\":" + std::to_string(field.size) : std::to_string(field.size);
        text += "}";
    }
    return text + "]}\n";
}
