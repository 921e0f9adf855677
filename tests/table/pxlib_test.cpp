// A second opinion: tables written by pxlib, an independent Paradox library,
// converted here and read back there, value for value.
#include <gtest/gtest.h>

extern "C" {  // pxlib's header declares C functions without saying so
#include <paradox.h>
}

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <cstdio>
#include <sstream>

#include "support/conversion.h"

namespace {

// Describes one column for pxlib; length is in bytes, and decimals matters here for the BCD column
// alone.
struct PxField {
    const char* name;
    char type;
    int length;
    int decimals;
};

// The order is a contract: random_record() writes the values at offsets that follow from it, and
// expected_texts() and the export test pick columns by index, such as 9 for Dollar and 10 for
// Number.
const PxField px_fields[] = {
    {"Name", pxfAlpha, 12, 0},      {"Short", pxfShort, 2, 0},   {"Long", pxfLong, 4, 0},
    {"Auto", pxfAutoInc, 4, 0},     {"Date", pxfDate, 4, 0},     {"Flag", pxfLogical, 1, 0},
    {"Time", pxfTime, 4, 0},        {"Stamp", pxfTimestamp, 8, 0}, {"Money", pxfBCD, 17, 2},
    {"Dollar", pxfCurrency, 8, 0},  {"Number", pxfNumber, 8, 0}, {"Raw", pxfBytes, 4, 0},
};
constexpr int px_field_count = sizeof px_fields / sizeof px_fields[0];

// Up to 15 digits before the point and two after it, 17 in all. The two decimals are drawn one by
// one so that a leading zero survives, as in "-123.07".
std::string random_decimal(std::mt19937_64& random)
{
    std::string text = random() % 2 ? "-" : "";
    text += std::to_string(random() % 1000000000000000ull) + ".";
    text += std::to_string(random() % 10) + std::to_string(random() % 10);
    return text;
}

// Half of the results are random bit patterns, which reach every magnitude a double has; the rest
// are moderate numbers with a fraction of at most 19 binary places. Patterns that are infinite,
// NaN or zero are drawn again.
double random_double(std::mt19937_64& random)
{
    for (;;) {
        uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value) && value != 0)
            return random() % 2 ? value : std::ldexp(static_cast<double>(random() % 2000000) - 1e6, -static_cast<int>(random() % 20));
    }
}

// One record's raw bytes, made with pxlib's own functions.
std::vector<char> random_record(pxdoc_t* doc, std::mt19937_64& random)
{
    // The widths of px_fields added up, 76 bytes. Each step below writes one field and moves p on
    // by its full width, so a changed column needs both places changed.
    std::vector<char> data(12 + 2 + 4 + 4 + 4 + 1 + 4 + 8 + 17 + 8 + 8 + 4, 0);
    char* p = data.data();
    std::string name;
    // One to 12 printable ASCII characters. No tab or line break can occur, which lets the tests
    // split the converted text on those.
    for (size_t n = 1 + random() % 12; n > 0; --n)
        name += static_cast<char>(' ' + random() % 95);
    PX_put_data_alpha(doc, p, 12, name.data());
    p += 12;
    // Gives -32767 to 32767: the remainder runs from 0 to 65534. The type's lowest value, -32768,
    // is left out.
    PX_put_data_short(doc, p, 2, static_cast<short>(static_cast<int>(random() % 65535) - 32767));
    p += 2;
    // The same range for 4 bytes, worked out in 64 bits because the remainder can be larger than
    // an int holds.
    PX_put_data_long(doc, p, 4, static_cast<int>(static_cast<int64_t>(random() % 4294967295u) - 2147483647));
    p += 4;
    PX_put_data_long(doc, p, 4, static_cast<int>(1 + random() % 2147483647));
    p += 4;
    // Day 3,652,059 is 31 December 9999, so the year always has at most four digits.
    PX_put_data_long(doc, p, 4, static_cast<int>(1 + random() % 3652059));
    p += 4;
    PX_put_data_byte(doc, p, 1, static_cast<char>(random() % 2));
    p += 1;
    PX_put_data_long(doc, p, 4, static_cast<int>(random() % 86400000));
    p += 4;
    // Milliseconds since day 0, made of a day of at least 1 and a time within it. About one in
    // four gets half a millisecond more, to see that both readers drop it and do not round up.
    double stamp = static_cast<double>(1 + random() % 3652059) * 86400000.0 + static_cast<double>(random() % 86400000);
    PX_put_data_double(doc, p, 8, random() % 4 ? stamp : stamp + 0.5);
    p += 8;
    std::string money = random_decimal(random);
    // The 2 is the number of decimals given in px_fields, not the width; the value takes 17 bytes
    // all the same.
    PX_put_data_bcd(doc, p, 2, money.data());
    p += 17;
    PX_put_data_double(doc, p, 8, std::round(random_double(random) * 100) / 100);
    p += 8;
    PX_put_data_double(doc, p, 8, random_double(random));
    p += 8;
    // pxlib reads a BYTES value whose first byte is 0 as blank.
    char raw[4];
    for (char& byte : raw)
        byte = static_cast<char>(random());
    raw[0] = static_cast<char>(raw[0] | 1);
    PX_put_data_bytes(doc, p, 4, raw);
    return data;
}

