// Every code page's texts against glibc's character maps, read here on
// their own, whichever build of the program runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "export/every_type.h"
#include "support/run_program.h"
#include "support/table_writer.h"

namespace {

// The maps are gzip files in this directory, one for each charmap name below; where the directory
// does not exist the page test is skipped.
const char charmaps[] = "/usr/share/i18n/charmaps";

struct PageCase {
    int code_page;
    const char* charmap;
};

// The number is what the table header stores, the name is the map's file without .gz. Pages 932,
// 936, 949 and 950 are the ones with characters of two bytes.
const PageCase pages[] = {
    {437, "IBM437"},   {737, "CP737"},        {775, "CP775"},   {850, "IBM850"},  {852, "IBM852"},
    {855, "IBM855"},   {857, "IBM857"},       {858, "IBM858"},  {860, "IBM860"},  {861, "IBM861"},
    {862, "IBM862"},   {863, "IBM863"},       {864, "IBM864"},  {865, "IBM865"},  {866, "IBM866"},
    {869, "IBM869"},   {874, "IBM874"},       {932, "WINDOWS-31J"}, {936, "GBK"}, {949, "CP949"},
    {950, "BIG5"},     {1250, "CP1250"},      {1251, "CP1251"}, {1252, "CP1252"}, {1253, "CP1253"},
    {1254, "CP1254"},  {1255, "CP1255"},      {1256, "CP1256"}, {1257, "CP1257"}, {1258, "CP1258"},
};

// Encodes a code of at most 0xFFFF in one to three bytes, enough because read_charmap accepts
// exactly four hex digits. For 0x554A the three bytes are 0xE0 | 5 = 0xE5, 0x80 | 0x15 = 0x95 and
// 0x80 | 0x0A = 0x8A.
std::string utf8(unsigned code)
{
    std::string text;
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | code >> 6);
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | code >> 12);
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
    return text;
}

// The character map's UTF-8 text of each byte sequence it names.
std::map<std::string, std::string> read_charmap(const std::string& name)
{
    TempDir dir;
    std::string command = "gzip -dc " + std::string(charmaps) + "/" + name + ".gz > " + dir / "map";
    // A map that cannot be unpacked gives an empty result, which the caller's check on the number
    // of characters turns into a failure.
    if (std::system(command.c_str()) != 0)
        return {};
    std::istringstream lines(read_file(dir / "map"));
    std::map<std::string, std::string> characters;
    // Group 2 is the character's code and group 3 its bytes, one or more of the form /xb0. Entries
    // marked %IRREVERSIBLE% are accepted like the others, since the export converts in this
    // direction, from bytes to text.
    const std::regex entry(R"(^(%IRREVERSIBLE%)?<U([0-9A-F]{4})>\s+((/x[0-9a-f]{2})+)\s)");
    bool inside = false;
    for (std::string line; std::getline(lines, line);) {
        // Lines outside the CHARMAP section are not read, so nothing before or after it can pass
        // for an entry.
        if (line == "CHARMAP" || line == "END CHARMAP") {
            inside = line == "CHARMAP";
            continue;
        }
        std::smatch match;
        if (!inside || !std::regex_search(line, match, entry))
            continue;
        std::string bytes;
        std::string encoded = match[3];
        // A byte takes four characters of the text, and its two hex digits start at the third:
        // "/xb0/xa1" gives 0xB0 at 0 and 0xA1 at 4.
        for (size_t at = 0; at < encoded.size(); at += 4)
            bytes += static_cast<char>(std::stoi(encoded.substr(at + 2, 2), nullptr, 16));
        // If a byte sequence is named twice, the later line replaces the earlier one.
        characters[bytes] = utf8(static_cast<unsigned>(std::stoul(match[2], nullptr, 16)));
    }
    return characters;
}

// A page's test table: its bytes from 0x20 to 0xFF that are characters of
// their own or of no character, then each of its two-byte characters, a
// record holding as many as fit a field of 254 bytes.
struct PageTable {
    TableSpec layout;
    std::vector<std::string> texts;  // each record's expected text
    unsigned long unmapped = 0;
};

