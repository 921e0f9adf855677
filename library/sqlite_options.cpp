// The options of paradox.so's tables, as CREATE VIRTUAL TABLE's arguments
// or a table-valued call's text, and the handle they open.
#include <cstdlib>
#include <string>
#include <vector>

#include "library/sqlite_extension.h"

namespace {

// A text argument as written: its quotes, if any, taken off.
std::string unquoted(const char* text)
{
    std::string value = text;
    while (!value.empty() && value.front() == ' ')
        value.erase(0, 1);
    while (!value.empty() && value.back() == ' ')
        value.pop_back();
    if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') && value.back() == value.front()) {
        char quote = value.front();
        std::string inner;
        for (size_t i = 1; i + 1 < value.size(); ++i) {
            inner += value[i];
            if (value[i] == quote && value[i + 1] == quote)
                ++i;
        }
        return inner;
    }
    return value;
}

bool is_code_page(const std::string& value)
{
    return !value.empty() && value.size() <= 5 && value.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

bool read_options(int argc, const char* const* argv, TableOptions& options, std::string& error)
{
    if (argc < 4) {
        error = "paradox: the table's path is needed, as paradox('T.DB')";
        return false;
    }
    options.path = unquoted(argv[3]);
    for (int i = 4; i < argc; ++i) {
        std::string argument = argv[i];
        size_t equals = argument.find('=');
        std::string key = unquoted(argument.substr(0, equals).c_str());
        std::string value = equals == std::string::npos ? "" : unquoted(argument.substr(equals + 1).c_str());
        if (key == "memo")
            options.memo = value;
        else if (key == "codepage" && is_code_page(value))
            options.code_page = static_cast<unsigned>(std::stoul(value));
        else if (key == "codepage") {
            error = "paradox: codepage is a code page's number, such as 850, not " + value;
            return false;
        } else if (key == "salvage" && (value == "0" || value == "1"))
            options.salvage = value == "1";
        else if (key == "salvage") {
            error = "paradox: salvage is 0 or 1, not " + value;
            return false;
        } else {
            error = "paradox: unknown option " + key + " (memo, codepage, salvage)";
            return false;
        }
    }
    return true;
}

bool read_option_text(const std::string& path, const std::string& text, TableOptions& options, std::string& error)
{
    std::vector<std::string> parts = {"", "", "", path};
    std::string part;
    char quote = 0;
    for (char c : text) {
        if (quote == 0 && c == ',') {
            parts.push_back(part);
            part.clear();
            continue;
        }
        if (c == quote)
            quote = 0;
        else if (quote == 0 && (c == '\'' || c == '"'))
            quote = c;
        part += c;
    }
    if (part.find_first_not_of(' ') != std::string::npos)
        parts.push_back(part);
    std::vector<const char*> argv;
    for (const std::string& each : parts)
        argv.push_back(each.c_str());
    return read_options(static_cast<int>(argv.size()), argv.data(), options, error);
}

int open_handle(const TableOptions& options, dbscribe_table** table)
{
    int result = dbscribe_open_v2(options.path.c_str(), options.memo.empty() ? nullptr : options.memo.c_str(),
                                  options.code_page, 0, table);
    if (result == DBSCRIBE_OK && options.salvage)
        dbscribe_salvage(*table);
    return result;
}

