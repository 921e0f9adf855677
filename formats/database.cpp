#include "formats/database.h"

#include <sqlite3.h>

#include "formats/cells.h"
#include "formats/shortest.h"
#include "formats/sql.h"
#include "system/files.h"

namespace {

sqlite3* database = nullptr;
sqlite3_stmt* insert = nullptr;
std::string database_path;
std::string made_path;       // the file this run made, a dangling link's target or database_path
bool made_here = false;      // this run made the file, which was not there before
FileId opened_id;            // the file opened, which another run may remove while this one waits
bool committed_any = false;  // a table was committed into it
std::string last_error;

bool failed()
{
    last_error = database ? sqlite3_errmsg(database) : "out of memory";
    return false;
}

bool execute(const std::string& statement)
{
    return sqlite3_exec(database, statement.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK || failed();
}

// Whether a table of that name is in the database, SQLite's names being
// the same whatever the case of their ASCII letters.
bool table_exists(const std::string& name, bool& exists)
{
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(database, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
                           -1, &query, nullptr) != SQLITE_OK)
        return failed();
    sqlite3_bind_text(query, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    int result = sqlite3_step(query);
    exists = result == SQLITE_ROW;
    sqlite3_finalize(query);
    return result == SQLITE_ROW || result == SQLITE_DONE || failed();
}

std::string insert_statement(const std::string& name, size_t columns)
{
    std::string text = insert_start(name);
    for (size_t i = 0; i < columns; ++i)
        text += i == 0 ? "?" : ",?";
    return text + ")";
}

bool bind_cell(const Cells& c, int parameter, const GatheredCell& cell)
{
    const char* bytes = gathered_bytes(c) + cell.offset;
    int result = SQLITE_OK;
    switch (cell.kind) {
    case CellKind::null: result = sqlite3_bind_null(insert, parameter); break;
    case CellKind::integer: result = sqlite3_bind_int64(insert, parameter, cell.integer); break;
    case CellKind::real: result = sqlite3_bind_double(insert, parameter, cell.real); break;
    case CellKind::text:
        result = sqlite3_bind_text64(insert, parameter, bytes, cell.length, SQLITE_STATIC, SQLITE_UTF8);
        break;
    case CellKind::blob: result = sqlite3_bind_blob64(insert, parameter, bytes, cell.length, SQLITE_STATIC); break;
    case CellKind::large_blob: result = sqlite3_bind_zeroblob64(insert, parameter, cell.length); break;
    }
    return result == SQLITE_OK || failed();
}

std::string cell_text(const Cells& c, const GatheredCell& cell)
{
    switch (cell.kind) {
    case CellKind::null: return "NULL";
    case CellKind::integer: return std::to_string(cell.integer);
    case CellKind::real: {
        char text[48];
        return std::string(text, put_shortest(text, cell.real));
    }
    default: return std::string(gathered_bytes(c) + cell.offset, cell.length);
    }
}

// Why the gathered row breaks the key of its first keys fields, in
// PostgreSQL's words where it repeats one: Key ("a", "b")=(1, x) is duplicated.
std::string broken_key(const Cells& c, int code, const std::vector<ExportField>& fields, unsigned keys)
{
    const std::vector<GatheredCell>& cells = gathered_cells(c);
    if (code == SQLITE_CONSTRAINT_NOTNULL) {
        for (unsigned i = 0; i < keys; ++i)
            if (cells[i].kind == CellKind::null)
                return "a record's " + fields[i].column + " is blank";
    }
    std::string values;
    for (unsigned i = 0; i < keys; ++i)
        values.append(i == 0 ? "" : ", ").append(cell_text(c, cells[i]));
    return "Key (" + key_columns(fields, keys) + ")=(" + values + ") is duplicated";
}

// Whether the database holds nothing, asked with every other run kept out,
// as they are still when the file is removed on that answer.
bool holds_nothing_exclusively()
{
    sqlite3_stmt* query = nullptr;
    if (!execute("BEGIN EXCLUSIVE") ||
        sqlite3_prepare_v2(database, "SELECT count(*) FROM sqlite_master", -1, &query, nullptr) != SQLITE_OK)
        return false;
    bool empty = sqlite3_step(query) == SQLITE_ROW && sqlite3_column_int64(query, 0) == 0;
    sqlite3_finalize(query);
    return empty;
}

}  // namespace

bool database_supported()
{
    return true;
}

bool open_database(const std::string& path)
{
    database_path = path;
    // Made exclusively, so that no other run's file is taken for this one's;
    // SQLite keeps the name :memory: for a database in memory.
    made_here = path != ":memory:" && create_new_file(path, made_path) == 1;
    committed_any = false;
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        failed();
        close_database();
        return false;
    }
    sqlite3_busy_timeout(database, 5000);
    opened_id = file_id(path.c_str());
    // SQLite reads a file's header only when first asked: a file that is no database is found out here.
    if (!execute("SELECT count(*) FROM sqlite_master")) {
        close_database();
        return false;
    }
    return true;
}