// With a password, pxlib writes the table protected.
void write_px_table(const std::string& path, int records, const char* password = nullptr)
{
    pxdoc_t* doc = PX_new();
    auto* fields = static_cast<pxfield_t*>(std::malloc(px_field_count * sizeof(pxfield_t)));  // pxlib frees it
    // Each name is a heap copy, since a literal from px_fields could not be freed.
    for (int i = 0; i < px_field_count; ++i)
        fields[i] = pxfield_t{strdup(px_fields[i].name), px_fields[i].type, px_fields[i].length, px_fields[i].decimals};
    ASSERT_GE(PX_create_file(doc, fields, px_field_count, path.c_str(), pxfFileTypNonIndexDB), 0);
    // Set once the file exists and before the first record goes in, so that the records are
    // written under the password.
    if (password != nullptr) {
        ASSERT_EQ(PX_set_parameter(doc, "password", password), 0);
    }
    // The fixed seed starts over at each call. Two tables written with the same number of records
    // therefore hold the same values, and the protected and plain ones can be compared.
    std::mt19937_64 random(20261222);
    for (int r = 0; r < records; ++r) {
        std::vector<char> data = random_record(doc, random);
        ASSERT_GE(PX_put_record(doc, data.data()), 0);
    }
    PX_close(doc);
    PX_delete(doc);
}

// The offset follows from the two starting days: day 719163 becomes 0 in sys_days and prints as
// 01/01/1970.
std::string date_text(long day)
{
    using namespace std::chrono;
    // Day 1 is 1 January of year 1; sys_days count from 1 January 1970.
    year_month_day date{sys_days{days{day - 719163}}};
    char text[16];
    std::snprintf(text, sizeof text, "%02u/%02u/%04d", unsigned{date.month()}, unsigned{date.day()}, int{date.year()});
    return text;
}

// Expects milliseconds since midnight: 3,723,004 gives "01:02:03.004" and 3,723,000 gives
// "01:02:03".
std::string time_text(long milliseconds)
{
    char text[32];
    int n = std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", milliseconds / 3600000, milliseconds / 60000 % 60,
                          milliseconds / 1000 % 60);
    // Written over the terminating zero at n, and left out for a whole second.
    if (milliseconds % 1000 != 0)
        std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ".%03ld", milliseconds % 1000);
    return text;
}

// With n at 0 the pointer is not read, so it may be null. The cast to unsigned char keeps a byte
// such as 0xFF at two digits, where a negative char would be widened to eight.
std::string hex_text(const char* bytes, int n)
{
    std::string text;
    char pair[3];
    for (int i = 0; i < n; ++i) {
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(bytes[i]));
        text += pair;
    }
    return text;
}

// The texts of a record as the tab-delimited style should show what pxlib reads.
std::vector<std::string> expected_texts(pxval_t** values)
{
    // The largest double has 309 digits before the point; with a sign, two decimals and the
    // closing zero that is 314 characters.
    char number[400];  // "%.2f" of the largest double
    std::vector<std::string> texts;
    // The indexes follow px_fields. Blank values are not looked for, since random_record() writes
    // none.
    texts.emplace_back(values[0]->value.str.val);
    for (int i = 1; i <= 3; ++i)
        texts.push_back(std::to_string(values[i]->value.lval));
    texts.push_back(date_text(values[4]->value.lval));
    texts.emplace_back(values[5]->value.lval ? "True" : "False");
    texts.push_back(time_text(values[6]->value.lval));
    // Splits the timestamp into its day and the milliseconds left over. 172800000.5 is day 2 with
    // 0.5 left, which the floor turns into "01/02/0001 00:00:00".
    double stamp = values[7]->value.dval;
    double day = std::floor(stamp / 86400000);
    texts.push_back(date_text(static_cast<long>(day)) + " " +
                    time_text(static_cast<long>(std::floor(stamp - day * 86400000))));
    texts.emplace_back(values[8]->value.str.val);
    std::snprintf(number, sizeof number, "%.2f", values[9]->value.dval);
    texts.emplace_back(number);
    // Fifteen significant digits, without trailing zeros.
    std::snprintf(number, sizeof number, "%.15g", values[10]->value.dval);
    texts.emplace_back(number);
    texts.push_back(hex_text(values[11]->value.str.val, values[11]->value.str.len));
    return texts;
}

