#include "support/conversion.h"

Conversion convert_bytes(const Bytes& table, const std::vector<std::string>& options)
{
    TempDir dir;
    write_file(dir / "T.DB", table);
    std::vector<std::string> args = {"T", "OUT.TXT"};
    args.insert(args.end(), options.begin(), options.end());
    Conversion result;
    result.run = run_dbscribe(dir.path, args);
    result.text = read_file(dir / "OUT.TXT");
    result.report = read_file(dir / "OUT.STR");
    return result;
}

Conversion convert(const TableSpec& layout, const std::vector<std::string>& options)
{
    return convert_bytes(build_table(layout), options);
}

std::string progress_and_final(unsigned long records)
{
    std::string console;
    for (unsigned long n = 1; n <= records; n += 100)
        console += "\rRECORDS CONVERTED: " + std::to_string(n);
    return console + "\rRECORDS CONVERTED: " + std::to_string(records) + "\n";
}
