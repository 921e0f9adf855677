#include "support/companion_writer.h"

#include <cstring>

namespace {

void put_text(Bytes& bytes, size_t offset, const std::string& text)
{
    std::memcpy(bytes.data() + offset, text.data(), text.size());
}

void append(Bytes& bytes, const Bytes& more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
}

void append_string(Bytes& bytes, const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

}  // namespace

Bytes build_index_file(const IndexFileSpec& index)
{
    TableSpec layout;
    layout.fields = index.fields;
    layout.fields.push_back({3, 2, "Blk Num"});
    layout.later_version = index.later_version;
    layout.file_type = index.file_type;
    layout.key_fields = static_cast<uint16_t>(index.fields.size());
    Bytes bytes = build_table(layout);
    bytes[0x15] = index.indexed_field;
    bytes[change_count_at] = index.change_count;
    bytes[0x55] = index.flags;
    size_t n = layout.fields.size();
    size_t at = 120 + 6 * n + 4 + (index.later_version >= 12 ? 261 : 79);
    for (const FieldSpec& field : layout.fields)
        at += field.name.size() + 1;
    // Each field's number: the table's for the index fields, its place here for the others.
    for (size_t i = 0; i < n; ++i, at += 2)
        put_le16(bytes, at, i < index.numbers.size() ? index.numbers[i] : static_cast<uint16_t>(i + 1));
    put_text(bytes, at, "ascii");
    at += 6;
    put_text(bytes, at, index.name);
    return bytes;
}

namespace {

Bytes check_entry(const CheckSpec& check)
{
    Bytes entry(0x1C, 0);
    entry[0] = static_cast<uint8_t>(check.field);
    entry[1] = static_cast<uint8_t>(check.picture.size());
    entry[2] = check.required ? 1 : 0;
    // Paradox leaves its own pointers in the words that say a value is there.
    constexpr uint32_t present = 0x6BE4BECC;
    if (!check.lookup.empty())
        put_le32(entry, 0x04, present);
    if (!check.minimum.empty())
        put_le32(entry, 0x0C, present);
    if (!check.maximum.empty())
        put_le32(entry, 0x10, present);
    if (!check.default_value.empty())
        put_le32(entry, 0x14, present);
    if (!check.picture.empty())
        put_le32(entry, 0x18, present);
    if (!check.lookup.empty()) {
        Bytes lookup(0x50, 0);
        put_text(lookup, 0, check.lookup);
        append(entry, lookup);
    }
    append(entry, check.minimum);
    append(entry, check.maximum);
    append(entry, check.default_value);
    if (!check.picture.empty())
        append_string(entry, check.picture);
    return entry;
}

Bytes reference_entry(const ReferenceSpec& reference)
{
    Bytes entry(0x1E0, 0);
    put_text(entry, 0, reference.name);
    put_text(entry, 0xD4, reference.parent);
    put_le32(entry, 0x19A, reference.cascade ? 1 : 0);
    put_le16(entry, 0x19E, static_cast<uint16_t>(reference.fields.size()));
    for (size_t i = 0; i < reference.fields.size(); ++i) {
        put_le16(entry, 0x1A0 + 2 * i, static_cast<uint16_t>(reference.fields[i]));
        put_le16(entry, 0x1C0 + 2 * i, static_cast<uint16_t>(reference.parent_fields[i]));
    }
    return entry;
}

}  // namespace

Bytes build_checks_file(const ChecksFileSpec& file)
{
    Bytes bytes(0x35, 0);
    bytes[0] = file.change_count;
    bytes[1] = file.version;
    bytes[2] = static_cast<uint8_t>(file.checks.size());
    for (const CheckSpec& check : file.checks)
        append(bytes, check_entry(check));
    if (!file.references.empty() || file.dependants) {
        put_le32(bytes, 0x0D, static_cast<uint32_t>(bytes.size()));
        Bytes count(2, 0);
        put_le16(count, 0, static_cast<uint16_t>(file.dependants ? 0 : file.references.size()));
        append(bytes, count);
        if (file.dependants)
            append(bytes, Bytes(0xBC, 0));
        for (const ReferenceSpec& reference : file.references)
            append(bytes, reference_entry(reference));
    }
    put_le32(bytes, 0x09, static_cast<uint32_t>(bytes.size()));
    Bytes footer(6, 0);
    put_le16(footer, 0, static_cast<uint16_t>(file.fields.size()));
    for (size_t i = 0; i < file.fields.size(); ++i)
        append(footer, {static_cast<uint8_t>(i + 1), 0});
    for (const FieldSpec& field : file.fields)
        append(footer, {static_cast<uint8_t>(field.type), static_cast<uint8_t>(field.size)});
    Bytes name(0x4F, 0);
    put_text(name, 0, "C:\\DATA\\TABLE.DB");
    append(footer, name);
    for (const FieldSpec& field : file.fields)
        append_string(footer, field.name);
    append(bytes, footer);
    return bytes;
}
