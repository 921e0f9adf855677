// Reading SQLite databases back in the tests, through the sqlite3 library.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

// One value as SQLite holds it.
struct Stored {
    int type;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL
    std::string bytes;  // a text's or blob's bytes; an integer's decimal
    // Set for SQLITE_FLOAT alone and 0 for the other types; for a float the bytes stay empty.
    double real;
};
using StoredRow = std::vector<Stored>;

// Holds a connection for the length of one call. It owns the handle, so it must not be copied:
// both copies would close it.
struct Database {
    sqlite3* handle = nullptr;
    // A missing file is created, so execute can start a new database. If opening fails, the error
    // comes out at the first statement run on the handle.
    explicit Database(const std::string& path) { sqlite3_open(path.c_str(), &handle); }
    ~Database() { sqlite3_close(handle); }
};

// Runs statements; gives SQLite's message, empty when they ran.
inline std::string execute(const std::string& path, const std::string& statements)
{
    Database db(path);
    char* error = nullptr;
    if (sqlite3_exec(db.handle, statements.c_str(), nullptr, nullptr, &error) == SQLITE_OK)
        return "";
    // SQLite may leave the message null, and the fixed word keeps a failure from looking like the
    // empty string of success.
    std::string text = error ? error : "failed";
    // The message belongs to SQLite's allocator and is freed after it has been copied.
    sqlite3_free(error);
    return text;
}

// Runs the first statement in the text and gives its rows. An error in preparing it fails the test
// and gives no rows, so a caller that indexes the result must be sure of having some.
inline std::vector<StoredRow> query(const std::string& path, const std::string& sql)
{
    Database db(path);
    sqlite3_stmt* statement = nullptr;
    std::vector<StoredRow> rows;
    if (sqlite3_prepare_v2(db.handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db.handle);
        return rows;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        StoredRow row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            // The type is read before the value, because fetching a value as text may convert it
            // and leave the type undefined.
            Stored value{sqlite3_column_type(statement, i), "", 0};
            if (value.type == SQLITE_FLOAT) {
                value.real = sqlite3_column_double(statement, i);
            } else if (value.type != SQLITE_NULL) {
                const void* bytes = value.type == SQLITE_BLOB ? sqlite3_column_blob(statement, i)
                                                              : sqlite3_column_text(statement, i);
                // The length is asked for after the fetch, so it is that of the form fetched, and
                // it keeps bytes after a NUL.
                value.bytes.assign(static_cast<const char*>(bytes), static_cast<size_t>(sqlite3_column_bytes(statement, i)));
            }
            row.push_back(value);
        }
        rows.push_back(row);
    }
    // Must come before the connection closes at the end of the function, since SQLite refuses to
    // close while a statement is open.
    sqlite3_finalize(statement);
    return rows;
}

// Quotes a name for SQL by doubling the double quotes in it: It's "x" becomes "It's ""x""".
inline std::string identifier(const std::string& name)
{
    std::string text = "\"";
    for (char c : name)
        text += c == '"' ? std::string("\"\"") : std::string(1, c);
    return text + "\"";
}

// Each row of a table as SQLite prints its values: typeof and quote.
inline std::vector<std::string> typed_rows(const std::string& path, const std::string& table)
{
    // Joins all columns into one SQL expression, so each row comes back as a single string such
    // as: text '1.A5' | null NULL. The table's name is put in without escaping and must hold no
    // quotes.
    std::string columns;
    for (const StoredRow& row : query(path, "SELECT name FROM pragma_table_info('" + table + "')"))
        columns += std::string(columns.empty() ? "" : " || ' | ' || ") + "typeof(" + identifier(row[0].bytes) +
                   ") || ' ' || quote(" + identifier(row[0].bytes) + ")";
    std::vector<std::string> rows;
    for (const StoredRow& row : query(path, "SELECT " + columns + " FROM \"" + table + "\""))
        rows.push_back(row[0].bytes);
    return rows;
}

inline std::vector<std::string> table_names(const std::string& path)
{
    std::vector<std::string> names;
    for (const StoredRow& row : query(path, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))
        names.push_back(row[0].bytes);
    return names;
}

// Gives "ok" for a sound database, otherwise the first problem found.
inline std::string integrity(const std::string& path)
{
    return query(path, "PRAGMA integrity_check")[0][0].bytes;
}