// The strings go first, then the value that points at them, then the array. Only the three types
// listed own a string; for the others the same union holds a number. It all goes back through
// pxlib's own free function, and the texts made from the values must be copies by then.
void free_px_record(pxdoc_t* doc, pxval_t** values)
{
    for (int i = 0; i < px_field_count; ++i) {
        if (values[i]->type == pxfAlpha || values[i]->type == pxfBCD || values[i]->type == pxfBytes)
            doc->free(doc, values[i]->value.str.val);
        doc->free(doc, values[i]);
    }
    doc->free(doc, values);
}

// An empty field after the last tab is dropped, so this suits lines whose last column has text.
// Here that is Raw, which always shows 8 digits.
std::vector<std::string> split_fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');)
        fields.push_back(field);
    return fields;
}

// dbscribe's O2 text of the table, record for record as pxlib reads it.
void expect_pxlib_agrees(const TempDir& dir, const std::string& table, int records)
{
    // Neither this run nor pxlib's opening of the table below is given a password, also when the
    // table is protected.
    RunResult run = run_program(dir.path, {table, "OUT.TXT", "O2"});
    ASSERT_EQ(run.status, 0) << run.console;
    std::istringstream text(read_file(dir / "OUT.TXT"));

    pxdoc_t* doc = PX_new();
    ASSERT_EQ(PX_open_file(doc, (dir / (table + ".DB")).c_str()), 0);
    // Checked before the loop, so that a wrong count is not reported as a row of differing
    // records.
    ASSERT_EQ(doc->px_head->px_numrecords, records);
    int mismatches = 0;
    for (int r = 0; r < records; ++r) {
        std::string line;
        std::getline(text, line);
        // Each record gives at least its tabs, so an empty line means that the text ended too
        // early.
        ASSERT_FALSE(line.empty()) << r;
        line.pop_back();  // the CR of CR LF
        pxval_t** values = PX_retrieve_record(doc, r);
        ASSERT_NE(values, nullptr) << r;
        std::vector<std::string> expected = expected_texts(values);
        std::vector<std::string> got = split_fields(line);
        // Counts every mismatch but prints the first five, which keeps a general failure readable.
        if (got != expected && ++mismatches <= 5)
            ADD_FAILURE() << "record " << r << ": " << line << "\n  pxlib: " << ::testing::PrintToString(expected);
        free_px_record(doc, values);
    }
    EXPECT_EQ(mismatches, 0);
    PX_close(doc);
    PX_delete(doc);
}

// PX_boot() comes before any other call to pxlib, here and in the tests below.
TEST(SecondOpinion, TablesWrittenByPxlibAgreeValueForValue)
{
    PX_boot();
    TempDir dir;
    write_px_table(dir / "PX.DB", 2000);
    expect_pxlib_agrees(dir, "PX", 2000);
}

// Tables pxlib protects with a password: more than 256 blocks, so that the
// block numbers wrap in the cipher, read as pxlib reads them and as their
// plain twins are, in every style and by dbscribe-export.
TEST(SecondOpinion, ProtectedTablesWrittenByPxlibReadAsTheirPlainTwins)
{
    const int records = 15000;
    PX_boot();
    TempDir dir;
    write_px_table(dir / "PLAIN.DB", records);
    write_px_table(dir / "SECRET.DB", records, "s3cret");
    std::string secret = read_file(dir / "SECRET.DB");
    ASSERT_NE(secret.substr(0x25, 4), std::string(4, '\0'));
    // Byte 5 is the block size in KiB and the header takes 2,048 bytes. With a size byte of 4 the
    // file has to be longer than 2048 + 256 * 4096 = 1,050,624 bytes, or the block numbers would
    // not wrap.
    ASSERT_GT(secret.size(), 2048u + 256 * uint64_t{static_cast<unsigned char>(secret[5])} * 1024);
    expect_pxlib_agrees(dir, "SECRET", records);
    // The empty string stands for the fixed-width text, which is asked for by giving no style.
    for (const char* style : {"O1", "O2", "O3", "O4", ""}) {
        std::vector<std::string> args = {"PLAIN", "PLAIN.TXT"};
        if (*style)
            args.push_back(style);
        RunResult plain = run_program(dir.path, args);
        // Only the two file names change, so both runs use the same style.
        args[0] = "SECRET";
        args[1] = "SECRET.TXT";
        RunResult run = run_program(dir.path, args);
        EXPECT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(run.console, plain.console) << style;
        EXPECT_TRUE(read_file(dir / "SECRET.TXT") == read_file(dir / "PLAIN.TXT")) << style;
        // Turns the plain table's report into the one expected for the protected table. The first
        // ")" before a line end closes the heading, and the name in the heading is the other
        // difference.
        std::string report = read_file(dir / "PLAIN.STR");
        report.insert(report.find(")\r\n"), ", encrypted");
        report.replace(report.find("PLAIN.DB"), 8, "SECRET.DB");
        EXPECT_EQ(read_file(dir / "SECRET.STR"), report) << style;
    }
    RunResult plain = run_export(dir.path, {"-f", "tsv", "PLAIN"});
    RunResult exported = run_export(dir.path, {"-f", "tsv", "SECRET"});
    EXPECT_EQ(exported.status, 0) << exported.errors;
    EXPECT_TRUE(exported.console == plain.console);
}

