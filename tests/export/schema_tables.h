// Tables with every kind of companion file, for the tests of the schema:
// OWNERS, keyed by ID, and PETS, keyed by ID, whose Owner refers to OWNERS.
#pragma once

#include <filesystem>
#include <string>

#include "support/companion_writer.h"
#include "support/table_writer.h"

constexpr uint8_t shop_change_count = 0x42;

inline TableSpec owners_table()
{
    TableSpec t;
    t.later_version = 12;
    t.code_page = 1252;
    t.file_type = 0;
    t.key_fields = 1;
    t.fields = {{4, 4, "ID"}, {1, 12, "Name"}};
    t.records = {record({later_long(1), alpha("Ann", 12)}), record({later_long(2), alpha("Bob", 12)})};
    t.patches = {{change_count_at, shop_change_count}};
    return t;
}

// Record 2 repeats record 1's Name in other letters and has a Price above
// its maximum; records 3 and 4 leave the required Name blank, and Flag.
inline TableSpec pets_table()
{
    TableSpec t;
    t.later_version = 12;
    t.code_page = 1252;
    t.file_type = 0;
    t.key_fields = 1;
    t.fields = {{4, 4, "ID"}, {4, 4, "Owner"}, {1, 12, "Name"}, {5, 8, "Price"}, {9, 1, "Flag"}};
    t.records = {record({later_long(1), later_long(1), alpha("Rex", 12), number(12.5), logical(true)}),
                 record({later_long(2), later_long(2), alpha("rex", 12), number(2000), logical(false)}),
                 record({later_long(3), later_long(1), blank(12), number(5), blank(1)}),
                 record({later_long(4), later_long(2), blank(12), number(7), blank(1)})};
    t.patches = {{change_count_at, shop_change_count}};
    return t;
}

// The index on Owner (PETS.X02), a descending one on Name (PETS.X03), and
// NameFlag (PETS.XG0) on Name and Flag, unique and case-insensitive, which
// records 1 and 2 do not break, nor the blanks of 3 and 4; and Names (PETS.XG1) on Name alone, unique
// and case-insensitive, which they do.
inline IndexFileSpec pets_index(int which)
{
    FieldSpec id{4, 4, "ID"};
    FieldSpec owner{4, 4, "Owner"};
    FieldSpec name{1, 12, "Name"};
    FieldSpec flag{9, 1, "Flag"};
    switch (which) {
    case 0: return {{owner, id}, {2}, 5, 2, 0x00, shop_change_count, 12, ""};
    case 1: return {{name, id}, {3}, 5, 3, 0x10, shop_change_count, 12, ""};
    case 2: return {{name, flag, id}, {3, 5}, 8, 3, 0x21, shop_change_count, 12, "NameFlag"};
    default: return {{name, id}, {3}, 8, 3, 0x21, shop_change_count, 12, "Names"};
    }
}

// Owner is looked up in OWNERS; Name is required, with a picture; Price
// lies from 0 to 1000, 10 unless given; Flag is true unless given; Owner
// refers to OWNERS, changes refused.
inline ChecksFileSpec pets_checks()
{
    ChecksFileSpec c;
    c.change_count = shop_change_count;
    c.fields = pets_table().fields;
    CheckSpec name{2, true, {}, {}, {}, "*!", ""};
    CheckSpec price{3, false, number(0), number(1000), number(10), "", ""};
    CheckSpec flag{4, false, {}, {}, logical(true), "", ""};
    CheckSpec owner{1, false, {}, {}, {}, "", "OWNERS.DB"};
    c.checks = {owner, name, price, flag};
    c.references = {{"OwnerRef", {2}, "OWNERS.DB", {1}, false}};
    return c;
}

// OWNERS' own checks file lists the tables that refer to it.
inline ChecksFileSpec owners_checks()
{
    ChecksFileSpec c;
    c.change_count = shop_change_count;
    c.fields = owners_table().fields;
    c.dependants = true;
    return c;
}

// The two tables in dir/data with all their companion files.
inline void make_shop(const std::string& root)
{
    auto dir = [&root](const std::string& name) { return root + "/" + name; };
    std::filesystem::create_directory(dir("data"));
    write_table(dir("data/OWNERS.DB"), owners_table());
    write_file(dir("data/OWNERS.VAL"), build_checks_file(owners_checks()));
    write_table(dir("data/PETS.DB"), pets_table());
    write_file(dir("data/PETS.X02"), build_index_file(pets_index(0)));
    write_file(dir("data/PETS.X03"), build_index_file(pets_index(1)));
    write_file(dir("data/PETS.XG0"), build_index_file(pets_index(2)));
    write_file(dir("data/PETS.XG1"), build_index_file(pets_index(3)));
    write_file(dir("data/PETS.VAL"), build_checks_file(pets_checks()));
}

// EMPLOYEES, whose Boss refers to its own key, and whose required Name no
// record leaves blank.
inline TableSpec employees_table()
{
    TableSpec t;
    t.later_version = 11;
    t.code_page = 1252;
    t.file_type = 0;
    t.key_fields = 1;
    t.fields = {{4, 4, "ID"}, {1, 10, "Name"}, {4, 4, "Boss"}};
    t.records = {record({later_long(1), alpha("Eve", 10), blank(4)}),
                 record({later_long(2), alpha("Joe", 10), later_long(1)})};
    t.patches = {{change_count_at, shop_change_count}};
    return t;
}

inline void make_employees(const std::string& root)
{
    auto dir = [&root](const std::string& name) { return root + "/" + name; };
    write_table(dir("data/EMPLOYEES.DB"), employees_table());
    ChecksFileSpec c;
    c.change_count = shop_change_count;
    c.fields = employees_table().fields;
    c.checks = {CheckSpec{1, true, {}, {}, {}, "", ""}};
    c.references = {{"Boss", {3}, "EMPLOYEES.DB", {1}, true}};
    write_file(dir("data/EMPLOYEES.VAL"), build_checks_file(c));
}
