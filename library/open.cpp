#include <cstring>
#include <new>

#include "library/handle.h"
#include "table/chain.h"
#include "system/files.h"

namespace {

TableState state_of(const uint8_t* header)
{
    TableState state{};
    std::memcpy(state.data(), header + 0x06, 12);
    std::memcpy(state.data() + 12, header + 0x2D, 2);
    return state;
}

// The header, its fields, the memo file and the texts' conversion; a result code.
int open_table_file(dbscribe_table& t, const char* memo_path, unsigned code_page, bool force_code_page)
{
    t.file = open_table(t.path);
    if (t.file == nullptr && is_directory(t.path))
        return fail_with(t, DBSCRIBE_CANTOPEN, t.path + ": is a directory");
    if (t.file == nullptr)
        return fail_with(t, DBSCRIBE_CANTOPEN, t.path + ": " + system_reason());
    t.read_buffer.resize(1 << 18);
    use_buffer(t.file, t.read_buffer.data(), t.read_buffer.size());
    if (t.header_bytes.bytes == nullptr)
        return fail_with(t, DBSCRIBE_NOMEM, "not enough memory");
    if (load_table_header(t.file, t.header_bytes.bytes, t.header) != HeaderFault::none)
        return fail_with(t, DBSCRIBE_NOTATABLE, t.path + ": invalid table header");
    const TableHeader& header = t.header;
    if (force_code_page)
        t.code_page = code_page;
    else if (header.later && header.code_page != 0)
        t.code_page = header.code_page;
    else
        t.code_page = code_page != 0 ? code_page : 437;
    if (!begin_text_conversion(t.text, t.code_page, false))
        return fail_with(t, DBSCRIBE_CODEPAGE, t.path + ": code page " + std::to_string(t.code_page) + " is not known here");
    t.memo_path = memo_path != nullptr ? std::string(memo_path) : ::memo_path(t.path.c_str());
    if (memo_path != nullptr)
        open_memo_file_at(t.memo, t.memo_path);
    else
        open_memo_file(t.memo, t.path.c_str());
    use_memo_key(t.memo, header.key);
    const char* name = first_field_name(header);
    uint16_t offset = 0;
    for (int p = 0; p < header.field_count; ++p) {
        FieldDesc desc = field_desc(header, p);
        if (!known_field_type(desc.type, header.later))
            return fail_with(t, DBSCRIBE_FIELDTYPE, t.path + ": field " + std::to_string(p + 1) +
                                                        " has a type this library does not know (" +
                                                        std::to_string(desc.type) + ")");
        t.fields.push_back(LibraryField{converted_text(t.text, reinterpret_cast<const uint8_t*>(name), std::strlen(name)),
                                        desc.type, desc.size, desc.width, offset});
        offset = static_cast<uint16_t>(offset + desc.width);
        name += std::strlen(name) + 1;
    }
    t.values.resize(t.fields.size());
    for (size_t i = 0; i < t.fields.size(); ++i) {
        if (keeps_in_memo_file(t.fields[i].type))
            t.read_at_step.push_back(i);
    }
    t.state = state_of(t.header_bytes.bytes);
    begin_walk(t.walk, t.file, t.header, true);
    return DBSCRIBE_OK;
}

const LibraryField* field_of(const dbscribe_table* t, int field)
{
    if (t == nullptr || field < 0 || static_cast<size_t>(field) >= t->fields.size())
        return nullptr;
    return &t->fields[static_cast<size_t>(field)];
}

}  // namespace

bool table_changed(const dbscribe_table& t)
{
    // A new file put in the table's place leaves the one being read as it was.
    FILE* now = open_table(t.path);
    if (now == nullptr)
        return false;
    uint8_t start[0x2F];
    bool changed = same_file(stream_file_id(now), stream_file_id(t.file)) &&
                   (!read_bytes(now, start, sizeof start) || state_of(start) != t.state);
    close_file(now);
    return changed;
}

int fail_with(dbscribe_table& table, int code, const std::string& message)
{
    table.code = code;
    table.message = message;
    return code;
}