// Each value of record r as pxlib reads it, whatever the table's fields.
std::vector<std::string> px_record_values(pxdoc_t* doc, int r)
{
    // Works from the types pxlib reports, since the tables compared here have other columns than
    // px_fields. A record that cannot be read gives one odd text and no crash.
    std::vector<std::string> texts;
    pxval_t** values = PX_retrieve_record(doc, r);
    if (values == nullptr)
        return {"no record"};
    for (int i = 0; i < doc->px_head->px_numfields; ++i) {
        pxval_t* value = values[i];
        char text[64];
        // These types come with a string of their own, which must be freed unless the value is
        // null.
        bool bytes = value->type == pxfAlpha || value->type == pxfBCD || value->type == pxfBytes;
        // Doubles are printed with "%a", the exact value in hexadecimal such as 0x1.8p+0 for 1.5,
        // so that a difference in the last bit shows. The comma lets snprintf fill text before it
        // is copied.
        if (value->isnull)
            texts.emplace_back("null");
        else if (bytes)
            texts.push_back(hex_text(value->value.str.val, value->value.str.len));
        else if (value->type == pxfNumber || value->type == pxfCurrency || value->type == pxfTimestamp)
            texts.emplace_back((std::snprintf(text, sizeof text, "%a", value->value.dval), text));
        else
            texts.push_back(std::to_string(value->value.lval));
        if (bytes && !value->isnull)
            doc->free(doc, value->value.str.val);
        doc->free(doc, value);
    }
    doc->free(doc, values);
    return texts;
}

// Tables of 3.5, 4, 5 and 7 that the tests' own cipher protects, over 256
// blocks: pxlib reads each as its plain twin, and dbscribe as well.
TEST(SecondOpinion, ProtectedTablesOfEveryVersionAsPxlibReadsThem)
{
    PX_boot();
    // Version 0 is the 3.5 table; 9, 10 and 12 stand for 4, 5 and 7.
    for (int version : {0, 9, 10, 12}) {
        TableSpec plain = mixed_table(20000);
        // pxlib reads a 3.5 table by its version byte and header size.
        plain.patches = {{0x39, 4}, {3, 0x08}, {4, 2}};
        // The header patches belong to the 3.5 table alone. The later versions get columns of 8 +
        // 4 + 8 = 20 bytes, 50 records to a 1,024-byte block, so 13,000 records fill 260 blocks.
        if (version != 0) {
            plain.patches.clear();
            plain.later_version = version;
            plain.fields = {{1, 8, "Name"}, {4, 4, "Count"}, {6, 8, "Value"}};
            plain.records.clear();
            for (int i = 0; i < 13000; ++i)
                plain.records.push_back(record({alpha("R" + std::to_string(i), 8), later_long(i * 3 - 1000), number(i / 8.0)}));
        }
        TableSpec protected_table = plain;
        protected_table.encryption = 0x00C0FFEE;
        TempDir dir;
        write_table(dir / "PLAIN.DB", plain);
        write_table(dir / "SECRET.DB", protected_table);
        pxdoc_t* plain_doc = PX_new();
        pxdoc_t* secret_doc = PX_new();
        ASSERT_EQ(PX_open_file(plain_doc, (dir / "PLAIN.DB").c_str()), 0);
        ASSERT_EQ(PX_open_file(secret_doc, (dir / "SECRET.DB").c_str()), 0);
        int mismatches = 0;
        // Both tables are read by pxlib first. If the tests' cipher differed from the one pxlib
        // knows, it would show here, apart from any error in dbscribe.
        for (int r = 0; r < static_cast<int>(plain.records.size()); ++r) {
            std::vector<std::string> want = px_record_values(plain_doc, r);
            std::vector<std::string> got = px_record_values(secret_doc, r);
            if (got != want && ++mismatches <= 3)
                ADD_FAILURE() << "version " << version << " record " << r << ": " << ::testing::PrintToString(got)
                              << " against " << ::testing::PrintToString(want);
        }
        EXPECT_EQ(mismatches, 0) << version;
        PX_close(plain_doc);
        PX_close(secret_doc);
        PX_delete(plain_doc);
        PX_delete(secret_doc);
        RunResult want = run_program(dir.path, {"PLAIN", "PLAIN.TXT", "O2"});
        RunResult got = run_program(dir.path, {"SECRET", "SECRET.TXT", "O2"});
        EXPECT_EQ(got.status, 0) << got.console;
        EXPECT_TRUE(read_file(dir / "SECRET.TXT") == read_file(dir / "PLAIN.TXT")) << version;
    }
}

