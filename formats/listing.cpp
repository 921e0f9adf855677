#include "formats/listing.h"

#include "formats/cells.h"
#include "formats/codepage.h"

namespace {

// Indexed by MemoFileState cast to int, so the order must follow the enum's: found, missing,
// not_needed.
const char* const memo_states[] = {"found", "missing", "not needed"};

// False both for a header without later set and for a code page of 0; both outputs then give 437.
bool code_page_stated(const TableHeader& header)
{
    return header.later && header.code_page != 0;
}

// Adds a plain s for every n but 1: 0 gives "0 records", 1 gives "1 record".
std::string counted(unsigned long n, const char* what)
{
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// Whatever is not broken reads as the table ending early, so callers must rule out
// ChainDamage::none first.
const char* damage_name(ChainDamage damage)
{
    return damage == ChainDamage::broken ? "damaged block chain" : "the table ends";
}

// With 28 records before the damage and 168 after it, 196 are kept.
uint32_t salvage_keeps(const ChainPlan& chain)
{
    return chain.records_before + chain.records_after;
}

std::string damage_text(const TableFacts& facts)
{
    const ChainPlan& chain = facts.chain;
    uint32_t count = facts.header.record_count;
    std::string text = std::string(", ") + damage_name(chain.damage) + " after " + std::to_string(chain.records_before) +
                       " of " + std::to_string(count) + " records, ";
    // A last sound block of 0 means that no block before the damage could be followed, so the
    // chain fails at block 1 itself.
    text += chain.last_sound_block == 0 ? "at block 1" : "past block " + std::to_string(chain.last_sound_block);
    // The loss is an unsigned difference, 224 - 196 = 28, so the kept records must not outnumber
    // the header's count.
    return text + "; --salvage keeps " + std::to_string(salvage_keeps(chain)) + ", " +
           std::to_string(count - salvage_keeps(chain)) + " lost";
}

std::string damage_json(const TableFacts& facts)
{
    const ChainPlan& chain = facts.chain;
    // An unharmed table still gets the damage key, with null as its value, so that each object has
    // the same keys.
    if (chain.damage == ChainDamage::none)
        return "null";
    return std::string("{\"kind\":\"") + damage_name(chain.damage) +
           "\",\"records_before\":" + std::to_string(chain.records_before) +
           ",\"last_sound_block\":" + std::to_string(chain.last_sound_block) +
           ",\"salvage_keeps\":" + std::to_string(salvage_keeps(chain)) +
           ",\"salvage_loses\":" + std::to_string(facts.header.record_count - salvage_keeps(chain)) + "}";
}

}  // namespace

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
    std::string line = valid_utf8(facts.path, true) + ": Paradox " + paradox_version(header.file_version) + ", " +
                       counted(header.record_count, "record") + ", " +
                       counted(static_cast<unsigned long>(header.field_count), "field") + ", code page ";
    line += code_page_stated(header) ? std::to_string(header.code_page) : "437 (none stated)";
    if (header.key != 0)
        line += ", protected";
    line += std::string(", memo file ") + memo_states[static_cast<int>(facts.memo)] + ", " +
            counted(key_fields(header), "key field");
    if (facts.chain.damage != ChainDamage::none)
        line += damage_text(facts);
    return line + "\n";
}

std::string facts_json(const TableFacts& facts, const std::vector<ExportField>& fields)
{
    const TableHeader& header = facts.header;
    std::string text = "{\"path\":" + json_string(valid_utf8(facts.path)) + ",\"version\":\"" +
                       paradox_version(header.file_version) + "\",\"records\":" + std::to_string(header.record_count) +
                       ",\"code_page\":" + std::to_string(code_page_stated(header) ? header.code_page : 437) +
                       ",\"code_page_stated\":" + (code_page_stated(header) ? "true" : "false") +
                       ",\"protected\":" + (header.key != 0 ? "true" : "false") + ",\"memo_file\":\"" +
                       memo_states[static_cast<int>(facts.memo)] + "\",\"key_fields\":" +
                       std::to_string(key_fields(header)) + ",\"damage\":" + damage_json(facts) + ",\"fields\":[";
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
