// The .VAL file: a header; the checks, one entry a field that has any; the
// references; and a footer that describes the table's fields as they were
// when the file was written.
#include <cstring>

#include "system/files.h"
#include "table/companion_files.h"

namespace {

enum ChecksOffset : size_t {
    version_offset = 0x01,
    check_count_offset = 0x02,
    footer_offset = 0x09,
    references_offset = 0x0D,
    first_check_offset = 0x35,
};

// An entry of the checks: the field (from 0), the picture's length, whether
// a value is required, the lookup's flags, then a word for each value,
// not 0 where it is present; the values present follow in this order.
enum CheckEntryOffset : size_t {
    check_field = 0x00,
    check_required = 0x02,
    check_lookup = 0x04,
    check_minimum = 0x0C,
    check_maximum = 0x10,
    check_default = 0x14,
    check_picture = 0x18,
    check_values = 0x1C,
};
constexpr size_t lookup_size = 0x50;  // the lookup table's name in its first 0x1A bytes
constexpr size_t lookup_name_size = 0x1A;

// An entry of the references, after their count.
enum ReferenceOffset : size_t {
    reference_name = 0x00,
    reference_parent = 0xD4,
    reference_parent_size = 0x72,
    reference_rule = 0x19A,
    reference_field_count = 0x19E,
    reference_fields = 0x1A0,
    reference_parent_fields = 0x1C0,
    reference_size = 0x1E0,
};
constexpr size_t most_reference_fields = 16;

constexpr size_t most_checks_file = 1 << 20;

struct ChecksFile {
    std::vector<uint8_t> bytes;
    const TableHeader* header;
    size_t footer;
};

bool holds(const ChecksFile& file, size_t offset, size_t n)
{
    return offset <= file.footer && n <= file.footer - offset;
}

// The NUL-ended text in the n bytes at offset (all of them where no NUL is there).
std::string text_at(const ChecksFile& file, size_t offset, size_t n)
{
    const char* start = reinterpret_cast<const char*>(file.bytes.data() + offset);
    const void* nul = std::memchr(start, 0, n);
    return std::string(start, nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - start) : n);
}

// The footer describes the table's fields: their count, numbers, types and
// sizes, the table's name and the field names. Only the types and sizes are
// compared, as the numbers of a restructured table do not follow on.
bool footer_fits(const ChecksFile& file)
{
    const TableHeader& header = *file.header;
    size_t at = file.footer;
    if (at + 6 > file.bytes.size() || read_le16(&file.bytes[at]) != static_cast<unsigned>(header.field_count))
        return false;
    size_t count = read_le16(&file.bytes[at]);
    size_t types = at + 6 + 2 * count;
    if (types + 2 * count > file.bytes.size())
        return false;
    for (size_t i = 0; i < count; ++i) {
        FieldDesc desc = field_desc(header, static_cast<int>(i));
        if (static_cast<int8_t>(file.bytes[types + 2 * i]) != desc.type || file.bytes[types + 2 * i + 1] != desc.size)
            return false;
    }
    return true;
}

bool stores_values(int16_t type)
{
    return type != MEMO && type != BLOB && type != FMTMEMO && type != OLE && type != GRAPHIC;
}

// The entry of a field's checks at offset; false where it is damaged.
bool read_check(const ChecksFile& file, size_t& offset, size_t end, FieldCheck& check)
{
    const std::vector<uint8_t>& bytes = file.bytes;
    if (offset + check_values > end)
        return false;
    const uint8_t* entry = &bytes[offset];
    if (entry[check_field] >= file.header->field_count)
        return false;
    check.field = entry[check_field];
    check.required = entry[check_required] != 0;
    FieldDesc desc = field_desc(*file.header, check.field);
    size_t at = offset + check_values;
    if (read_le32(entry + check_lookup) != 0) {
        if (at + lookup_size > end)
            return false;
        check.lookup = text_at(file, at, lookup_name_size);
        at += lookup_size;
    }
    for (auto [word, value] : {std::pair{check_minimum, &check.minimum}, std::pair{check_maximum, &check.maximum},
                               std::pair{check_default, &check.default_value}}) {
        if (read_le32(entry + word) == 0)
            continue;
        if (!stores_values(desc.type) || at + desc.width > end)
            return false;
        value->present = true;
        value->bytes.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + desc.width));
        at += desc.width;
    }
    if (read_le32(entry + check_picture) != 0) {
        const void* nul = at < end ? std::memchr(&bytes[at], 0, end - at) : nullptr;
        if (nul == nullptr)
            return false;
        check.picture = text_at(file, at, end - at);
        at += check.picture.size() + 1;
    }
    offset = at;
    return true;
}