// The same values as dbscribe-export's tsv shows them: ISO dates and times,
// true and false, backslashes escaped; numbers are compared as doubles.
std::vector<std::string> expected_export_texts(pxval_t** values)
{
    // Starts from the texts of the tab style and changes only the columns that the export writes
    // differently.
    std::vector<std::string> texts = expected_texts(values);
    // Cuts by position, so it needs two digits each for month and day and four for the year:
    // "07/04/1999" becomes "1999-07-04".
    auto iso = [](const std::string& us) {  // mm/dd/yyyy to yyyy-mm-dd
        return us.substr(6, 4) + "-" + us.substr(0, 2) + "-" + us.substr(3, 2);
    };
    std::string name;
    // Of the characters that random_record() uses, the backslash is the one to double; tabs and
    // line breaks do not occur.
    for (char c : texts[0])
        name += c == '\\' ? std::string("\\\\") : std::string(1, c);
    texts[0] = name;
    texts[4] = iso(texts[4]);
    texts[5] = values[5]->value.lval ? "true" : "false";
    // The first 10 characters are the date; the space and the time after it stay as they are.
    texts[7] = iso(texts[7].substr(0, 10)) + texts[7].substr(10);
    return texts;
}

TEST(SecondOpinion, TablesWrittenByPxlibAgreeWithTheExport)
{
    const int records = 2000;
    PX_boot();
    TempDir dir;
    write_px_table(dir / "PX.DB", records);
    RunResult run = run_export(dir.path, {"-f", "tsv", "--no-header", "PX"});
    ASSERT_EQ(run.status, 0) << run.errors;
    std::istringstream text(run.console);
    // DOLLAR's amounts rounded to 15 digits as printf rounds them, or with --exact-money as stored.
    RunResult exact = run_export(dir.path, {"-f", "tsv", "--no-header", "--exact-money", "PX"});
    std::istringstream exact_text(exact.console);
    auto to_15_digits = [](double value) {
        char digits[40];
        std::snprintf(digits, sizeof digits, "%.15g", value);
        return std::strtod(digits, nullptr);
    };

    pxdoc_t* doc = PX_new();
    ASSERT_EQ(PX_open_file(doc, (dir / "PX.DB").c_str()), 0);
    int mismatches = 0;
    for (int r = 0; r < records; ++r) {
        std::string line, exact_line;
        std::getline(text, line);
        std::getline(exact_text, exact_line);
        pxval_t** values = PX_retrieve_record(doc, r);
        ASSERT_NE(values, nullptr) << r;
        std::vector<std::string> expected = expected_export_texts(values);
        std::vector<std::string> got = split_fields(line);
        std::vector<std::string> got_exact = split_fields(exact_line);
        bool numbers_agree = got.size() == expected.size() && got_exact.size() == expected.size() &&
                             std::strtod(got[9].c_str(), nullptr) == to_15_digits(values[9]->value.dval) &&
                             std::strtod(got_exact[9].c_str(), nullptr) == values[9]->value.dval &&
                             std::strtod(got[10].c_str(), nullptr) == values[10]->value.dval;
        if (numbers_agree) {
            got[9] = expected[9];
            got[10] = expected[10];
        }
        if (got != expected && ++mismatches <= 5)
            ADD_FAILURE() << "record " << r << ": " << line << "\n  pxlib: " << ::testing::PrintToString(expected);
        free_px_record(doc, values);
    }
    EXPECT_EQ(mismatches, 0);
    PX_close(doc);
    PX_delete(doc);
}

}  // namespace
