// The workbooks of -f xlsx: one for every table of the run (-o), or one a
// table (-d), each written as other outputs are: into a temporary beside
// its name, put in place once whole, nothing of it left otherwise.
#pragma once

#include <string>

#include "export/messages.h"
#include "formats/workbook.h"
#include "system/files.h"

struct RunWorkbook {
    Workbook* book = nullptr;
    OutputFile file;
    std::string path;
    bool failed = false;  // a table failed: the workbook is not put in place
};

// Opens the workbook of path; false after its message.
bool open_run_workbook(const std::string& path, RunWorkbook& workbook, const Messages& to);

// Writes the workbook and puts it in place unless a table failed, else
// leaves nothing of it; false after a message where it is not there.
bool close_run_workbook(RunWorkbook& workbook, const Messages& to);

// Tells what a table's sheet could not hold as it is, unless quiet.
void tell_sheet_notices(const Messages& to, const char* table_path, const SheetNotices& notices, bool quiet);
