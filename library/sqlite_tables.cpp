// paradox_tables('dir'), the eponymous table of the extension: a row for
// each table of a folder, with what --list -f jsonl says of it.
#include <sqlite3ext.h>

#include <string>
#include <vector>

#include "library/dbscribe.h"
#include "library/sqlite_extension.h"
#include "system/files.h"

SQLITE_EXTENSION_INIT3

namespace {

// paradox_tables('dir'): a row for each table of a folder (.db in any case, in name order).
enum TablesColumn { tables_name, tables_version, tables_records, tables_code_page, tables_protected,
                    tables_key_fields, tables_damage, tables_directory };

struct TablesCursor {
    sqlite3_vtab_cursor base{};
    std::vector<std::string> paths;
    size_t at = 0;
    dbscribe_table* table = nullptr;  // of the row at hand
};

int tables_connect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** vtab, char**)
{
    int result = sqlite3_declare_vtab(db, "CREATE TABLE x(name TEXT, version TEXT, records INTEGER, code_page INTEGER, "
                                          "protected INTEGER, key_fields INTEGER, damage TEXT, dir HIDDEN)");
    if (result != SQLITE_OK)
        return result;
    *vtab = new sqlite3_vtab{};
    return SQLITE_OK;
}

int tables_best_index(sqlite3_vtab* vtab, sqlite3_index_info* info)
{
    for (int i = 0; i < info->nConstraint; ++i)
        if (info->aConstraint[i].iColumn == tables_directory && info->aConstraint[i].op == SQLITE_INDEX_CONSTRAINT_EQ &&
            info->aConstraint[i].usable) {
            info->aConstraintUsage[i].argvIndex = 1;
            info->aConstraintUsage[i].omit = 1;
            info->estimatedCost = 1000;
            return SQLITE_OK;
        }
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("paradox_tables needs a folder, as paradox_tables('data')");
    return SQLITE_CONSTRAINT;
}

int tables_disconnect(sqlite3_vtab* vtab)
{
    delete vtab;
    return SQLITE_OK;
}

int tables_open(sqlite3_vtab*, sqlite3_vtab_cursor** cursor)
{
    *cursor = &(new TablesCursor)->base;
    return SQLITE_OK;
}

int tables_close(sqlite3_vtab_cursor* cursor)
{
    auto* own = reinterpret_cast<TablesCursor*>(cursor);
    dbscribe_close(own->table);
    delete own;
    return SQLITE_OK;
}

bool ends_in_db(const std::string& name)
{
    return name.size() > 3 && name[name.size() - 3] == '.' && (name[name.size() - 2] | 0x20) == 'd' &&
           (name[name.size() - 1] | 0x20) == 'b';
}

void open_row(TablesCursor& cursor)
{
    dbscribe_close(cursor.table);
    cursor.table = nullptr;
    if (cursor.at < cursor.paths.size())
        dbscribe_open(cursor.paths[cursor.at].c_str(), &cursor.table);
}

int tables_filter(sqlite3_vtab_cursor* cursor, int, const char*, int argc, sqlite3_value** argv)
{
    auto* own = reinterpret_cast<TablesCursor*>(cursor);
    own->paths.clear();
    own->at = 0;
    const unsigned char* text = argc > 0 ? sqlite3_value_text(argv[0]) : nullptr;
    std::string directory = text != nullptr ? reinterpret_cast<const char*>(text) : ".";
    if (!is_directory(directory)) {
        sqlite3_free(cursor->pVtab->zErrMsg);
        cursor->pVtab->zErrMsg = sqlite3_mprintf("%s: not a folder", directory.c_str());
        return SQLITE_ERROR;
    }
    std::vector<std::string> names;
    for (const std::string& name : directory_names(directory))
        if (ends_in_db(name))
            names.push_back(name);
    std::string prefix = directory.empty() || directory.back() == '/' ? directory : directory + "/";
    for (const std::string& name : names)
        own->paths.push_back(prefix + name);
    open_row(*own);
    return SQLITE_OK;
}

int tables_next(sqlite3_vtab_cursor* cursor)
{
    auto* own = reinterpret_cast<TablesCursor*>(cursor);
    ++own->at;
    open_row(*own);
    return SQLITE_OK;
}

int tables_eof(sqlite3_vtab_cursor* cursor)
{
    auto* own = reinterpret_cast<TablesCursor*>(cursor);
    return own->at >= own->paths.size();
}

int tables_column(sqlite3_vtab_cursor* cursor, sqlite3_context* context, int column)
{
    auto* own = reinterpret_cast<TablesCursor*>(cursor);
    dbscribe_table* t = own->table;
    bool opened = dbscribe_errcode(t) == DBSCRIBE_OK;
    switch (column) {
    case tables_name: sqlite3_result_text(context, own->paths[own->at].c_str(), -1, SQLITE_TRANSIENT); break;
    case tables_version: sqlite3_result_text(context, dbscribe_version(t), -1, SQLITE_TRANSIENT); break;
    case tables_records: sqlite3_result_int64(context, dbscribe_record_count(t)); break;
    case tables_code_page: sqlite3_result_int64(context, dbscribe_code_page(t)); break;
    case tables_protected: sqlite3_result_int(context, dbscribe_is_protected(t)); break;
    case tables_key_fields: sqlite3_result_int(context, dbscribe_key_fields(t)); break;
    case tables_damage: {
        // A table that cannot be opened is told by its message.
        const char* damage = opened ? dbscribe_damage(t) : dbscribe_errmsg(t);
        if (damage == nullptr)
            sqlite3_result_null(context);
        else
            sqlite3_result_text(context, damage, -1, SQLITE_TRANSIENT);
        break;
    }
    default: sqlite3_result_null(context); break;
    }
    return SQLITE_OK;
}

int tables_rowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* id)
{
    *id = static_cast<sqlite3_int64>(reinterpret_cast<TablesCursor*>(cursor)->at + 1);
    return SQLITE_OK;
}

}  // namespace

sqlite3_module tables_module()
{
    sqlite3_module module{};
    module.iVersion = 1;
    module.xConnect = tables_connect;  // eponymous only: no CREATE VIRTUAL TABLE
    module.xBestIndex = tables_best_index;
    module.xDisconnect = tables_disconnect;
    module.xDestroy = tables_disconnect;
    module.xOpen = tables_open;
    module.xClose = tables_close;
    module.xFilter = tables_filter;
    module.xNext = tables_next;
    module.xEof = tables_eof;
    module.xColumn = tables_column;
    module.xRowid = tables_rowid;
    return module;
}
