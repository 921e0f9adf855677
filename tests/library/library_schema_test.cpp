// The companion files' indexes, checks and references through the C interface.
#include <gtest/gtest.h>

#include <dbscribe.h>

#include <string>

#include "export/schema_tables.h"
#include "support/run_program.h"

namespace {

std::string text(const char* value)
{
    return value != nullptr ? value : "(null)";
}

std::string describe(dbscribe_table* t)
{
    std::string out;
    for (int i = 0; i < dbscribe_index_count(t); ++i) {
        out += "index " + text(dbscribe_index_name(t, i)) + ":";
        for (int n = 0; n < dbscribe_index_field_count(t, i); ++n)
            out += " " + std::to_string(dbscribe_index_field(t, i, n));
        out += " " + std::to_string(dbscribe_index_is_unique(t, i)) + std::to_string(dbscribe_index_is_case_insensitive(t, i)) +
               std::to_string(dbscribe_index_is_descending(t, i)) + "\n";
    }
    for (int i = 0; i < dbscribe_check_count(t); ++i)
        out += "check " + std::to_string(dbscribe_check_field(t, i)) + " " + std::to_string(dbscribe_check_is_required(t, i)) +
               " " + text(dbscribe_check_minimum(t, i)) + " " + text(dbscribe_check_maximum(t, i)) + " " +
               text(dbscribe_check_default(t, i)) + " " + text(dbscribe_check_picture(t, i)) + " " +
               text(dbscribe_check_lookup(t, i)) + "\n";
    for (int i = 0; i < dbscribe_reference_count(t); ++i) {
        out += "reference " + text(dbscribe_reference_name(t, i)) + " to " + text(dbscribe_reference_parent(t, i)) + ":";
        for (int n = 0; n < dbscribe_reference_field_count(t, i); ++n)
            out += " " + std::to_string(dbscribe_reference_field(t, i, n)) + "=" +
                   std::to_string(dbscribe_reference_parent_field(t, i, n));
        out += " " + std::to_string(dbscribe_reference_is_cascade(t, i)) + "\n";
    }
    for (int i = 0; i < dbscribe_schema_notice_count(t); ++i)
        out += "notice " + text(dbscribe_schema_notice(t, i)) + "\n";
    return out;
}

TEST(LibraryC, TheCompanionFilesSchema)
{
    TempDir dir;
    make_shop(dir.path);
    dbscribe_table* t = nullptr;
    ASSERT_EQ(dbscribe_open((dir / "data/PETS.DB").c_str(), &t), DBSCRIBE_OK);
    EXPECT_EQ(describe(t), "index Owner: 1 000\nindex Name: 2 001\nindex NameFlag: 2 4 110\nindex Names: 2 110\n"
                           "check 1 0 (null) (null) (null) (null) OWNERS.DB\n"
                           "check 2 1 (null) (null) (null) *! (null)\n"
                           "check 3 0 0 1000 10 (null) (null)\n"
                           "check 4 0 (null) (null) true (null) (null)\n"
                           "reference OwnerRef to OWNERS.DB: 1=0 0\n");
    // Out of range: nothing, never a crash.
    EXPECT_EQ(dbscribe_index_name(t, 4), nullptr);
    EXPECT_EQ(dbscribe_index_field(t, 0, 1), -1);
    EXPECT_EQ(dbscribe_check_field(t, -1), -1);
    EXPECT_EQ(dbscribe_reference_parent_field(t, 0, 1), -1);
    int records = 0;
    while (dbscribe_step(t) == DBSCRIBE_ROW)
        ++records;
    EXPECT_EQ(records, 4);
    dbscribe_close(t);

    std::string stale = read_file(dir / "data/PETS.X02");
    stale[change_count_at] = 0;
    write_file(dir / "data/PETS.X02", Bytes(stale.begin(), stale.end()));
    ASSERT_EQ(dbscribe_open((dir / "data/PETS.DB").c_str(), &t), DBSCRIBE_OK);
    EXPECT_EQ(dbscribe_index_count(t), 3);
    ASSERT_EQ(dbscribe_schema_notice_count(t), 1);
    EXPECT_EQ(text(dbscribe_schema_notice(t, 0)),
              dir / "data/PETS.X02" + ": written for an earlier state of the table; its index is left out");
    dbscribe_close(t);

    // A failed open has no schema.
    ASSERT_NE(dbscribe_open((dir / "data/NONE.DB").c_str(), &t), DBSCRIBE_OK);
    EXPECT_EQ(dbscribe_index_count(t), 0);
    EXPECT_EQ(dbscribe_schema_notice(t, 0), nullptr);
    dbscribe_close(t);
    EXPECT_EQ(dbscribe_check_count(nullptr), 0);
}

}  // namespace