// Builds the table and the text expected of it side by side, so that texts[i] belongs to
// records[i]. The bytes come from the map, not from the program under test.
PageTable page_table(int code_page, const std::map<std::string, std::string>& characters)
{
    PageTable t;
    t.layout.later_version = 12;
    t.layout.code_page = static_cast<uint16_t>(code_page);
    t.layout.fields = {{1, 254, "T"}};
    // The bytes that begin a character of two bytes. They are kept out of the single bytes, where
    // each would join with the byte after it and change the expected text.
    std::set<uint8_t> leads;
    for (const auto& [bytes, text] : characters)
        if (bytes.size() == 2)
            leads.insert(static_cast<uint8_t>(bytes[0]));
    Bytes singles;
    std::string singles_text;
    // From 0x20 to 0xFF there are 224 bytes, so the single bytes fit one field of 254.
    for (int b = 0x20; b <= 0xFF; ++b) {
        auto byte = static_cast<uint8_t>(b);
        if (leads.count(byte) != 0)
            continue;
        auto found = characters.find(std::string(1, static_cast<char>(byte)));
        singles.push_back(byte);
        // A byte without a character is expected as U+FFFD, in UTF-8 EF BF BD, and is counted for
        // the notice that the program prints.
        singles_text += found == characters.end() ? "\xEF\xBF\xBD" : found->second;
        t.unmapped += found == characters.end();
    }
    t.layout.records.push_back(alpha(std::string(singles.begin(), singles.end()), 254));
    t.texts.push_back(singles_text);
    std::string pairs;
    std::string pairs_text;
    for (const auto& [bytes, text] : characters) {
        if (bytes.size() != 2)
            continue;
        pairs += bytes;
        pairs_text += text;
        // 254 is even, so 127 pairs fill the field exactly: the comparison cannot step over it,
        // and no character is split between two records.
        if (pairs.size() == 254) {
            t.layout.records.push_back(Bytes(pairs.begin(), pairs.end()));
            t.texts.push_back(pairs_text);
            pairs.clear();
            pairs_text.clear();
        }
    }
    // The pairs left over are fewer than 127, so they go through alpha with the field's size,
    // whereas a full record is stored as it is.
    if (!pairs.empty()) {
        t.layout.records.push_back(alpha(pairs, 254));
        t.texts.push_back(pairs_text);
    }
    return t;
}

// A text is quoted if it holds a comma, a quote or a line end, and quotes inside it are doubled:
// a"b becomes "a""b".
std::string csv_field(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Escapes the quote and the backslash and nothing else, as page_table stores no single byte below
// 0x20. It works on the UTF-8 text, where a byte 0x5C is a real backslash and not the second half
// of a two-byte character.
std::string json_string(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? std::string("\\\"") : c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out + "\"";
}

TEST(ExportCodePages, EveryCharacterOfEveryPageAsTheCharacterMapHasIt)
{
    if (!std::filesystem::exists(charmaps))
        GTEST_SKIP() << "glibc's character maps are not installed (the locales package)";
    for (const PageCase& page : pages) {
        std::map<std::string, std::string> characters = read_charmap(page.charmap);
        // Guards against a map that was unpacked or parsed badly: with few entries the expected
        // texts would be mostly U+FFFD and test little.
        ASSERT_GT(characters.size(), 200u) << page.charmap;
        PageTable t = page_table(page.code_page, characters);
        TempDir dir;
        write_table(dir / "T.DB", t.layout);
        std::string csv = "T\r\n";
        std::string jsonl;
        for (const std::string& text : t.texts) {
            csv += csv_field(text) + "\r\n";
            jsonl += "{\"T\":" + json_string(text) + "}\n";
        }
        // The count covers the whole table, and no notice is expected at 0, so errors must then be
        // empty.
        std::string notice = t.unmapped == 0 ? ""
                                             : "dbscribe-export: T.DB: " + std::to_string(t.unmapped) +
                                                   " bytes that the code page does not map were written as U+FFFD\n";
        RunResult as_csv = run_export(dir.path, {"T"});
        EXPECT_EQ(as_csv.status, 0) << page.code_page;
        EXPECT_EQ(as_csv.console, csv) << page.code_page;
        EXPECT_EQ(as_csv.errors, notice) << page.code_page;
        // The same table is read again as JSON lines, which have no heading line but repeat the
        // field name in each record. The notice must not depend on the format.
        RunResult as_jsonl = run_export(dir.path, {"-f", "jsonl", "T"});
        EXPECT_EQ(as_jsonl.console, jsonl) << page.code_page;
        EXPECT_EQ(as_jsonl.errors, notice) << page.code_page;
    }
}

TEST(ExportCodePages, BrokenCharactersOfTwoBytes)
{
    struct BrokenCase {
        const char* stored;
        const char* text;  // csv
        unsigned long unmapped;
    };
    // GBK: 0xB0A1 is U+554A; 0xFF is no character; 0xB0 0x20 begins none.
    const BrokenCase cases[] = {
        {"a\xB0\xA1", "a\xE5\x95\x8A", 0},
        {"a\xB0", "a\xEF\xBF\xBD", 1},
        {"\xB0 b", "\xEF\xBF\xBD b", 1},
        {"\xFF\xB0\xA1\xB0", "\xEF\xBF\xBD\xE5\x95\x8A\xEF\xBF\xBD", 2},
    };
    for (const BrokenCase& c : cases) {
        TableSpec layout;
        layout.later_version = 12;
        layout.code_page = 936;
        layout.fields = {{1, 8, "T"}};
        layout.records = {alpha(c.stored, 8)};
        TempDir dir;
        write_table(dir / "T.DB", layout);
        RunResult run = run_export(dir.path, {"--no-header", "T"});
        EXPECT_EQ(run.status, 0) << c.stored;
        EXPECT_EQ(run.console, std::string(c.text) + "\r\n") << c.stored;
        // The notice says "bytes" even for a count of 1.
        std::string notice = c.unmapped == 0 ? ""
                                             : "dbscribe-export: T.DB: " + std::to_string(c.unmapped) +
                                                   " bytes that the code page does not map were written as U+FFFD\n";
        EXPECT_EQ(run.errors, notice) << c.stored;
    }
}

TEST(ExportCodePages, CsvQuotesByTheConvertedText)
{
    // In code page 864 the byte of % is the Arabic percent sign.
    for (int code_page : {864, 437}) {
        TableSpec layout;
        layout.later_version = 12;
        layout.code_page = static_cast<uint16_t>(code_page);
        layout.fields = {{1, 8, "T"}};
        layout.records = {alpha("a%b", 8)};
        TempDir dir;
        write_table(dir / "T.DB", layout);
        // The delimiter is the character whose meaning differs between the two pages, so the
        // result shows whether quoting looks at the stored byte or at the converted text.
        RunResult run = run_export(dir.path, {"--no-header", "--delimiter", "%", "T"});
        EXPECT_EQ(run.status, 0) << run.errors;
        // In page 864 the text has no % left and needs no quotes; in 437 the % stays and the field
        // is quoted. The literal is split before b because b is a hex digit and would otherwise be
        // read as part of \xAA.
        EXPECT_EQ(run.console, code_page == 864 ? "a\xD9\xAA" "b\r\n" : "\"a%b\"\r\n") << code_page;
    }
}

}  // namespace

