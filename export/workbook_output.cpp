#include "export/workbook_output.h"

#include "system/process.h"

bool open_run_workbook(const std::string& path, RunWorkbook& workbook, const Messages& to)
{
    workbook.path = path;
    FILE* stream = create_output_file(path, workbook.file);
    if (stream == nullptr) {
        tell(to, "%s: %s", path.c_str(), system_reason());
        return false;
    }
    close_file(stream);
    std::string error;
    const std::string& written = workbook.file.temporary.empty() ? workbook.file.target : workbook.file.temporary;
    workbook.book = open_workbook(written, error);
    if (workbook.book == nullptr) {
        tell(to, "%s: %s", path.c_str(), error.c_str());
        drop_output_file(workbook.file);
        return false;
    }
    return true;
}

bool close_run_workbook(RunWorkbook& workbook, const Messages& to)
{
    if (workbook.book == nullptr)
        return false;
    std::string error;
    bool written = close_workbook(workbook.book, error);
    workbook.book = nullptr;
    if (!written)
        tell(to, "%s: %s", workbook.path.c_str(), error.c_str());
    if (!written || workbook.failed) {
        if (written)
            tell(to, "%s: not written, as a table of it failed", workbook.path.c_str());
        drop_output_file(workbook.file);
        return false;
    }
    if (!place_output_file(workbook.file)) {
        tell(to, "%s: %s", workbook.path.c_str(), system_reason());
        return false;
    }
    return true;
}

void tell_sheet_notices(const Messages& to, const char* table_path, const SheetNotices& notices, bool quiet)
{
    if (quiet)
        return;
    if (notices.cut_texts != 0)
        tell(to, "%s: %lu texts longer than Excel's 32,767 characters were cut there; -f jsonl or --sqlite keeps them whole",
             table_path, notices.cut_texts);
    if (notices.long_decimals != 0)
        tell(to, "%s: %lu BCD values of more than 15 digits, which Excel's numbers cannot hold, were written as their text",
             table_path, notices.long_decimals);
    if (notices.nul_characters != 0)
        tell(to, "%s: %lu characters U+0000, which Excel's cells cannot hold, were left out", table_path,
             notices.nul_characters);
    if (notices.sheets > 1)
        tell(to, "%s: past Excel's 1,048,576 rows the table goes on in %u more sheets", table_path, notices.sheets - 1);
}
