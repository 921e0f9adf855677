#include "output/report.h"

#include <cstring>

#include "output/console.h"
#include "output/style.h"
#include "output/writers.h"

namespace {

// Indexed by type code; code 7 has no name, and neither has any code past it.
const char* const type_names[8] = {
    "ERROR1", "ALPHA  ", "DATE   ", "SHORT  ", "ERROR2", "DOLLAR ", "NUMERIC", nullptr,
};

const char* type_name(int16_t type)
{
    const char* name = type >= 0 && type < 8 ? type_names[type] : nullptr;
    return name ? name : "(null)";
}

void write_field_line(FILE* report, const char* name, FieldDesc desc, uint8_t width, int position)
{
    // The report is a DOS text file: its lines end in CR LF.
    std::fprintf(report, "%-20.20s %s  % 3d", name, type_name(desc.type), width);
    if (desc.type == NUMERIC)
        std::fprintf(report, " (%d)", decimal_places[position]);
    else if (desc.type == DOLLAR)
        std::fprintf(report, " (2)");
    std::fprintf(report, "\r\n");
}

}  // namespace

void write_structure_report(const char* report_path, const char* table_path, const TableHeader& header)
{
    FILE* report = std::fopen(report_path, "wb");
    if (report == nullptr)
        fail("Open error on %s\n", report_path);

    std::fprintf(report, "STRUCTURE FOR %s\r\n\r\n", table_path);
    const char* name = first_field_name(header);
    int16_t total = 0;
    for (int i = 0; i < header.field_count; ++i) {
        FieldDesc desc = field_desc(header, i);
        uint8_t width = column_width(desc.type, desc.size);
        write_field_line(report, name, desc, width, i);
        name += std::strlen(name) + 1;
        total = static_cast<int16_t>(total + width);
    }
    std::fprintf(report, "                     ============\r\n");
    std::fprintf(report, "          TOTAL......       % 5d\r\n", total);

    bool failed = std::fflush(report) != 0 || std::ferror(report) != 0;
    if (std::fclose(report) != 0 || failed)
        fail("Write error on %s\n", report_path);
}
