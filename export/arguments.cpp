#include "export/arguments.h"

#include <cerrno>

#include "export/messages.h"
#include "system/files.h"
#include "system/paths.h"
#include "table/memo.h"

namespace {

std::string upper_case(const std::string& text)
{
    std::string folded = text;
    for (char& c : folded)
        c = fold_letter(c);
    return folded;
}

bool is_alphanumeric(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

bool ends_in_db(const std::string& name)
{
    return name.size() > 3 && upper_case(name.substr(name.size() - 3)) == ".DB";
}

// The Paradox tables of a directory, its path before their names; its
// names kept in listed under that path, as names_beside looks them up.
void add_directory_tables(const std::string& directory, std::vector<std::string>& tables, DirectoryNames& listed)
{
    std::string prefix = directory;
    if (prefix.back() != '/' && prefix.back() != '\\')
        prefix += native_separator;
    const std::vector<std::string>& names = listed.emplace(prefix, directory_names(directory)).first->second;
    for (const std::string& name : names)
        if (ends_in_db(name) && !is_directory(prefix + name))
            tables.push_back(prefix + name);
}

}  // namespace

bool is_companion_file(const std::string& name)
{
    std::string extension = upper_case(split_path(name).extension);
    if (extension == ".MB" || extension == ".PX" || extension == ".VAL" || extension == ".TV" ||
        extension == ".FAM" || extension == ".SET")
        return true;
    // Secondary indexes: .X and .Y with two more letters or digits.
    return extension.size() == 4 && (extension[1] == 'X' || extension[1] == 'Y') && is_alphanumeric(extension[2]) &&
           is_alphanumeric(extension[3]);
}

std::vector<std::string> table_arguments(const std::vector<std::string>& arguments, size_t& skipped,
                                         DirectoryNames& listed)
{
    std::vector<std::string> tables;
    skipped = 0;
    for (const std::string& argument : arguments) {
        std::vector<std::string> paths = expand_wildcards(argument);
        // A wildcard's files that are not tables are passed over, as companions are.
        bool matched = paths.size() != 1 || paths[0] != argument;
        for (const std::string& path : paths) {
            std::vector<std::string> found;
            bool directory = path != "-" && is_directory(path);
            if (directory)
                add_directory_tables(path, found, listed);
            if (!found.empty())
                tables.insert(tables.end(), found.begin(), found.end());
            else if (is_companion_file(path) || (matched && !directory && !ends_in_db(path)))
                ++skipped;
            else
                tables.push_back(path);
        }
    }
    return tables;
}

const std::vector<std::string>& names_beside(const std::string& path, DirectoryNames& listed)
{
    PathParts parts = split_path(path);
    std::string directory = parts.drive + parts.directory;
    auto found = listed.find(directory);
    if (found == listed.end())
        found = listed.emplace(directory, directory_names(directory)).first;
    return found->second;
}

namespace {

// The file part of a path.
std::string file_part(const std::string& path)
{
    PathParts parts = split_path(path);
    return parts.base + parts.extension;
}

// The name among names that is name in any case, name itself first; null
// where there is none.
const std::string* listed_name(const std::vector<std::string>& names, const std::string& name)
{
    const std::string* found = nullptr;
    for (const std::string& other : names) {
        if (other == name)
            return &other;
        if (found == nullptr && same_but_case(other.c_str(), name.c_str()))
            found = &other;
    }
    return found;
}

// Whether a file of this path is there, its name in any case.
bool file_named(const std::string& path, const std::vector<std::string>& names)
{
    if (is_directory(path))
        return false;
    return file_id(path.c_str()).known || listed_name(names, file_part(path)) != nullptr;
}

}  // namespace

// A name without an extension is tried with them first, so that an output
// of the table's own name (-o T T) is never taken for the table.
std::string named_table_path(const std::string& argument, const std::vector<std::string>& names)
{
    bool bare = split_path(argument).extension.empty();
    if (!bare && file_named(argument, names))
        return argument;
    std::string name = file_part(argument);
    // name.DB, else name.db, else the first in any case.
    const std::string* listed = listed_name(names, name + ".DB");
    if (listed == nullptr || *listed != name + ".DB")
        listed = listed_name(names, name + ".db");
    if (listed != nullptr && !is_directory(argument + listed->substr(name.size())))
        return argument + listed->substr(name.size());
    for (const char* extension : {".DB", ".db"})
        if (file_id((argument + extension).c_str()).known)
            return argument + extension;
    if (bare && file_named(argument, names))
        return argument;
    return argument + ".DB";
}

FILE* open_named_table(const std::string& argument, const std::vector<std::string>& names, std::string& table_path,
                       const Messages& to)
{
    table_path = named_table_path(argument, names);
    FILE* table = open_table_among(table_path, names);
    if (table != nullptr)
        return table;
    int error = errno;
    bool directory = is_directory(argument);
    errno = error;
    if (directory)
        tell(to, "%s: a directory without Paradox tables (.db files)", argument.c_str());
    else if (error == ENOENT && !split_path(argument).extension.empty())
        tell(to, "%s: %s", argument.c_str(), system_reason());
    else
        tell(to, "%s: %s", table_path.c_str(), error == EINVAL ? "not a regular file" : system_reason());
    return table;
}

std::string listed_path(const std::string& path, const std::vector<std::string>& names)
{
    std::string name = file_part(path);
    const std::string* listed = listed_name(names, name);
    return listed == nullptr ? path : path.substr(0, path.size() - name.size()) + *listed;
}

std::string listed_memo_path(const std::string& table_path, const std::vector<std::string>& names)
{
    return listed_path(memo_path(table_path.c_str()), names);
}
