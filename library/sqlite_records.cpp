// Records as JSON objects, for paradox('T.DB') called as a table-valued
// function, whose columns SQLite fixes before the table is known: each is
// the line dbscribe-export -f jsonl writes for it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "library/dbscribe.h"
#include "library/sqlite_extension.h"

namespace {

void put_json_string(std::string& out, const char* text, size_t n)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

void put_base64(std::string& out, const uint8_t* bytes, size_t n)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out += '"';
    for (size_t i = 0; i < n; i += 3) {
        uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
        if (i + 1 < n)
            group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (i + 2 < n)
            group |= bytes[i + 2];
        out += digits[(group >> 18) & 63];
        out += digits[(group >> 12) & 63];
        out += i + 1 < n ? digits[(group >> 6) & 63] : '=';
        out += i + 2 < n ? digits[group & 63] : '=';
    }
    out += '"';
}

// A number's text as the csv has it, or null for one JSON cannot hold.
void put_json_number(std::string& out, const char* text)
{
    bool finite = std::strcmp(text, "NaN") != 0 && std::strcmp(text, "Infinity") != 0 &&
                  std::strcmp(text, "-Infinity") != 0;
    out += finite ? text : "null";
}

void put_json_value(std::string& out, dbscribe_table* table, int field)
{
    switch (dbscribe_column_type(table, field)) {
    case DBSCRIBE_NULL: out += "null"; break;
    case DBSCRIBE_BOOLEAN: out += dbscribe_column_int64(table, field) != 0 ? "true" : "false"; break;
    case DBSCRIBE_INTEGER:
    case DBSCRIBE_DOUBLE:
    case DBSCRIBE_DECIMAL: put_json_number(out, dbscribe_column_text(table, field)); break;
    case DBSCRIBE_BYTES:
        put_base64(out, static_cast<const uint8_t*>(dbscribe_column_blob(table, field)),
                   dbscribe_column_bytes(table, field));
        break;
    default: put_json_string(out, dbscribe_column_text(table, field), dbscribe_column_bytes(table, field));
    }
}

}  // namespace

std::vector<std::string> json_keys(dbscribe_table* table)
{
    std::vector<std::string> keys;
    for (int i = 0; i < dbscribe_field_count(table); ++i) {
        std::string name = dbscribe_field_name(table, i);
        std::string key;
        put_json_string(key, name.data(), name.size());
        for (int n = 2; std::find(keys.begin(), keys.end(), key) != keys.end(); ++n) {
            std::string numbered = name + "_" + std::to_string(n);
            key.clear();
            put_json_string(key, numbered.data(), numbered.size());
        }
        keys.push_back(key);
    }
    return keys;
}

std::string record_json(dbscribe_table* table, const std::vector<std::string>& keys)
{
    std::string out = "{";
    for (size_t i = 0; i < keys.size(); ++i) {
        out += i == 0 ? "" : ",";
        out += keys[i];
        out += ':';
        put_json_value(out, table, static_cast<int>(i));
    }
    return out + "}";
}
