// What dbscribe-export writes, read back by independent readers: Python's
// csv and json modules, and its cp437 codec for the table's texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "support/conversion.h"

namespace {

// Checks the CSV and JSON Lines exports of 300 random records against a list built from the values
// that went into the table. The test writes that list one line a record, its four fields in the
// order in which the script indexes want, with texts in hex so that split meets no blanks inside
// them. The script stops at its first failed assert and prints ok only after the last, and the
// test looks at both its exit status and its output.
const char* const checker = R"(
import csv, json, sys
expected = [line.split() for line in open(sys.argv[1])]
def text(hex_bytes):
    return None if hex_bytes == '-' else bytes.fromhex(hex_bytes).decode('cp437')
def number(hex_float):
    return float.fromhex(hex_float)
rows = list(csv.reader(open(sys.argv[2], newline='', encoding='utf-8')))
assert rows[0] == ['Text', 'Number', 'Short', 'Memo'], rows[0]
assert len(rows) == len(expected) + 1, (len(rows), len(expected))
for row, want in zip(rows[1:], expected):
    assert row[0] == (text(want[0]) or ''), (row[0], text(want[0]))
    assert float(row[1]) == number(want[1]), (row[1], want[1])
    assert int(row[2]) == int(want[2]), (row[2], want[2])
    assert row[3] == (text(want[3]) or ''), (row[3], text(want[3]))
lines = open(sys.argv[3], encoding='utf-8').read().split('\n')
assert lines[-1] == ''
assert len(lines) - 1 == len(expected)
for line, want in zip(lines, expected):
    record = json.loads(line)
    assert list(record) == ['Text', 'Number', 'Short', 'Memo']
    assert record['Text'] == text(want[0]), (record['Text'], text(want[0]))
    assert record['Number'] == number(want[1]) and type(record['Number']) in (int, float)
    assert record['Short'] == int(want[2])
    assert record['Memo'] == text(want[3]), (record['Memo'], text(want[3]))
print('ok')
)";

std::string hex_of(const std::string& bytes)
{
    // An empty field would vanish in the script's split and shift those after it. The script reads
    // the dash as None, which it expects as null in JSON and as an empty text in CSV.
    return bytes.empty() ? "-" : lower_hex(bytes);
}

std::string hex_float(double value)
{
    char text[64];
    // %a writes the double exactly, 0.5 as 0x1p-1, so the script compares without rounding.
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

TEST(ExportRoundTrip, PythonReadsEveryValueBack)
{
    if (running_on_windows())
        GTEST_SKIP() << "Python runs beside the Linux build";
    if (std::system("python3 -c pass > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not installed";
    // Texts of the characters that the formats quote or escape, and bytes above 127.
    std::string alphabet = "ab ,\"\r\n\t\\;'";
    for (int b = 0x80; b <= 0xFF; ++b)
        alphabet += static_cast<char>(b);
    std::mt19937_64 random(20261224);
    auto some_text = [&](size_t most) {
        std::string text;
        size_t n = random() % (most + 1);
        for (size_t i = 0; i < n; ++i)
            text += alphabet[random() % alphabet.size()];
        return text;
    };

    TableSpec layout;
    layout.later_version = 12;
    // Has to be the code page that the script decodes with.
    layout.code_page = 437;
    layout.fields = {{1, 40, "Text"}, {6, 8, "Number"}, {3, 2, "Short"}, {12, 12, "Memo"}};
    MemoFile memo;
    std::string expected;
    for (int r = 0; r < 300; ++r) {
        std::string text = some_text(40);
        double value;
        // Infinities and NaN are drawn again: JSON has no numbers for them, and NaN does not even
        // equal itself.
        do {
            uint64_t bits = random();
            std::memcpy(&value, &bits, sizeof value);
        } while (!std::isfinite(value));
        // The subtraction is unsigned and wraps for remainders below 30000, and the cast brings
        // the sign back: 5 gives -29995. The range is -30000 to 29999.
        auto small = static_cast<int16_t>(random() % 60000 - 30000);
        std::string note = some_text(r % 7 == 0 ? 6000 : 300);
        // A note of up to 2 bytes, the field's 12 less 10, stays in the record and has pointer 0.
        uint32_t pointer = note.size() > 2 ? memo.add_single(text_bytes(note)) : 0;
        layout.records.push_back(record({alpha(text, 40), number(value), later_short(small),
                                         memo_field(12, text_bytes(note), pointer)}));
        expected += hex_of(text) + " " + hex_float(value) + " " + std::to_string(small) + " " + hex_of(note) + "\n";
    }
    TempDir dir;
    write_table(dir / "T.DB", layout);
    write_file(dir / "T.MB", memo.bytes);
    write_file(dir / "expected", text_bytes(expected));
    write_file(dir / "check.py", text_bytes(checker));
    RunResult csv = run_export(dir.path, {"-o", "T.csv", "T"});
    RunResult jsonl = run_export(dir.path, {"-o", "T.jsonl", "-f", "jsonl", "T"});
    ASSERT_EQ(csv.status, 0) << csv.errors;
    ASSERT_EQ(jsonl.status, 0) << jsonl.errors;
    std::string command = "cd " + dir.path + " && python3 check.py expected T.csv T.jsonl > result 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << read_file(dir / "result");
    EXPECT_EQ(read_file(dir / "result"), "ok\n");
}

}  // namespace