bool read_reference(const ChecksFile& file, size_t offset, TableReference& reference)
{
    const uint8_t* entry = &file.bytes[offset];
    size_t count = read_le16(entry + reference_field_count);
    if (count == 0 || count > most_reference_fields)
        return false;
    reference.name = text_at(file, offset + reference_name, 0x40);
    reference.parent = text_at(file, offset + reference_parent, reference_parent_size);
    reference.cascade = read_le32(entry + reference_rule) == 1;
    for (size_t i = 0; i < count; ++i) {
        unsigned own = read_le16(entry + reference_fields + 2 * i);
        unsigned parent = read_le16(entry + reference_parent_fields + 2 * i);
        if (own == 0 || own > static_cast<unsigned>(file.header->field_count) || parent == 0)
            return false;
        reference.fields.push_back(static_cast<uint16_t>(own - 1));
        reference.parent_fields.push_back(static_cast<uint16_t>(parent - 1));
    }
    return !reference.parent.empty();
}

// The checks and references; false where they are damaged.
bool read_entries(const ChecksFile& file, Companions& found)
{
    const std::vector<uint8_t>& bytes = file.bytes;
    size_t references = read_le32(&bytes[references_offset]);
    if (references != 0 && !holds(file, references, 2))
        return false;
    size_t end = references != 0 ? references : file.footer;
    size_t offset = first_check_offset;
    for (unsigned i = 0; i < bytes[check_count_offset]; ++i) {
        FieldCheck check{};
        if (!read_check(file, offset, end, check))
            return false;
        found.checks.push_back(check);
    }
    // A count of 0 begins the parent's list of the tables that refer to it.
    size_t count = references != 0 ? read_le16(&bytes[references]) : 0;
    for (size_t i = 0; i < count; ++i) {
        size_t at = references + 2 + i * reference_size;
        TableReference reference;
        if (!holds(file, at, reference_size) || !read_reference(file, at, reference))
            return false;
        found.references.push_back(reference);
    }
    return true;
}

}  // namespace

void read_checks_file(const std::string& path, const TableHeader& header, Companions& found)
{
    ChecksFile file{{}, &header, 0};
    bool whole = false;
    if (!read_file_start(path, most_checks_file, file.bytes, whole)) {
        found.notices.push_back(path + ": " + system_reason() + "; its checks are left out");
        return;
    }
    const std::vector<uint8_t>& bytes = file.bytes;
    if (whole && bytes.size() >= first_check_offset && (bytes[version_offset] < 0x09 || bytes[version_offset] > 0x0B)) {
        found.notices.push_back(path + ": version " + std::to_string(bytes[version_offset]) +
                                " is not known here; its checks are left out");
        return;
    }
    if (whole && bytes.size() >= first_check_offset && bytes[0] != header.image[change_count_offset]) {
        found.notices.push_back(path + ": written for an earlier state of the table; its checks are left out");
        return;
    }
    file.footer = whole && bytes.size() >= first_check_offset ? read_le32(&bytes[footer_offset]) : 0;
    Companions read;
    if (file.footer < first_check_offset || !footer_fits(file) || !read_entries(file, read)) {
        found.notices.push_back(path + ": damaged; its checks are left out");
        return;
    }
    found.checks = read.checks;
    found.references = read.references;
}
