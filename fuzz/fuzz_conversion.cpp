// Runs the whole conversion, in every output style, on arbitrary bytes as
// the table and its memo file. The input is the table's length (4 bytes,
// little-endian), the table, then the memo file.
#include <sys/mman.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/process.h"
#include "output/report.h"
#include "output/style.h"
#include "output/writers.h"
#include "table/header.h"
#include "table/records.h"

namespace {

jmp_buf run_ended;

// The program ends its run where an error happens; here that returns to the harness.
void return_to_harness(int)
{
    std::longjmp(run_ended, 1);
}

// The settings of the options "On", "D2" or "D4" and "Pn".
void choose_settings(int16_t style, int16_t dates, int16_t places)
{
    reset_settings();
    if (style != 0)
        select_output_style(style);
    date_style = dates;
    for (int16_t& entry : decimal_places)
        entry = places;
}

// A directory of the harness's own: the memo file is found beside the table's path.
const std::string& work_directory()
{
    static std::string dir = [] {
        char pattern[] = "/tmp/dbscribe-fuzz-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        return std::string(pattern);
    }();
    return dir;
}

void write_whole(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();
}

void convert_once(FILE* table, FILE* text, const std::string& table_path)
{
    static uint8_t* image = static_cast<uint8_t*>(std::malloc(header_size + 1));
    if (setjmp(run_ended) != 0)
        return;
    std::rewind(table);
    TableHeader header = read_table_header(table, image, table_path.c_str());
    write_structure_report("/dev/null", table_path.c_str(), header);
    convert_records(table, text, header, table_path.c_str(), "OUT.TXT");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        end_program = return_to_harness;
        return std::freopen("/dev/null", "w", stdout) != nullptr;
    }();
    if (!started || size < 4)
        return 0;
    uint32_t table_size;
    std::memcpy(&table_size, data, sizeof table_size);
    size_t table_bytes = table_size < size - 4 ? table_size : size - 4;
    std::string table_path = work_directory() + "/T.DB";
    write_whole(table_path, data + 4, table_bytes);
    write_whole(work_directory() + "/T.MB", data + 4 + table_bytes, size - 4 - table_bytes);

    FILE* table = std::fopen(table_path.c_str(), "rb");
    FILE* text = std::fopen("/dev/null", "wb");
    static const int16_t places[] = {-1, 0, 2, 7, 20};
    for (int16_t style = 0; style <= 5; ++style) {
        choose_settings(style, style % 2 ? 2 : 4, places[style % 5]);
        convert_once(table, text, table_path);
    }
    std::fclose(table);
    std::fclose(text);
    return 0;
}