bool close_database()
{
    if (database == nullptr)
        return true;
    sqlite3_finalize(insert);
    insert = nullptr;
    // A file this run made is removed when no table went into it, from this run or another.
    if (made_here && !committed_any && holds_nothing_exclusively())
        remove_file(made_path);
    if (sqlite3_get_autocommit(database) == 0)
        sqlite3_exec(database, "ROLLBACK", nullptr, nullptr, nullptr);
    bool closed = sqlite3_close(database) == SQLITE_OK || failed();
    database = nullptr;
    return closed;
}

bool begin_database_table(const std::string& name, const std::vector<ExportField>& fields, bool replace,
                          unsigned keys, bool& already_exists)
{
    already_exists = false;
    if (!execute("BEGIN IMMEDIATE"))
        return false;
    if (!same_file(file_id(database_path.c_str()), opened_id)) {
        last_error = "the file was removed by another run";
        roll_back_database_table();
        return false;
    }
    bool exists = false;
    if (!table_exists(name, exists)) {
        roll_back_database_table();
        return false;
    }
    if (exists && !replace) {
        already_exists = true;
        roll_back_database_table();
        return false;
    }
    if ((exists && !execute("DROP TABLE " + quoted_identifier(name))) ||
        !execute(create_table_statement(name, fields, Dialect::sqlite, keys)) ||
        sqlite3_prepare_v2(database, insert_statement(name, fields.size()).c_str(), -1, &insert, nullptr) != SQLITE_OK) {
        if (insert == nullptr)
            failed();
        roll_back_database_table();
        return false;
    }
    return true;
}

CellFault insert_gathered_row(const Cells& c, const std::vector<ExportField>& fields, unsigned keys)
{
    const std::vector<GatheredCell>& cells = gathered_cells(c);
    for (size_t i = 0; i < cells.size(); ++i)
        if (!bind_cell(c, static_cast<int>(i + 1), cells[i]))
            return CellFault::database_failed;
    CellFault result = CellFault::none;
    if (sqlite3_step(insert) != SQLITE_DONE) {
        int code = sqlite3_extended_errcode(database);
        // The key's columns are the only ones NOT NULL.
        bool key = keys != 0 && (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_NOTNULL);
        result = key ? CellFault::key_broken : CellFault::database_failed;
        if (key)
            last_error = broken_key(c, code, fields, keys);
        else
            failed();
    }
    sqlite3_reset(insert);
    return result;
}

bool write_inserted_blob(const std::string& table, const std::string& column, uint64_t length,
                         const std::function<bool(uint8_t*, size_t)>& next_piece)
{
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(database, "main", table.c_str(), column.c_str(), sqlite3_last_insert_rowid(database), 1,
                          &blob) != SQLITE_OK) {
        failed();
        sqlite3_blob_close(blob);
        return false;
    }
    uint8_t piece[1 << 16];
    bool written = true;
    for (uint64_t at = 0; written && at < length;) {
        size_t n = length - at < sizeof piece ? static_cast<size_t>(length - at) : sizeof piece;
        written = next_piece(piece, n) &&
                  (sqlite3_blob_write(blob, piece, static_cast<int>(n), static_cast<int>(at)) == SQLITE_OK || failed());
        at += n;
    }
    sqlite3_blob_close(blob);
    return written;
}

bool commit_database_table()
{
    sqlite3_finalize(insert);
    insert = nullptr;
    if (!execute("COMMIT")) {
        roll_back_database_table();
        return false;
    }
    committed_any = true;
    return true;
}

void roll_back_database_table()
{
    sqlite3_finalize(insert);
    insert = nullptr;
    if (database != nullptr && sqlite3_get_autocommit(database) == 0)
        sqlite3_exec(database, "ROLLBACK", nullptr, nullptr, nullptr);
}

const char* database_error()
{
    return last_error.c_str();
}
