#include "formats/database.h"

#include <sqlite3.h>

#include "formats/cells.h"
#include "formats/shortest.h"
#include "formats/schema_sql.h"
#include "formats/sql.h"
#include "system/files.h"

namespace {

bool failed(Database& db)
{
    // SQLite's message lasts only until the next call on the handle, so it is copied at once. The
    // false returned lets callers write "succeeded || failed(db)".
    db.last_error = db.handle ? sqlite3_errmsg(db.handle) : "out of memory";
    return false;
}

bool execute(Database& db, const std::string& statement)
{
    return sqlite3_exec(db.handle, statement.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK || failed(db);
}

// Whether a table of that name is in the database, SQLite's names being
// the same whatever the case of their ASCII letters.
bool table_exists(Database& db, const std::string& name, bool& exists)
{
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(db.handle, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
                           -1, &query, nullptr) != SQLITE_OK)
        return failed(db);
    sqlite3_bind_text(query, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    int result = sqlite3_step(query);
    exists = result == SQLITE_ROW;
    sqlite3_finalize(query);
    // A row means the table exists and DONE that it does not; anything else is an error, and
    // exists then says nothing.
    return result == SQLITE_ROW || result == SQLITE_DONE || failed(db);
}

std::string insert_statement(const std::string& name, size_t columns)
{
    std::string text = insert_start(name);
    // Three columns add ?,?,? and the closing parenthesis to the start of the statement.
    for (size_t i = 0; i < columns; ++i)
        text += i == 0 ? "?" : ",?";
    return text + ")";
}

bool bind_cell(Database& db, const Cells& c, int parameter, const GatheredCell& cell)
{
    // The bytes are bound without a copy, so the cell buffer must stay as it is until the
    // statement has been stepped.
    const char* bytes = gathered_bytes(c) + cell.offset;
    int result = SQLITE_OK;
    switch (cell.kind) {
    case CellKind::null: result = sqlite3_bind_null(db.insert, parameter); break;
    case CellKind::integer: result = sqlite3_bind_int64(db.insert, parameter, cell.integer); break;
    case CellKind::real: result = sqlite3_bind_double(db.insert, parameter, cell.real); break;
    case CellKind::text:
        result = sqlite3_bind_text64(db.insert, parameter, bytes, cell.length, SQLITE_STATIC, SQLITE_UTF8);
        break;
    case CellKind::blob: result = sqlite3_bind_blob64(db.insert, parameter, bytes, cell.length, SQLITE_STATIC); break;
    // Reserves the full length as zeros, because a blob opened for writing in place cannot change
    // its size.
    case CellKind::large_blob: result = sqlite3_bind_zeroblob64(db.insert, parameter, cell.length); break;
    }
    return result == SQLITE_OK || failed(db);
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
    // The first blank key field is named; if none is found, the row is reported as a duplicate.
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
bool holds_nothing_exclusively(Database& db)
{
    sqlite3_stmt* query = nullptr;
    // The transaction stays open on return, and close_database ends it only after removing the
    // file.
    if (!execute(db, "BEGIN EXCLUSIVE") ||
        sqlite3_prepare_v2(db.handle, "SELECT count(*) FROM sqlite_master", -1, &query, nullptr) != SQLITE_OK)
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

bool open_database(Database& db, const std::string& path)
{
    db.path = path;
    // Made exclusively, so that no other run's file is taken for this one's;
    // SQLite keeps the name :memory: for a database in memory.
    db.made_here = path != ":memory:" && create_new_file(path, db.made_path) == 1;
    db.committed_any = false;
    if (sqlite3_open_v2(path.c_str(), &db.handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // The message is taken first, while the handle still exists; SQLite usually gives a handle
        // even when opening fails, and it has to be closed.
        failed(db);
        close_database(db);
        return false;
    }
    // A lock held by another connection is waited for up to 5 seconds before a statement fails as
    // busy.
    sqlite3_busy_timeout(db.handle, 5000);
    // Remembers which file was opened, so that begin_database_table can tell whether the path
    // still leads to it.
    db.opened_id = file_id(path.c_str());
    // SQLite reads a file's header only when first asked: a file that is no database is found out here.
    if (!execute(db, "SELECT count(*) FROM sqlite_master")) {
        close_database(db);
        return false;
    }
    return true;
}

bool close_database(Database& db)
{
    // Makes a second call harmless, such as one after open_database has failed and closed the
    // handle itself.
    if (db.handle == nullptr)
        return true;
    // sqlite3_close refuses a connection with unfinished statements, so the INSERT goes first;
    // finalizing null does nothing.
    sqlite3_finalize(db.insert);
    db.insert = nullptr;
    // A file this run made is removed when no table went into it, from this run or another.
    if (db.made_here && !db.committed_any && holds_nothing_exclusively(db))
        remove_file(db.made_path);
    // Autocommit is off while a transaction is open, be it a table left unfinished or the
    // exclusive one of the emptiness check.
    if (sqlite3_get_autocommit(db.handle) == 0)
        sqlite3_exec(db.handle, "ROLLBACK", nullptr, nullptr, nullptr);
    bool closed = sqlite3_close(db.handle) == SQLITE_OK || failed(db);
    db.handle = nullptr;
    return closed;
}

bool begin_database_table(Database& db, const std::string& name, const std::vector<ExportField>& fields, bool replace,
                          unsigned keys, bool& already_exists, const SqlSchema* schema)
{
    already_exists = false;
    if (!execute(db, "BEGIN IMMEDIATE"))
        return false;
    if (!same_file(file_id(db.path.c_str()), db.opened_id)) {
        db.last_error = "the file was removed by another run";
        roll_back_database_table(db);
        return false;
    }
    bool exists = false;
    if (!table_exists(db, name, exists)) {
        roll_back_database_table(db);
        return false;
    }
    if (exists && !replace) {
        already_exists = true;
        roll_back_database_table(db);
        return false;
    }
    if ((exists && !execute(db, "DROP TABLE " + quoted_identifier(name))) ||
        !execute(db, create_table_statement(name, fields, Dialect::sqlite, keys, schema)) ||
        sqlite3_prepare_v2(db.handle, insert_statement(name, fields.size()).c_str(), -1, &db.insert, nullptr) != SQLITE_OK) {
        if (db.insert == nullptr)
            failed(db);
        roll_back_database_table(db);
        return false;
    }
    return true;
}

CellFault insert_gathered_row(Database& db, const Cells& c, const std::vector<ExportField>& fields, unsigned keys)
{
    const std::vector<GatheredCell>& cells = gathered_cells(c);
    // Parameters count from 1: cell 0 goes to parameter 1. The cells must therefore be as many as
    // the fields and in their order.
    for (size_t i = 0; i < cells.size(); ++i)
        if (!bind_cell(db, c, static_cast<int>(i + 1), cells[i]))
            return CellFault::database_failed;
    CellFault result = CellFault::none;
    if (sqlite3_step(db.insert) != SQLITE_DONE) {
        // The extended code tells a repeated key from a blank one, which the plain constraint code
        // does not.
        int code = sqlite3_extended_errcode(db.handle);
        // The key's columns are the only ones NOT NULL.
        bool key = keys != 0 && (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_NOTNULL);
        result = key ? CellFault::key_broken : CellFault::database_failed;
        if (key)
            db.last_error = broken_key(c, code, fields, keys);
        else
            failed(db);
    }
    // Makes the statement ready for the next row, and comes after the error has been read.
    sqlite3_reset(db.insert);
    return result;
}

bool write_inserted_blob(Database& db, const std::string& table, const std::string& column, uint64_t length,
                         const std::function<bool(uint8_t*, size_t)>& next_piece)
{
    sqlite3_blob* blob = nullptr;
    // The row is found by the last inserted rowid, so this must run before another row is
    // inserted. The 1 opens the blob for writing.
    if (sqlite3_blob_open(db.handle, "main", table.c_str(), column.c_str(), sqlite3_last_insert_rowid(db.handle), 1,
                          &blob) != SQLITE_OK) {
        failed(db);
        sqlite3_blob_close(blob);
        return false;
    }
    uint8_t piece[1 << 16];
    bool written = true;
    for (uint64_t at = 0; written && at < length;) {
        // A value of 150,000 bytes goes in pieces of 65,536, 65,536 and 18,928.
        size_t n = length - at < sizeof piece ? static_cast<size_t>(length - at) : sizeof piece;
        // When next_piece fails the loop ends without touching last_error; only a failed write
        // sets it.
        written = next_piece(piece, n) &&
                  (sqlite3_blob_write(blob, piece, static_cast<int>(n), static_cast<int>(at)) == SQLITE_OK || failed(db));
        at += n;
    }
    sqlite3_blob_close(blob);
    return written;
}

bool run_in_database_table(Database& db, const std::string& statement)
{
    // A statement that fails in SQLite undoes only itself.
    return execute(db, statement);
}

std::string first_row_in_database(Database& db, const std::string& query)
{
    sqlite3_stmt* statement = nullptr;
    std::string row;
    if (sqlite3_prepare_v2(db.handle, query.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const unsigned char* text = sqlite3_column_text(statement, i);
            row += (i == 0 ? "" : ", ") +
                   (text == nullptr ? std::string("NULL") : string_literal(reinterpret_cast<const char*>(text)));
        }
    sqlite3_finalize(statement);
    return row;
}

bool commit_database_table(Database& db)
{
    sqlite3_finalize(db.insert);
    db.insert = nullptr;
    // A COMMIT that fails, as when the database is busy, can leave the transaction open, so it is
    // rolled back here.
    if (!execute(db, "COMMIT")) {
        roll_back_database_table(db);
        return false;
    }
    // From now on close_database keeps the file, even if later tables fail.
    db.committed_any = true;
    return true;
}

void roll_back_database_table(Database& db)
{
    sqlite3_finalize(db.insert);
    db.insert = nullptr;
    // SQLite may already have rolled back by itself after some errors, such as a full disk;
    // ROLLBACK is sent only while a transaction is open.
    if (db.handle != nullptr && sqlite3_get_autocommit(db.handle) == 0)
        sqlite3_exec(db.handle, "ROLLBACK", nullptr, nullptr, nullptr);
}

const char* database_error(const Database& db)
{
    // The pointer is into last_error and holds until the next error is stored.
    return db.last_error.c_str();
}
