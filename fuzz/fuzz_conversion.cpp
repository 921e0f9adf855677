// Runs the whole conversion, in every output style, on arbitrary bytes as the table.
#include <sys/mman.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "output/console.h"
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

void reset_settings(int16_t style, int16_t dates, int16_t places)
{
    output_style = OutputStyle{"", "", "", "\r\n", write_fixed_field};
    if (style != 0)
        select_output_style(style);
    date_style = dates;
    for (int16_t& entry : decimal_places)
        entry = places;
}

void convert_once(FILE* table, FILE* text)
{
    static uint8_t* image = static_cast<uint8_t*>(std::malloc(header_size + 1));
    if (setjmp(run_ended) != 0)
        return;
    std::rewind(table);
    TableHeader header = read_table_header(table, image, "T.DB");
    write_structure_report("/dev/null", "T.DB", header);
    convert_records(table, text, header, "T.DB", "OUT.TXT");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int table_fd = [] {
        end_program = return_to_harness;
        if (!std::freopen("/dev/null", "w", stdout))
            std::abort();
        return memfd_create("table", 0);
    }();
    if (ftruncate(table_fd, 0) != 0 || pwrite(table_fd, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    FILE* table = fdopen(dup(table_fd), "rb");
    FILE* text = std::fopen("/dev/null", "wb");
    static const int16_t places[] = {-1, 0, 2, 7, 20};
    for (int16_t style = 0; style <= 5; ++style) {
        reset_settings(style, style % 2 ? 2 : 4, places[style % 5]);
        convert_once(table, text);
    }
    std::fclose(table);
    std::fclose(text);
    return 0;
}
