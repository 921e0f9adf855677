// A build without libxlsxwriter: -f xlsx says so and writes nothing.
#include "formats/workbook.h"

struct Workbook {};

bool workbook_supported()
{
    return false;
}

Workbook* open_workbook(const std::string&, std::string& error)
{
    error = "built without xlsx support";
    return nullptr;
}

bool begin_sheet(Workbook&, const std::string&, const std::vector<ExportField>&, uint32_t)
{
    return false;
}

bool put_sheet_row(Workbook&, const Cells&, const std::vector<ExportField>&)
{
    return false;
}

SheetNotices end_sheet(Workbook&)
{
    return {};
}

bool close_workbook(Workbook*, std::string& error)
{
    error = "built without xlsx support";
    return false;
}
