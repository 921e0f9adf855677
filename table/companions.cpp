#include "table/companions.h"

#include <algorithm>
#include <cstring>

#include "system/files.h"
#include "system/paths.h"
#include "table/companion_files.h"

namespace {

// Offsets in the header of an .Xnn or .XGn file, which is laid out as a table's.
enum IndexHeaderOffset : int {
    index_file_type_offset = 0x04,
    indexed_field_offset = 0x15,  // an .Xnn's field, counting from 1
    index_field_count_offset = 0x21,
    index_version_offset = 0x39,
    index_flags_offset = 0x55,
};

// The bits of the flags byte.
constexpr uint8_t flag_case_insensitive = 0x01;
constexpr uint8_t flag_descending = 0x10;
constexpr uint8_t flag_unique = 0x20;

bool is_hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

int hex_value(char c)
{
    return c <= '9' ? c - '0' : c - 'A' + 10;
}

// The index file's kind by its extension, upper case: .X01 to .XFF or .XG0 to .XG9.
enum class IndexKind { none, single, composite };

IndexKind index_kind(const std::string& extension, int& number)
{
    if (extension.size() != 4 || extension[1] != 'X')
        return IndexKind::none;
    if (extension[2] == 'G' && extension[3] >= '0' && extension[3] <= '9') {
        number = extension[3] - '0';
        return IndexKind::composite;
    }
    if (is_hex_digit(extension[2]) && is_hex_digit(extension[3])) {
        number = hex_value(extension[2]) * 16 + hex_value(extension[3]);
        return number == 0 ? IndexKind::none : IndexKind::single;
    }
    return IndexKind::none;
}

std::string upper(const std::string& text)
{
    std::string result = text;
    for (char& c : result)
        c = fold_letter(c);
    return result;
}

// Both extensions in lower case, or both in upper case.
bool cased_alike(const std::string& a, const std::string& b)
{
    auto lower = [](const std::string& text) { return !text.empty() && text.back() >= 'a' && text.back() <= 'z'; };
    return lower(a) == lower(b);
}

// The NUL-ended string at offset, below end; false where it has no NUL there.
bool string_at(const std::vector<uint8_t>& bytes, size_t offset, size_t end, std::string& text, size_t& after)
{
    end = std::min(end, bytes.size());
    if (offset >= end)
        return false;
    const void* nul = std::memchr(bytes.data() + offset, 0, end - offset);
    if (nul == nullptr)
        return false;
    size_t length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - (bytes.data() + offset));
    text.assign(reinterpret_cast<const char*>(bytes.data() + offset), length);
    after = offset + length + 1;
    return true;
}

// The table's field names, in order.
std::vector<std::string> table_field_names(const TableHeader& header)
{
    std::vector<std::string> names;
    const char* name = first_field_name(header);
    for (int i = 0; i < header.field_count; ++i) {
        names.emplace_back(name);
        name += names.back().size() + 1;
    }
    return names;
}

// What an index file's header says: its fields' descriptors and names,
// and what follows the names.
struct IndexHeader {
    std::vector<uint8_t> bytes;
    int field_count = 0;
    std::vector<FieldDesc> fields;
    std::vector<std::string> names;
    size_t after_names = 0;
};

// Reads the header alone, whose size is at 0x02: the index's own blocks follow it.
bool read_index_header(const std::string& path, IndexHeader& index, bool& opened)
{
    std::vector<uint8_t>& bytes = index.bytes;
    bool whole = false;
    opened = read_file_start(path, header_size, bytes, whole);
    if (!opened || bytes.size() < 0x78)
        return false;
    size_t stated = read_le16(&bytes[2]);
    if (stated > header_size && !whole && !read_file_start(path, stated, bytes, whole))
        return false;
    uint8_t version = bytes[index_version_offset];
    bool later = version >= 5;
    index.field_count = later ? read_le16(&bytes[index_field_count_offset]) : static_cast<int8_t>(bytes[index_field_count_offset]);
    size_t descriptors = later ? 0x78 : 0x58;
    size_t header_end = std::min<size_t>(read_le16(&bytes[2]), bytes.size());
    if (index.field_count < 2 || index.field_count > 256)
        return false;
    size_t names = descriptors + 6 * static_cast<size_t>(index.field_count) + 4 + (version == 12 ? 261 : 79);
    for (int i = 0; i < index.field_count; ++i) {
        if (descriptors + 2 * static_cast<size_t>(i) + 2 > header_end)
            return false;
        const uint8_t* desc = &bytes[descriptors + 2 * static_cast<size_t>(i)];
        index.fields.push_back(FieldDesc{static_cast<int8_t>(desc[0]), desc[1], desc[1]});
        std::string name;
        if (!string_at(bytes, names, header_end, name, names))
            return false;
        index.names.push_back(name);
    }
    index.after_names = names;
    return true;
}

