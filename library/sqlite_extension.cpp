// paradox: a loadable SQLite extension over libdbscribe's handles.
//
//     .load ./paradox
//     CREATE VIRTUAL TABLE cust USING paradox('data/CUST.DB', codepage=850, memo='data/CUST.MB', salvage=1);
//     SELECT * FROM paradox_tables('data');
//     SELECT record->>'City' FROM paradox('data/CUST.DB', 'codepage=850');
//
// Each table's columns are its fields, of the types dbscribe-export's
// --sqlite gives; each cursor reads the table through a handle of its own.
// SQLite fixes a table's columns as a statement is prepared, before a
// table-valued call's arguments are known, so paradox('T.DB') called so
// has one column, each record as a JSON object.
#include <sqlite3ext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "library/dbscribe.h"
#include "library/sqlite_extension.h"

SQLITE_EXTENSION_INIT1

namespace {

struct ParadoxTable {
    sqlite3_vtab base{};
    TableOptions options;
    std::vector<int> types;  // of each field, Paradox's code
    int64_t records = 0;
    bool records_form = false;  // paradox('T.DB') as a table-valued function: a JSON object a record
};

// The columns of the table-valued form.
enum RecordsColumn { record_column, path_column, options_column };

struct ParadoxCursor {
    sqlite3_vtab_cursor base{};
    dbscribe_table* table = nullptr;
    int64_t row = 0;
    bool at_end = true;
    // The table-valued form: its arguments, and the records' JSON keys.
    std::string path, options;
    std::vector<std::string> keys;
};

// The column type --sqlite gives a field of the type.
const char* column_type(int type)
{
    switch (type) {
    case 3:   // SHORT
    case 4:   // LONG
    case 22:  // AUTOINC
    case 9: return "INTEGER";  // LOGICAL
    case 5:                    // DOLLAR
    case 6: return "REAL";     // NUMERIC
    case 13:
    case 14:
    case 15:
    case 16:
    case 24: return "BLOB";
    default: return "TEXT";
    }
}

std::string folded(std::string name)
{
    for (char& c : name)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return name;
}

std::string quoted(const std::string& name)
{
    std::string text = "\"";
    for (char c : name)
        text += c == '"' ? std::string("\"\"") : std::string(1, c);
    return text + "\"";
}

int connect(sqlite3* db, void*, int argc, const char* const* argv, sqlite3_vtab** vtab, char** message)
{
    auto* table = new ParadoxTable;
    if (argc == 3) {
        table->records_form = true;
        int result = sqlite3_declare_vtab(db, "CREATE TABLE x(record TEXT, path HIDDEN, options HIDDEN)");
        if (result != SQLITE_OK) {
            delete table;
            return result;
        }
        *vtab = &table->base;
        return SQLITE_OK;
    }
    std::string error;
    dbscribe_table* handle = nullptr;
    if (!read_options(argc, argv, table->options, error) || open_handle(table->options, &handle) != DBSCRIBE_OK) {
        if (error.empty())
            error = dbscribe_errmsg(handle);
        dbscribe_close(handle);
        delete table;
        *message = sqlite3_mprintf("%s", error.c_str());
        return SQLITE_ERROR;
    }
    std::string schema = "CREATE TABLE x(";
    std::vector<std::string> taken;
    for (int i = 0; i < dbscribe_field_count(handle); ++i) {
        std::string name = dbscribe_field_name(handle, i);
        if (name.empty())
            name = "field_" + std::to_string(i + 1);
        // SQLite's names are one whatever the case of their ASCII letters.
        std::string unique = name;
        for (int n = 2; std::find(taken.begin(), taken.end(), folded(unique)) != taken.end(); ++n)
            unique = name + "_" + std::to_string(n);
        taken.push_back(folded(unique));
        int type = dbscribe_field_type(handle, i);
        table->types.push_back(type);
        schema += std::string(i == 0 ? "" : ", ") + quoted(unique) + " " + column_type(type);
    }
    schema += ")";
    table->records = dbscribe_record_count(handle);
    dbscribe_close(handle);
    int result = sqlite3_declare_vtab(db, schema.c_str());
    if (result != SQLITE_OK) {
        delete table;
        return result;
    }
    *vtab = &table->base;
    return SQLITE_OK;
}

// The columns the statement uses, as the list of their numbers that filter
// passes to dbscribe_want_fields; SQLite's last bit stands for every column
// from 63 on.
char* used_columns(sqlite3_uint64 used, size_t columns)
{
    std::string list;
    for (size_t i = 0; i < columns; ++i) {
        if ((used >> (i < 63 ? i : 63)) & 1)
            list += std::to_string(i) + " ";
    }
    return sqlite3_mprintf("%s", list.c_str());
}

// The table-valued form takes its path and options as constraints; idxNum
// tells which were given, path first.
int records_best_index(sqlite3_index_info* info)
{
    int given[2] = {-1, -1};
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& constraint = info->aConstraint[i];
        if (constraint.iColumn != path_column && constraint.iColumn != options_column)
            continue;
        if (!constraint.usable || constraint.op != SQLITE_INDEX_CONSTRAINT_EQ)
            return SQLITE_CONSTRAINT;
        given[constraint.iColumn - path_column] = i;
    }
    int argument = 0;
    for (int n = 0; n < 2; ++n) {
        if (given[n] < 0)
            continue;
        info->aConstraintUsage[given[n]].argvIndex = ++argument;
        info->aConstraintUsage[given[n]].omit = 1;
        info->idxNum |= 1 << n;
    }
    info->estimatedCost = 1e6;
    return SQLITE_OK;
}

