// A keyed table's key fields as the PRIMARY KEY of its SQL table, in both
// dialects, in SQLite's database and in PostgreSQL; records that break the
// key, and --no-keys.
#include <gtest/gtest.h>

#include "export/commands.h"
#include "export/sqlite_reader.h"
#include "support/conversion.h"

namespace {

// Keyed on Id and Code; ids gives each record's Id, 0 for a blank one.
TableSpec keyed_table(const std::vector<int>& ids)
{
    // Code is "c" in each record, so whether a key repeats rests on the Id alone: ids 1, 2, 2, 3
    // give the key (2, c) twice. The Name is made from the id even for a blank one, which gets
    // "n0".
    TableSpec layout;
    layout.later_version = 12;
    layout.file_type = 0;
    layout.key_fields = 2;
    layout.fields = {{4, 4, "Id"}, {1, 4, "Code"}, {1, 8, "Name"}};
    for (int id : ids)
        layout.records.push_back(record({id == 0 ? blank(4) : later_long(id), alpha("c", 4), alpha("n" + std::to_string(id), 8)}));
    return layout;
}

// True for the builds that have no SQLite or PostgreSQL to load tables into. Callers must ask
// before they open a database.
bool skipped_without_databases()
{
    return running_on_windows() || running_under_node();
}

// The texts exported first are used again further down, where they are loaded into real databases
// and compared with the direct exports of the same table. A change to the records or options at
// the top therefore changes what those later checks see.
TEST(ExportKeys, TheKeyFieldsAreThePrimaryKeyInEveryForm)
{
    TempDir dir;
    write_table(dir / "K.DB", keyed_table({1, 2, 3}));
    // Without --dialect the text is SQLite's, with the key inside CREATE TABLE. The key columns
    // need their own NOT NULL, because SQLite lets NULLs into the columns of a composite primary
    // key.
    RunResult sqlite = run_export(dir.path, {"-f", "sql", "K"});
    EXPECT_EQ(sqlite.status, 0) << sqlite.errors;
    EXPECT_EQ(sqlite.console, "BEGIN;\nCREATE TABLE \"K\" (\n  \"Id\" INTEGER NOT NULL,\n  \"Code\" TEXT NOT NULL,\n"
                              "  \"Name\" TEXT,\n  PRIMARY KEY (\"Id\", \"Code\")\n);\n"
                              "INSERT INTO \"K\" VALUES (1,'c','n1');\nINSERT INTO \"K\" VALUES (2,'c','n2');\n"
                              "INSERT INTO \"K\" VALUES (3,'c','n3');\nCOMMIT;\n");
    RunResult postgresql = run_export(dir.path, {"-f", "sql", "--dialect", "postgresql", "K"});
    EXPECT_EQ(postgresql.status, 0) << postgresql.errors;
    const std::string key = "ALTER TABLE \"K\" ADD PRIMARY KEY (\"Id\", \"Code\");\n";
    // The line \. ends the COPY data, so this compares all that follows the rows: the key is added
    // after them and before COMMIT, in the same transaction. If the marker were absent, substr
    // would throw and the test would fail.
    EXPECT_EQ(postgresql.console.substr(postgresql.console.find("\\.\n")), "\\.\n" + key + "COMMIT;\n");
    // With --schema there are no rows and no transaction, and the key statement directly follows
    // the table. Its columns carry no NOT NULL, since ADD PRIMARY KEY sets that in PostgreSQL by
    // itself.
    RunResult schema = run_export(dir.path, {"-f", "sql", "--dialect", "postgresql", "--schema", "K"});
    EXPECT_EQ(schema.console, "CREATE TABLE \"K\" (\n  \"Id\" INTEGER,\n  \"Code\" TEXT,\n  \"Name\" TEXT\n);\n" + key);
    for (const char* dialect : {"sqlite", "postgresql"}) {
        RunResult keyless = run_export(dir.path, {"-f", "sql", "--dialect", dialect, "--no-keys", "K"});
        EXPECT_EQ(keyless.status, 0) << keyless.errors;
        // The search heeds case and no table or column here has KEY in its name, so a hit can only
        // be a key clause. NOT NULL has to go along with the key, or a blank key field would still
        // be refused.
        EXPECT_EQ(keyless.console.find("KEY"), std::string::npos) << keyless.console;
        EXPECT_EQ(keyless.console.find("NOT NULL"), std::string::npos) << keyless.console;
    }
    // A count at 0x23 in a table whose file type says it has no key makes none.
    TableSpec unkeyed = keyed_table({1, 1});
    // key_fields stays 2, as keyed_table set it, so the file type alone decides here. Both records
    // have the key (1, c), which a primary key would refuse.
    unkeyed.file_type = 2;
    write_table(dir / "U.DB", unkeyed);
    RunResult plain = run_export(dir.path, {"-f", "sql", "U"});
    EXPECT_EQ(plain.status, 0) << plain.errors;
    EXPECT_EQ(plain.console.find("KEY"), std::string::npos) << plain.console;
    // A plain return rather than GTEST_SKIP, so that the text checks above count as passed on
    // these builds and not as skipped.
    if (skipped_without_databases())
        return;

    RunResult direct = run_export(dir.path, {"--sqlite", "k.db", "K"});
    EXPECT_EQ(direct.status, 0) << direct.errors;
    std::vector<std::string> columns;
    for (const StoredRow& row : query(dir / "k.db", "SELECT name || ' ' || pk || ' ' || \"notnull\" FROM pragma_table_info('K')"))
        columns.push_back(row[0].bytes);
    EXPECT_EQ(columns, (std::vector<std::string>{"Id 1 1", "Code 2 1", "Name 0 0"}));
    // Loads the text from the first export into a database of its own, k.db already having a table
    // K. The test stops here if the text fails, since the query below needs the table.
    ASSERT_EQ(execute(dir / "text.db", sqlite.console), "");
    EXPECT_EQ(query(dir / "text.db", "SELECT group_concat(name || pk, ' ') FROM pragma_table_info('K')")[0][0].bytes,
              "Id1 Code2 Name0");

    // Placed after the SQLite checks so that they have run by the time a machine without a server
    // leaves the test.
    SKIP_WITHOUT_POSTGRESQL();
    // Two databases, because both routes make a table K and the second would meet the first one's.
    ScratchDatabase from_text("keys_text"), straight("keys_direct");
    write_file(dir / "k.sql", text_bytes(postgresql.console));
    int status = 0;
    // Without ON_ERROR_STOP psql would go on after a failed statement and exit with 0. -X keeps a
    // user's psqlrc out of it, and 2>&1 brings the error messages into load for the report. The
    // slash binds tighter than the plus, so the path is joined first.
    std::string load = command_output("psql -X -q -v ON_ERROR_STOP=1 -d " + from_text.name + " -f " + dir / "k.sql" + " 2>&1",
                                      status);
    EXPECT_EQ(status, 0) << load;
    RunResult into = run_export(dir.path, {"--postgresql", "dbname=" + straight.name, "K"});
    EXPECT_EQ(into.status, 0) << into.errors;
    // ordinal_position is the column's place within the constraint, so the rows come in key order
    // and not just in the order of the table's columns.
    const std::string key_query =
        "SELECT k.column_name FROM information_schema.table_constraints c JOIN information_schema.key_column_usage k "
        "USING (constraint_name, table_name) WHERE c.constraint_type = 'PRIMARY KEY' AND c.table_name = 'K' "
        "ORDER BY k.ordinal_position";
    EXPECT_EQ(psql_rows(from_text.name, key_query, status), "Id\nCode\n");
    EXPECT_EQ(psql_rows(straight.name, key_query, status), "Id\nCode\n");
}

// A repeated key, and a blank in a key field, which a damaged table can
// hold: the table fails with a message that names the key and the value,
// and --no-keys loads it.
TEST(ExportKeys, RecordsThatBreakTheKeyFailTheTableUntilNoKeys)
{
    if (skipped_without_databases())
        GTEST_SKIP() << "the Windows and WebAssembly builds have no SQLite or PostgreSQL";
    TempDir dir;
    write_table(dir / "K.DB", keyed_table({1, 2, 2, 3}));
    write_table(dir / "B.DB", keyed_table({1, 0, 3}));
    const std::string repeated = "table K breaks its key (\"Id\", \"Code\"): Key (\"Id\", \"Code\")=(2, c) is duplicated; "
                                 "--no-keys loads it without the key\n";
    const std::string blank_key = "table B breaks its key (\"Id\", \"Code\"): a record's \"Id\" is blank; "
                                  "--no-keys loads it without the key\n";
    RunResult run = run_export(dir.path, {"--sqlite", "k.db", "K", "B"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "dbscribe-export: k.db: " + repeated + "dbscribe-export: k.db: " + blank_key +
                              "dbscribe-export: 2 of 2 tables failed\n");
    run = run_export(dir.path, {"--sqlite", "k.db", "--no-keys", "K", "B"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(query(dir / "k.db", "SELECT count(*) FROM K")[0][0].bytes, "4");
    EXPECT_EQ(query(dir / "k.db", "SELECT count(*) FROM B WHERE Id IS NULL")[0][0].bytes, "1");

    SKIP_WITHOUT_POSTGRESQL();
    ScratchDatabase db("broken_keys");
    const std::string label = "dbname=" + db.name;
    run = run_export(dir.path, {"--postgresql", label, "K", "B"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "dbscribe-export: K.DB: PostgreSQL " + label + ": " + repeated + "dbscribe-export: B.DB: PostgreSQL " +
                              label + ": " + blank_key + "dbscribe-export: 2 of 2 tables failed\n");
    int status = 0;
    EXPECT_EQ(psql_rows(db.name, "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'", status), "0\n");
    run = run_export(dir.path, {"--postgresql", label, "--no-keys", "K", "B"});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(psql_rows(db.name, "SELECT count(*) FROM \"K\"", status), "4\n");
    EXPECT_EQ(psql_rows(db.name, "SELECT count(*) FROM \"B\" WHERE \"Id\" IS NULL", status), "1\n");

    // The SQL text refuses them as it loads.
    RunResult text = run_export(dir.path, {"-f", "sql", "--dialect", "postgresql", "-o", "k.sql", "K"});
    EXPECT_EQ(text.status, 0) << text.errors;
    ScratchDatabase loaded("broken_keys_text");
    std::string load = command_output("psql -X -q -v ON_ERROR_STOP=1 -d " + loaded.name + " -f " + dir / "k.sql" + " 2>&1",
                                      status);
    EXPECT_NE(status, 0);
    EXPECT_NE(load.find("Key (\"Id\", \"Code\")=(2, c) is duplicated."), std::string::npos) << load;
    EXPECT_EQ(psql_rows(loaded.name, "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'", status), "0\n");
}

}  // namespace
