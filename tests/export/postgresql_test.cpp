// The SQL text of random tables loaded into SQLite and into a real
// PostgreSQL server agrees, value for value and type for type, with the
// table written straight into an SQLite database.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>

#include "export/commands.h"
#include "export/sqlite_reader.h"
#include "support/conversion.h"

namespace {

// Holds exports of one random table against the rows written straight into SQLite, which serve as
// the reference. random_table fills a RandomTable, whose records point into its memo, so
// export_random_table writes both side by side as T.DB and T.MB before it runs the exporter. The
// tests then pair rows by Id and columns by position. The field order in random_table is therefore
// shared by kinds, types and columns, and a field added to one has to be added to all four.
struct RandomTable {
    TableSpec layout;
    MemoFile memo;
};

// Column kinds, in field order, for reading both databases back.
// A moment is a date, time or timestamp: an ISO text in SQLite, PostgreSQL's type there.
enum class Kind { integer, text, real, decimal, logical, binary, moment };
const Kind kinds[] = {Kind::integer, Kind::text,   Kind::integer, Kind::real, Kind::real,   Kind::decimal, Kind::moment,
                      Kind::moment,  Kind::moment, Kind::logical, Kind::binary, Kind::text, Kind::binary};

// A moment's text without the zeros that end its fraction of a second,
// which PostgreSQL leaves out.
std::string without_trailing_zeros(std::string text)
{
    // Without a point the zeros belong to the value: 2024-01-10 would otherwise become 2024-01-1.
    if (text.find('.') == std::string::npos)
        return text;
    // The point stops this loop before it reaches the seconds: 12:30:00.500 becomes 12:30:00.5,
    // and 12:30:00.000 keeps a bare point for the next step.
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}

RandomTable random_table(int records, uint64_t seed)
{
    std::mt19937_64 random(seed);
    // Quotes, backslash, tab and line ends need escaping in SQL strings or COPY rows. No zero byte
    // is drawn, since PostgreSQL's text cannot hold one.
    std::string alphabet = "ab Z09,'\"\\\r\n\t;%_";
    for (int b = 0x80; b <= 0xFF; ++b)
        alphabet += static_cast<char>(b);
    auto some_text = [&](size_t least, size_t most) {
        std::string text;
        size_t n = least + random() % (most - least + 1);
        for (size_t i = 0; i < n; ++i)
            text += alphabet[random() % alphabet.size()];
        return text;
    };
    // About one draw in 50 is an infinity, and a quarter of the rest have two decimals: 123456
    // gives -876544 / 100 = -8765.44. The others are arbitrary bit patterns. A NaN is drawn again,
    // because it is unequal to itself and would count as a mismatch.
    auto some_double = [&] {
        for (;;) {
            uint64_t bits = random();
            double value;
            std::memcpy(&value, &bits, sizeof value);
            if (random() % 50 == 0)
                return (random() % 2 ? 1 : -1) * HUGE_VAL;
            if (random() % 4 == 0)
                return static_cast<double>(static_cast<int64_t>(random() % 2000000) - 1000000) / 100;
            if (!std::isnan(value))
                return value;
        }
    };
    // Drawn anew for each field that may be blank. Id never asks, because the rows are sorted and
    // paired by it.
    auto blank_now = [&] { return random() % 10 == 0; };

    RandomTable t;
    t.layout.later_version = 12;
    t.layout.fields = {{4, 4, "Id"},     {1, 20, "Text"},  {3, 2, "Short"},  {6, 8, "Number"}, {5, 8, "Money"},
                       {23, 4, "Exact"}, {2, 4, "Day"},    {20, 4, "Time"},  {21, 8, "Stamp"}, {9, 1, "Flag"},
                       {24, 8, "Raw"},   {12, 20, "Notes"}, {13, 15, "Data"}};
    // Memo values first, so that the shared blocks can be filled.
    std::vector<Bytes> notes, data;
    for (int r = 0; r < records; ++r) {
        notes.push_back(text_bytes(blank_now() ? "" : some_text(1, 300)));
        data.push_back(blank_now() ? Bytes{} : counting_bytes(1 + random() % 200, static_cast<int>(random() % 256)));
    }
    // Gives the memo pointers in the order of values. A value of at most leading bytes stays whole
    // in its field and keeps pointer 0, one over 250 bytes is added singly, and the others are
    // gathered in batches of up to 12.
    auto place = [&](const std::vector<Bytes>& values, size_t leading) {
        std::vector<uint32_t> pointers(values.size(), 0);
        std::vector<Bytes> batch;
        std::vector<size_t> batch_rows;
        // The pointers come back in batch order, so batch_rows[i] tells which record at[i] belongs
        // to. The two vectors must be filled and cleared together.
        auto flush = [&] {
            std::vector<uint32_t> at = t.memo.add_shared(batch);
            for (size_t i = 0; i < at.size(); ++i)
                pointers[batch_rows[i]] = at[i];
            batch.clear();
            batch_rows.clear();
        };
        for (size_t r = 0; r < values.size(); ++r) {
            if (values[r].size() <= leading)
                continue;
            if (values[r].size() > 250) {
                pointers[r] = t.memo.add_single(values[r]);
                continue;
            }
            batch.push_back(values[r]);
            batch_rows.push_back(r);
            if (batch.size() == 12)
                flush();
        }
        if (!batch.empty())
            flush();
        return pointers;
    };
    // The leading sizes are the field sizes 20 and 15 less 10, so they change with the fields.
    std::vector<uint32_t> note_at = place(notes, 10), data_at = place(data, 5);
    for (int r = 0; r < records; ++r) {
        std::string digits = std::to_string(random() % 1000000000) + std::to_string(random() % 1000000000);
        digits = digits.substr(0, 1 + random() % digits.size());
        Bytes raw(8);
        for (uint8_t& b : raw)
            b = static_cast<uint8_t>(random());
        int32_t day = static_cast<int32_t>(1 + random() % 3652059);
        int32_t milliseconds = static_cast<int32_t>(random() % 86400000);
        // A blank is as wide as the stored value: 17 bytes for Exact, although its layout entry
        // says 4. Stamp's factor is a double because the product exceeds 32 bits; the sum stays
        // below 2 to the 53rd and so is exact.
        t.layout.records.push_back(record({
            later_long(r + 1),
            blank_now() ? blank(20) : alpha(some_text(1, 20), 20),
            blank_now() ? blank(2) : later_short(static_cast<int16_t>(random())),
            blank_now() ? blank(8) : number(some_double()),
            blank_now() ? blank(8) : number(static_cast<double>(static_cast<int64_t>(random() % 20000000) - 10000000) / 100),
            blank_now() ? blank(17) : bcd(digits, 4, random() % 2 == 0),
            blank_now() ? blank(4) : later_long(day),
            blank_now() ? blank(4) : later_long(milliseconds),
            blank_now() ? blank(8) : number(day * 86400000.0 + milliseconds),
            blank_now() ? blank(1) : logical(random() % 2 == 0),
            blank_now() ? blank(8) : raw,
            memo_field(20, notes[static_cast<size_t>(r)], note_at[static_cast<size_t>(r)]),
            memo_field(15, data[static_cast<size_t>(r)], data_at[static_cast<size_t>(r)]),
        }));
    }
    return t;
}

// The random table of seed into dir: straight into direct.db, and as SQL
// into t.sql with sql_options; gives direct.db's rows in record order.
void export_random_table(const TempDir& dir, uint64_t seed, std::vector<std::string> sql_options,
                         std::vector<StoredRow>& direct_rows)
{
    RandomTable t = random_table(600, seed);
    write_table(dir / "T.DB", t.layout);
    write_file(dir / "T.MB", t.memo.bytes);
    RunResult direct = run_export(dir.path, {"--sqlite", "direct.db", "T"});
    // An ASSERT leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
    // stop as well.
    ASSERT_EQ(direct.status, 0) << direct.errors;
    sql_options.insert(sql_options.end(), {"-f", "sql", "-o", "t.sql", "T"});
    RunResult sql = run_export(dir.path, sql_options);
    ASSERT_EQ(sql.status, 0) << sql.errors;
    direct_rows = query(dir / "direct.db", "SELECT * FROM T ORDER BY Id");
    ASSERT_EQ(direct_rows.size(), 600u);
}

TEST(ExportSql, TheTextLoadsIntoSqliteAsTheDatabaseHoldsIt)
{
    if (running_on_windows() || running_under_node())
        GTEST_SKIP() << "the Windows and WebAssembly builds have no SQLite to compare with";
    TempDir dir;
    std::vector<StoredRow> want;
    ASSERT_NO_FATAL_FAILURE(export_random_table(dir, 20261224, {}, want));
    ASSERT_EQ(execute(dir / "loaded.db", read_file(dir / "t.sql")), "");
    std::vector<StoredRow> got = query(dir / "loaded.db", "SELECT * FROM T ORDER BY Id");
    ASSERT_EQ(got.size(), 600u);
    int mismatches = 0;
    for (size_t r = 0; r < want.size(); ++r)
        for (size_t c = 0; c < want[r].size(); ++c) {
            const Stored& a = want[r][c];
            const Stored& b = got[r][c];
            // SQLite's reading of a decimal can be a unit in the last place off.
            bool same = a.type == b.type && a.bytes == b.bytes &&
                        (a.real == b.real || std::nextafter(a.real, b.real) == b.real);
            // The counter grows only when same is false. All mismatches are counted but only the
            // first five printed, so that one systematic difference does not flood the log.
            if (!same && ++mismatches <= 5)
                ADD_FAILURE() << "record " << r + 1 << " column " << c + 1 << ": " << a.type << " " << a.real << " "
                              << a.bytes << " / " << b.type << " " << b.real << " " << b.bytes;
        }
    EXPECT_EQ(mismatches, 0);
    // Each column holds its one type, or null.
    const int types[] = {SQLITE_INTEGER, SQLITE_TEXT, SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_TEXT,
                         SQLITE_TEXT,    SQLITE_TEXT, SQLITE_INTEGER, SQLITE_BLOB,  SQLITE_TEXT,  SQLITE_BLOB};
    for (const StoredRow& row : want)
        for (size_t c = 0; c < row.size(); ++c)
            EXPECT_TRUE(row[c].type == types[c] || row[c].type == SQLITE_NULL) << c;
}

// The random table's SQL, made with sql_options, loaded into PostgreSQL by
// psql, or the table written straight into PostgreSQL (direct), reads back
// as the SQLite database holds it.
void expect_postgresql_reads(const std::vector<std::string>& sql_options, bool direct)
{
    int status = 0;
    TempDir dir;
    std::vector<StoredRow> want;
    ASSERT_NO_FATAL_FAILURE(export_random_table(dir, 7, sql_options, want));

    std::string database = "dbscribe_test_" + std::to_string(getpid());
    // The semicolon lets createdb run whatever dropdb answers, and status is createdb's alone. The
    // drop clears a database left under this name, which every round in this process uses again.
    command_output("dropdb --if-exists " + database + " 2>&1; createdb " + database, status);
    ASSERT_EQ(status, 0);
    // From here to the dropdb below the checks are EXPECT, because an ASSERT would return and
    // leave the database on the server.
    if (direct) {
        RunResult run = run_export(dir.path, {"--postgresql", "dbname=" + database, "T"});
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
    } else {
        // ON_ERROR_STOP ends psql with a nonzero status at the first failed statement, and -q
        // silences the command tags, so a good load prints nothing.
        std::string load =
            command_output("psql -X -q -v ON_ERROR_STOP=1 -d " + database + " -f " + dir / "t.sql" + " 2>&1", status);
        EXPECT_EQ(status, 0) << load;
        EXPECT_EQ(load, "");
    }
    // Every value as a text without commas or line ends.
    const char* columns[] = {"Id", "Text", "Short", "Number", "Money", "Exact", "Day",
                             "Time", "Stamp", "Flag", "Raw", "Notes", "Data"};
    std::string select;
    for (size_t c = 0; c < std::size(columns); ++c) {
        // Quoted, because PostgreSQL folds bare names to lower case.
        std::string column = std::string("\"") + columns[c] + "\"";
        // Texts and binaries go out as hex, so that a comma or line end in a value cannot break
        // the row: the text "a," becomes 612c. Logicals become 1 or 0, as in SQLite.
        std::string text = kinds[c] == Kind::text     ? "encode(convert_to(" + column + ", 'UTF8'), 'hex')"
                           : kinds[c] == Kind::binary  ? "encode(" + column + ", 'hex')"
                           : kinds[c] == Kind::logical ? column + "::int::text"
                                                       : column + "::text";
        // psql prints a null as nothing, just like an empty text, so it is spelled out; NULL
        // cannot be mistaken for hex digits.
        select += std::string(c ? ", " : "") + "coalesce(" + text + ", 'NULL')";
    }
    write_file(dir / "query.sql", text_bytes("SELECT " + select + " FROM \"T\" ORDER BY \"Id\""));
    std::string rows =
        command_output("psql -X -A -t -F , -v ON_ERROR_STOP=1 -d " + database + " -f " + dir / "query.sql" + " 2>&1", status);
    EXPECT_EQ(status, 0) << rows;
    command_output("dropdb " + database, status);

    std::istringstream lines(rows);
    int mismatches = 0;
    for (const StoredRow& row : want) {
        std::string line;
        std::getline(lines, line);
        std::vector<std::string> got;
        // For the last field comma is npos, and substr cuts the oversized length at the line's
        // end. A row missing from the output reads as one empty field and fails the size check
        // below.
        for (size_t start = 0, comma;; start = comma + 1) {
            comma = line.find(',', start);
            got.push_back(line.substr(start, comma - start));
            if (comma == std::string::npos)
                break;
        }
        ASSERT_EQ(got.size(), row.size()) << line;
        for (size_t c = 0; c < row.size(); ++c) {
            const Stored& value = row[c];
            bool same;
            // Null is settled first, as the other cases read a value. Reals get no tolerance here,
            // and strtod also reads PostgreSQL's Infinity. Integers, decimals and logicals are
            // compared as text.
            if (value.type == SQLITE_NULL)
                same = got[c] == "NULL";
            else if (kinds[c] == Kind::real)
                same = value.type == SQLITE_FLOAT && std::strtod(got[c].c_str(), nullptr) == value.real;
            else if (kinds[c] == Kind::moment)
                same = value.type == SQLITE_TEXT && got[c] == without_trailing_zeros(value.bytes);
            else if (kinds[c] == Kind::text || kinds[c] == Kind::binary)
                same = value.type == (kinds[c] == Kind::text ? SQLITE_TEXT : SQLITE_BLOB) && got[c] == lower_hex(value.bytes);
            else
                same = got[c] == value.bytes;
            if (!same && ++mismatches <= 5)
                ADD_FAILURE() << "column " << columns[c] << ": PostgreSQL " << got[c] << ", SQLite " << value.type << " "
                              << value.real << " " << value.bytes;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(ExportSql, PostgreSqlReadsWhatTheDatabaseHolds)
{
    if (running_on_windows() || running_under_node())
        GTEST_SKIP() << "the Windows and WebAssembly builds have no SQLite to compare with";
    SKIP_WITHOUT_POSTGRESQL();
    // COPY's rows, INSERT statements, and --postgresql.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way == 0 ? "COPY" : way == 1 ? "--inserts" : "--postgresql");
        std::vector<std::string> options = {"--dialect", "postgresql"};
        if (way == 1)
            options.push_back("--inserts");
        // A fatal failure returns from the helper alone, so the next way is still tried.
        expect_postgresql_reads(options, way == 2);
    }
}

}  // namespace