int best_index(sqlite3_vtab* vtab, sqlite3_index_info* info)
{
    auto* table = reinterpret_cast<ParadoxTable*>(vtab);
    if (table->records_form)
        return records_best_index(info);
    // Every plan is a scan: there is no index lookup, and a cost that
    // claimed one would only mislead the planner.
    info->estimatedCost = static_cast<double>(table->records) + 1;
    info->estimatedRows = table->records;
    info->idxStr = used_columns(info->colUsed, table->types.size());
    info->needToFreeIdxStr = 1;
    return info->idxStr == nullptr ? SQLITE_NOMEM : SQLITE_OK;
}

int disconnect(sqlite3_vtab* vtab)
{
    delete reinterpret_cast<ParadoxTable*>(vtab);
    return SQLITE_OK;
}

int open_cursor(sqlite3_vtab*, sqlite3_vtab_cursor** cursor)
{
    auto* made = new ParadoxCursor;
    *cursor = &made->base;
    return SQLITE_OK;
}

int close_cursor(sqlite3_vtab_cursor* cursor)
{
    auto* own = reinterpret_cast<ParadoxCursor*>(cursor);
    dbscribe_close(own->table);
    delete own;
    return SQLITE_OK;
}

// Moves to the next record; an error reaches SQLite with libdbscribe's message.
int step(ParadoxCursor& cursor)
{
    int result = dbscribe_step(cursor.table);
    if (result == DBSCRIBE_ROW) {
        ++cursor.row;
        return SQLITE_OK;
    }
    cursor.at_end = true;
    if (result == DBSCRIBE_DONE)
        return SQLITE_OK;
    sqlite3_free(cursor.base.pVtab->zErrMsg);
    cursor.base.pVtab->zErrMsg = sqlite3_mprintf("%s", dbscribe_errmsg(cursor.table));
    return SQLITE_ERROR;
}

// Tells the handle the columns that will be asked for, so that its steps read no other memo value.
void want_columns(dbscribe_table* handle, const char* list)
{
    std::vector<int> fields;
    char* end = nullptr;
    for (long field = 0; list != nullptr; list = end) {
        field = std::strtol(list, &end, 10);
        if (end == list)
            break;
        fields.push_back(static_cast<int>(field));
    }
    dbscribe_want_fields(handle, fields.data(), static_cast<int>(fields.size()));
}

int fail_cursor(sqlite3_vtab_cursor* cursor, const std::string& message)
{
    reinterpret_cast<ParadoxCursor*>(cursor)->at_end = true;
    sqlite3_free(cursor->pVtab->zErrMsg);
    cursor->pVtab->zErrMsg = sqlite3_mprintf("%s", message.c_str());
    return SQLITE_ERROR;
}