extern "C" {

int dbscribe_open(const char* path, dbscribe_table** table)
{
    return dbscribe_open_v2(path, nullptr, 0, 0, table);
}

int dbscribe_open_v2(const char* path, const char* memo_path, unsigned code_page, int force_code_page,
                     dbscribe_table** table)
{
    if (table == nullptr)
        return DBSCRIBE_MISUSE;
    *table = new (std::nothrow) dbscribe_table;
    if (*table == nullptr)
        return DBSCRIBE_NOMEM;
    if (path == nullptr)
        return fail_with(**table, DBSCRIBE_MISUSE, "no path given");
    (*table)->path = path;
    int code = open_table_file(**table, memo_path, code_page, force_code_page != 0);
    // A failed open tells nothing of a header that may be noise.
    (*table)->opened = code == DBSCRIBE_OK;
    if (code != DBSCRIBE_OK)
        (*table)->fields.clear();
    return code;
}

int dbscribe_close(dbscribe_table* table)
{
    if (table == nullptr)
        return DBSCRIBE_OK;
    close_memo_file(table->memo);
    if (table->file != nullptr)
        close_file(table->file);
    delete table;
    return DBSCRIBE_OK;
}

int dbscribe_errcode(const dbscribe_table* table)
{
    return table == nullptr ? DBSCRIBE_NOMEM : table->code;
}

const char* dbscribe_errmsg(const dbscribe_table* table)
{
    return table == nullptr ? "not enough memory" : table->message.c_str();
}

const char* dbscribe_errstr(int code)
{
    switch (code) {
    case DBSCRIBE_OK: return "not an error";
    case DBSCRIBE_CANTOPEN: return "the table cannot be opened";
    case DBSCRIBE_NOTATABLE: return "not a Paradox table";
    case DBSCRIBE_FIELDTYPE: return "a field of an unknown type";
    case DBSCRIBE_CODEPAGE: return "the code page is not known";
    case DBSCRIBE_DAMAGED: return "the table is damaged";
    case DBSCRIBE_MEMO: return "the memo file is missing or damaged";
    case DBSCRIBE_IOERR: return "reading failed";
    case DBSCRIBE_MISUSE: return "no such field, record or table";
    case DBSCRIBE_NOMEM: return "not enough memory";
    case DBSCRIBE_CHANGED: return "the table changed while it was read";
    case DBSCRIBE_ROW: return "a record is at hand";
    case DBSCRIBE_DONE: return "every record was read";
    default: return "an unknown result code";
    }
}

const char* dbscribe_version(const dbscribe_table* table)
{
    return table == nullptr || !table->opened ? "" : paradox_version(table->header.file_version);
}

int64_t dbscribe_record_count(const dbscribe_table* table)
{
    return table == nullptr || !table->opened ? 0 : table->header.record_count;
}

unsigned dbscribe_code_page(const dbscribe_table* table)
{
    return table == nullptr || !table->opened ? 0 : table->code_page;
}

int dbscribe_is_protected(const dbscribe_table* table)
{
    return table != nullptr && table->opened && table->header.key != 0;
}

int dbscribe_key_fields(const dbscribe_table* table)
{
    return table == nullptr || !table->opened ? 0 : static_cast<int>(primary_key_fields(table->header));
}

int dbscribe_field_count(const dbscribe_table* table)
{
    return table == nullptr ? 0 : static_cast<int>(table->fields.size());
}

const char* dbscribe_field_name(const dbscribe_table* table, int field)
{
    const LibraryField* f = field_of(table, field);
    return f == nullptr ? nullptr : f->name.c_str();
}

int dbscribe_field_type(const dbscribe_table* table, int field)
{
    const LibraryField* f = field_of(table, field);
    return f == nullptr ? 0 : f->type;
}

const char* dbscribe_field_type_name(const dbscribe_table* table, int field)
{
    const LibraryField* f = field_of(table, field);
    return f == nullptr ? nullptr : field_type_name(f->type);
}

int dbscribe_field_size(const dbscribe_table* table, int field)
{
    const LibraryField* f = field_of(table, field);
    return f == nullptr ? 0 : f->width;
}

int dbscribe_field_places(const dbscribe_table* table, int field)
{
    const LibraryField* f = field_of(table, field);
    return f == nullptr || f->type != BCD ? 0 : f->size;
}

const char* dbscribe_libversion(void)
{
    return DBSCRIBE_VERSION;
}

}  // extern "C"

extern "C" int dbscribe_salvage(dbscribe_table* t)
{
    if (t == nullptr || !t->opened || t->stepped)
        return DBSCRIBE_MISUSE;
    t->salvage = true;
    t->plan = plan_chain(t->file, t->header);
    if (t->plan.damage != ChainDamage::none)
        begin_walk(t->walk, t->file, t->header, true, &t->plan.blocks);
    return DBSCRIBE_OK;
}

extern "C" int dbscribe_want_fields(dbscribe_table* t, const int* fields, int count)
{
    if (t == nullptr || !t->opened || count < 0 || (fields == nullptr && count > 0))
        return DBSCRIBE_MISUSE;
    std::vector<uint8_t> chosen(t->fields.size(), 0);
    for (int i = 0; i < count; ++i) {
        if (fields[i] < 0 || static_cast<size_t>(fields[i]) >= chosen.size())
            return DBSCRIBE_MISUSE;
        chosen[static_cast<size_t>(fields[i])] = 1;
    }
    t->read_at_step.clear();
    for (size_t i = 0; i < chosen.size(); ++i) {
        if (chosen[i] && keeps_in_memo_file(t->fields[i].type))
            t->read_at_step.push_back(i);
    }
    return DBSCRIBE_OK;
}

extern "C" const char* dbscribe_damage(dbscribe_table* t)
{
    if (t == nullptr || !t->opened)
        return nullptr;
    // A stream of its own, so that the records' walk keeps its place.
    FILE* file = open_table(t->path);
    if (file == nullptr)
        return nullptr;
    ChainPlan plan = plan_chain(file, t->header);
    close_file(file);
    if (plan.damage == ChainDamage::none)
        return nullptr;
    t->damage = std::string(plan.damage == ChainDamage::broken ? "damaged block chain" : "the table ends") + " after " +
                std::to_string(plan.records_before) + " of " + std::to_string(t->header.record_count) + " records";
    return t->damage.c_str();
}
