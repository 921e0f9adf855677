/*
 * Runs the program on tables made in memory, and builds the tables and expected output that tests
 * compare. Conversions go through convert_bytes, which writes the files into a fresh TempDir. The
 * expected texts are computed here independently of the program, so a change to its format must be
 * repeated in mixed_record_text and styled.
 */
#include "support/conversion.h"

#include <cstdio>

Conversion convert_bytes(const Bytes& table, const std::vector<std::string>& options, const Bytes* memo)
{
    TempDir dir;
    write_file(dir / "T.DB", table);
    if (memo != nullptr)
        write_file(dir / "T.MB", *memo);
    std::vector<std::string> args = {"T", "OUT.TXT"};
    args.insert(args.end(), options.begin(), options.end());
    // Both outputs are read into memory before dir goes out of scope and deletes them. A file that
    // was not written reads as empty.
    Conversion result;
    result.run = run_program(dir.path, args);
    result.text = read_file(dir / "OUT.TXT");
    result.report = read_file(dir / "OUT.STR");
    return result;
}

Conversion convert(const TableSpec& layout, const std::vector<std::string>& options)
{
    return convert_bytes(build_table(layout), options);
}

// A progress line appears at records 1, 101, 201 and so on, then the final count: 250 records give
// 1, 101, 201 and 250. With 0 records just the final line remains.
std::string progress_and_final(unsigned long records)
{
    std::string console;
    for (unsigned long n = 1; n <= records; n += 100)
        console += "\rRECORDS CONVERTED: " + std::to_string(n);
    return console + "\rRECORDS CONVERTED: " + std::to_string(records) + "\n";
}

TableSpec mixed_table(int records)
{
    TableSpec layout;
    layout.fields = {{1, 5, "Name"}, {3, 2, "Count"}, {6, 8, "Value"}};
    for (int i = 0; i < records; ++i)
        layout.records.push_back(
            record({alpha("R" + std::to_string(i), 5), short_value(static_cast<int16_t>(i)), number(i / 4.0)}));
    return layout;
}

TableSpec looping_table()
{
    TableSpec layout = mixed_table(60);
    layout.record_count = 100;
    layout.patches = {{2048, 1}};
    return layout;
}

std::string mixed_record_text(int n)
{
    // A SHORT of -1 is stored as 00 00, the blank pattern, and reads as 0.
    int16_t count = static_cast<int16_t>(n);
    char line[64];
    // Record 7 gives "R7", 7 and 1.75 in columns of 5, 6 and 17. The precision in %-5.5s cuts
    // names from R10000 on to five characters, as the ALPHA 5 field does.
    std::snprintf(line, sizeof line, "%-5.5s% 6d% 17.15g\r\n", ("R" + std::to_string(n)).c_str(),
                  count == -1 ? 0 : count, n / 4.0);
    return line;
}

std::string styled(const std::vector<std::vector<FieldText>>& records, int style)
{
    std::string text;
    for (const auto& fields : records) {
        for (size_t i = 0; i < fields.size(); ++i) {
            const FieldText& f = fields[i];
            std::string shown = style == 0 && f.cut ? f.text.substr(0, f.width) : f.text;
            // The sizes are unsigned, so the comparison keeps text wider than its column from
            // wrapping round to a huge pad.
            std::string pad(shown.size() < f.width ? f.width - shown.size() : 0, ' ');
            bool quote = style == 1 || (style == 4 && f.quoted);
            const char* separator = style == 2 ? "\t" : style == 3 ? "\x12\r\n" : ",";
            if (i > 0 && style != 0)
                text += separator;
            text += style == 0 ? (f.right ? pad + shown : shown + pad) : quote ? "\"" + shown + "\"" : shown;
        }
        // Style 3 closes the last field like the others before it ends the record, so fields a and
        // b give a 0x12 line after each and one 0x05 line.
        text += style == 3 ? "\x12\r\n\x05\r\n" : "\r\n";
    }
    return text;
}