std::string text_argument(sqlite3_value* value)
{
    const unsigned char* text = sqlite3_value_text(value);
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

// The options of the table-valued form's call.
bool call_options(ParadoxCursor& cursor, int given, sqlite3_value** argv, TableOptions& options, std::string& error)
{
    if ((given & 1) == 0) {
        error = "paradox: the table's path is needed, as paradox('T.DB')";
        return false;
    }
    cursor.path = text_argument(argv[0]);
    cursor.options = (given & 2) != 0 ? text_argument(argv[1]) : "";
    return read_option_text(cursor.path, cursor.options, options, error);
}

int filter(sqlite3_vtab_cursor* cursor, int given, const char* used, int, sqlite3_value** argv)
{
    auto* own = reinterpret_cast<ParadoxCursor*>(cursor);
    auto* table = reinterpret_cast<ParadoxTable*>(cursor->pVtab);
    dbscribe_close(own->table);
    own->table = nullptr;
    own->row = 0;
    own->at_end = false;
    TableOptions options = table->options;
    std::string error;
    if (table->records_form && !call_options(*own, given, argv, options, error))
        return fail_cursor(cursor, error);
    if (open_handle(options, &own->table) != DBSCRIBE_OK)
        return fail_cursor(cursor, dbscribe_errmsg(own->table));
    if (table->records_form)
        own->keys = json_keys(own->table);
    else
        want_columns(own->table, used);
    return step(*own);
}

int next(sqlite3_vtab_cursor* cursor)
{
    return step(*reinterpret_cast<ParadoxCursor*>(cursor));
}

int eof(sqlite3_vtab_cursor* cursor)
{
    return reinterpret_cast<ParadoxCursor*>(cursor)->at_end;
}

// A column of the table-valued form: the record's JSON object, or an argument.
void records_column(ParadoxCursor& cursor, sqlite3_context* context, int column)
{
    if (column == record_column) {
        std::string json = record_json(cursor.table, cursor.keys);
        sqlite3_result_text64(context, json.data(), json.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        return;
    }
    const std::string& argument = column == path_column ? cursor.path : cursor.options;
    sqlite3_result_text64(context, argument.data(), argument.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

int column(sqlite3_vtab_cursor* cursor, sqlite3_context* context, int field)
{
    if (reinterpret_cast<ParadoxTable*>(cursor->pVtab)->records_form) {
        records_column(*reinterpret_cast<ParadoxCursor*>(cursor), context, field);
        return SQLITE_OK;
    }
    dbscribe_table* t = reinterpret_cast<ParadoxCursor*>(cursor)->table;
    switch (dbscribe_column_type(t, field)) {
    case DBSCRIBE_NULL: sqlite3_result_null(context); break;
    case DBSCRIBE_INTEGER:
    case DBSCRIBE_BOOLEAN: sqlite3_result_int64(context, dbscribe_column_int64(t, field)); break;
    case DBSCRIBE_DOUBLE:
        // An amount is stored as --sqlite stores it: the double of its 15 digits.
        sqlite3_result_double(context, dbscribe_column_amount(t, field));
        break;
    case DBSCRIBE_BYTES:
        sqlite3_result_blob64(context, dbscribe_column_blob(t, field), dbscribe_column_bytes(t, field),
                              SQLITE_TRANSIENT);
        break;
    default: {
        const char* text = dbscribe_column_text(t, field);
        sqlite3_result_text64(context, text, dbscribe_column_bytes(t, field), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    }
    return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* id)
{
    *id = reinterpret_cast<ParadoxCursor*>(cursor)->row;
    return SQLITE_OK;
}

sqlite3_module paradox_module()
{
    sqlite3_module module{};
    module.iVersion = 1;
    module.xCreate = connect;
    module.xConnect = connect;
    module.xBestIndex = best_index;
    module.xDisconnect = disconnect;
    module.xDestroy = disconnect;
    module.xOpen = open_cursor;
    module.xClose = close_cursor;
    module.xFilter = filter;
    module.xNext = next;
    module.xEof = eof;
    module.xColumn = column;
    module.xRowid = rowid;
    return module;
}

}  // namespace

#if defined(_WIN32)
#define PARADOX_EXPORT __declspec(dllexport)
#else
#define PARADOX_EXPORT __attribute__((visibility("default")))
#endif

extern "C" PARADOX_EXPORT int sqlite3_paradox_init(sqlite3* db, char**,
                                                                           const sqlite3_api_routines* api)
{
    SQLITE_EXTENSION_INIT2(api);
    static const sqlite3_module module = paradox_module();
    static const sqlite3_module tables = tables_module();
    int result = sqlite3_create_module(db, "paradox", &module, nullptr);
    return result == SQLITE_OK ? sqlite3_create_module(db, "paradox_tables", &tables, nullptr) : result;
}