// The index of the file at path, or a notice saying why it is passed over.
bool read_index(const std::string& path, IndexKind kind, int number, const TableHeader& header,
                const std::vector<std::string>& field_names, SecondaryIndex& index, std::string& notice)
{
    IndexHeader read;
    bool opened = false;
    bool readable = read_index_header(path, read, opened);
    if (!opened) {
        notice = path + ": " + system_reason() + "; its index is left out";
        return false;
    }
    const std::vector<uint8_t>& bytes = read.bytes;
    uint8_t type = readable ? bytes[index_file_type_offset] : 0;
    bool right_type = kind == IndexKind::single ? type == 3 || type == 5 : type == 6 || type == 8;
    if (readable && right_type && (bytes[index_version_offset] < 3 || bytes[index_version_offset] > 12)) {
        notice = path + ": version " + std::to_string(bytes[index_version_offset]) + " is not known here; its index is left out";
        return false;
    }
    // The index's fields, then the table's key fields, then a block number.
    int own = read.field_count - 1 - static_cast<int>(primary_key_fields(header));
    if (!readable || !right_type || own < 1 || (kind == IndexKind::single && own != 1)) {
        notice = path + ": not an index of this table, or damaged; its index is left out";
        return false;
    }
    if (bytes[change_count_offset] != header.image[change_count_offset]) {
        notice = path + ": written for an earlier state of the table; its index is left out";
        return false;
    }
    index = SecondaryIndex{path, "", {}, kind == IndexKind::composite, false, false, false};
    for (int i = 0; i < own; ++i) {
        auto found = std::find(field_names.begin(), field_names.end(), read.names[static_cast<size_t>(i)]);
        auto position = static_cast<uint16_t>(found - field_names.begin());
        if (found == field_names.end() || field_desc(header, position).type != read.fields[static_cast<size_t>(i)].type ||
            std::find(index.fields.begin(), index.fields.end(), position) != index.fields.end()) {
            notice = path + ": its fields are not this table's; its index is left out";
            return false;
        }
        index.fields.push_back(position);
    }
    if (kind == IndexKind::single && (index.fields[0] + 1 != number || bytes[indexed_field_offset] != number)) {
        notice = path + ": its fields are not this table's; its index is left out";
        return false;
    }
    uint8_t flags = bytes[index_flags_offset];
    index.unique = (flags & flag_unique) != 0;
    index.case_insensitive = (flags & flag_case_insensitive) != 0;
    index.descending = (flags & flag_descending) != 0;
    index.name = field_names[index.fields[0]];
    // After the names: a field number for each field, the sort order's name
    // and a composite index's own name.
    std::string sort_order;
    std::string own_name;
    size_t at = read.after_names + 2 * static_cast<size_t>(read.field_count);
    size_t header_end = std::min<size_t>(read_le16(&bytes[2]), bytes.size());
    if (kind == IndexKind::composite && string_at(bytes, at, header_end, sort_order, at) &&
        string_at(bytes, at, header_end, own_name, at) && !own_name.empty())
        index.name = own_name;
    return true;
}

}  // namespace

std::map<std::string, std::vector<std::string>> group_companion_names(const std::vector<std::string>& names)
{
    std::map<std::string, std::vector<std::string>> grouped;
    for (const std::string& name : names) {
        // A directory's entry has no separator: its extension begins at its last dot.
        size_t dot = name.rfind('.');
        if (dot == std::string::npos || name.size() - dot != 4)
            continue;
        std::string extension = upper(name.substr(dot));
        int number = 0;
        if (extension == ".VAL" || index_kind(extension, number) != IndexKind::none)
            grouped[upper(name.substr(0, dot))].push_back(name);
    }
    return grouped;
}

std::string stored_table_base(const std::string& stored)
{
    return split_path(stored).base;
}

Companions read_companions(const std::string& table_path, const std::vector<std::string>& names,
                           const TableHeader& header)
{
    Companions found;
    PathParts table = split_path(table_path);
    std::string directory = table.drive + table.directory;
    std::vector<std::string> field_names = table_field_names(header);
    struct Listed {
        IndexKind kind;
        int number;
        std::string path;
    };
    std::vector<Listed> indexes;
    std::string checks_path;
    for (const std::string& name : names) {
        size_t dot = name.rfind('.');
        if (dot == std::string::npos || !same_but_case(name.substr(0, dot).c_str(), table.base.c_str()))
            continue;
        std::string extension = upper(name.substr(dot));
        int number = 0;
        IndexKind kind = index_kind(extension, number);
        if (kind != IndexKind::none)
            indexes.push_back(Listed{kind, number, directory + name});
        // Of two names in different cases, the one cased as the table's extension.
        else if (extension == ".VAL" && (checks_path.empty() || cased_alike(name.substr(dot), table.extension)))
            checks_path = directory + name;
    }
    // Single-field indexes in field order, then the composite ones.
    std::sort(indexes.begin(), indexes.end(), [](const Listed& a, const Listed& b) {
        return a.kind != b.kind ? a.kind == IndexKind::single : a.number < b.number;
    });
    // Two names of one index in different cases: the first is read.
    for (size_t i = 0; i < indexes.size(); ++i) {
        if (i > 0 && indexes[i].kind == indexes[i - 1].kind && indexes[i].number == indexes[i - 1].number)
            continue;
        SecondaryIndex index;
        std::string notice;
        if (read_index(indexes[i].path, indexes[i].kind, indexes[i].number, header, field_names, index, notice))
            found.indexes.push_back(index);
        else
            found.notices.push_back(notice);
    }
    if (!checks_path.empty())
        read_checks_file(checks_path, header, found);
    return found;
}
