// Reads arbitrary bytes as a table and its memo file through libdbscribe's C
// interface, as the SQLite extension and the Python module read them: every
// value of every record in each of its forms, plainly and with salvage, with
// every field wanted and with some alone, and the companion files' facts,
// read from the memo file's bytes. An input is laid out as fuzz_input.h says.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbscribe.h"
#include "fuzz/fuzz_input.h"

namespace {

std::string start_harness()
{
    char dir[] = "/tmp/dbscribe-fuzz-library-XXXXXX";
    if (mkdtemp(dir) == nullptr)
        std::abort();
    return std::string(dir) + "/T.DB";
}

// Every byte the library hands out is added to sink, so that a sanitizer
// sees a read past its end; the sum is kept from the optimizer at the end.
void touch(unsigned& sink, const void* bytes, size_t n)
{
    for (size_t i = 0; bytes != nullptr && i < n; ++i)
        sink += static_cast<const unsigned char*>(bytes)[i];
}

void touch_text(unsigned& sink, const char* text)
{
    if (text != nullptr)
        touch(sink, text, std::strlen(text) + 1);
}

void read_value(unsigned& sink, dbscribe_table* t, int field)
{
    int64_t year = 0, milliseconds = 0;
    int month = 0, day = 0;
    sink += static_cast<unsigned>(dbscribe_column_type(t, field));
    sink += static_cast<unsigned>(dbscribe_column_int64(t, field));
    sink += static_cast<unsigned>(dbscribe_column_double(t, field) != 0);
    sink += static_cast<unsigned>(dbscribe_column_amount(t, field) != 0);
    touch_text(sink, dbscribe_column_text(t, field));
    touch(sink, dbscribe_column_blob(t, field), dbscribe_column_bytes(t, field));
    sink += static_cast<unsigned>(dbscribe_column_date(t, field, &year, &month, &day));
    sink += static_cast<unsigned>(dbscribe_column_time(t, field));
    sink += static_cast<unsigned>(dbscribe_column_timestamp(t, field, &year, &month, &day, &milliseconds));
}

void read_schema(unsigned& sink, dbscribe_table* t)
{
    for (int i = 0; i < dbscribe_index_count(t); ++i) {
        touch_text(sink, dbscribe_index_name(t, i));
        for (int n = 0; n < dbscribe_index_field_count(t, i); ++n)
            sink += static_cast<unsigned>(dbscribe_index_field(t, i, n));
    }
    for (int i = 0; i < dbscribe_check_count(t); ++i) {
        touch_text(sink, dbscribe_check_minimum(t, i));
        touch_text(sink, dbscribe_check_maximum(t, i));
        touch_text(sink, dbscribe_check_default(t, i));
        touch_text(sink, dbscribe_check_picture(t, i));
        touch_text(sink, dbscribe_check_lookup(t, i));
    }
    for (int i = 0; i < dbscribe_reference_count(t); ++i) {
        touch_text(sink, dbscribe_reference_name(t, i));
        touch_text(sink, dbscribe_reference_parent(t, i));
        for (int n = 0; n < dbscribe_reference_field_count(t, i); ++n)
            sink += static_cast<unsigned>(dbscribe_reference_field(t, i, n) + dbscribe_reference_parent_field(t, i, n));
    }
    for (int i = 0; i < dbscribe_schema_notice_count(t); ++i)
        touch_text(sink, dbscribe_schema_notice(t, i));
}

// One reading of the table: with salvage or not, every field wanted or every other one.
void read_table(unsigned& sink, const std::string& path, bool salvage, bool some_fields)
{
    dbscribe_table* t = nullptr;
    if (dbscribe_open(path.c_str(), &t) != DBSCRIBE_OK) {
        touch_text(sink, dbscribe_errmsg(t));
        dbscribe_close(t);
        return;
    }
    touch_text(sink, dbscribe_damage(t));
    if (salvage)
        dbscribe_salvage(t);
    int fields = dbscribe_field_count(t);
    for (int i = 0; i < fields; ++i)
        touch_text(sink, dbscribe_field_name(t, i));
    std::vector<int> wanted;
    for (int i = 0; some_fields && i < fields; i += 2)
        wanted.push_back(i);
    if (some_fields)
        dbscribe_want_fields(t, wanted.data(), static_cast<int>(wanted.size()));
    // A damaged memo value gives an error and the next step goes on; a bound keeps a noisy table short.
    for (int steps = 0, rc; steps < 100000 && (rc = dbscribe_step(t)) != DBSCRIBE_DONE; ++steps) {
        if (rc != DBSCRIBE_ROW && rc != DBSCRIBE_MEMO)
            break;
        for (int i = -1; rc == DBSCRIBE_ROW && i <= fields; ++i)
            read_value(sink, t, i);
    }
    touch_text(sink, dbscribe_errmsg(t));
    read_schema(sink, t);
    dbscribe_close(t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string table_path = start_harness();
    FuzzInput input;
    if (!write_fuzz_input(table_path, data, size) || !split_fuzz_input(data, size, input))
        return 0;
    // The memo file's bytes are the companion files' too, whose readers take outside input as well.
    std::string base = table_path.substr(0, table_path.size() - 3);
    for (const char* extension : {".VAL", ".X02", ".XG0"})
        write_fuzz_file(base + extension, input.memo, input.memo_size);
    unsigned sink = 0;
    for (int form = 0; form < 4; ++form)
        read_table(sink, table_path, form & 1, form & 2);
    asm volatile("" : : "r"(sink));
    return 0;
}