namespace {

// --raw keeps a two-byte character's trail byte 0x5C, which COPY's reader
// takes as part of the character: such a table is refused there, before
// anything is written, and goes everywhere else.
TEST(ExportCodePages, RawTwoByteTextsAreRefusedIntoCopy)
{
    for (int code_page : {932, 936, 949, 950, 1252}) {
        SCOPED_TRACE(code_page);
        TableSpec layout;
        layout.later_version = 12;
        layout.code_page = static_cast<uint16_t>(code_page);
        layout.fields = {{1, 8, "T"}};
        layout.records = {alpha("\x83\x5C", 8), alpha("b", 8)};
        TempDir dir;
        write_table(dir / "T.DB", layout);
        RunResult copy = run_export(dir.path, {"--raw", "-f", "sql", "--dialect", "postgresql", "-o", "t.sql", "T"});
        if (code_page == 1252) {
            EXPECT_EQ(copy.status, 0) << copy.errors;
            continue;
        }
        EXPECT_EQ(copy.status, 1);
        EXPECT_EQ(copy.errors, "dbscribe-export: T.DB: --raw cannot put the texts of code page " +
                                   std::to_string(code_page) +
                                   ", of two-byte characters, into PostgreSQL's COPY; leave --raw out, or give --inserts\n");
        EXPECT_FALSE(file_exists(dir / "t.sql"));
        RunResult inserts = run_export(dir.path, {"--raw", "--inserts", "-f", "sql", "--dialect", "postgresql", "T"});
        EXPECT_EQ(inserts.status, 0) << inserts.errors;
        EXPECT_NE(inserts.console.find("VALUES ('\x83\x5C');\n"), std::string::npos) << inserts.console;
        RunResult tsv = run_export(dir.path, {"--raw", "-f", "tsv", "--no-header", "T"});
        EXPECT_EQ(tsv.console, "\x83\\\\\nb\n");
    }
}

}  // namespace

namespace {

// A memo text of two-byte characters, one of them split where the memo
// file is read in pieces of 4,096 bytes: every character whole.
TEST(ExportCodePages, ATwoByteCharacterAcrossTheMemoFilesPieces)
{
    std::string utf8;
    EveryType t = two_byte_memo_table(utf8);
    TempDir dir;
    write_table(dir / "T.DB", t.layout);
    write_file(dir / "T.MB", t.memo.bytes);
    RunResult csv = run_export(dir.path, {"--no-header", "T"});
    EXPECT_EQ(csv.errors, "");
    EXPECT_TRUE(csv.console == utf8 + "\r\n");
    RunResult jsonl = run_export(dir.path, {"-f", "jsonl", "T"});
    EXPECT_TRUE(jsonl.console == "{\"Notes\":\"" + utf8 + "\"}\n");
    EXPECT_EQ(jsonl.errors, "");
}

}  // namespace
