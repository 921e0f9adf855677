// Runs the real program in a directory of its own and captures what it prints.
#pragma once

#include <string>
#include <vector>

struct RunResult {
    int status;           // exit status, or -1 when the program did not exit
    std::string console;  // everything written to standard output
    std::string errors;   // everything written to standard error
};

// A fresh directory, removed with everything in it at the end of the scope.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// Runs the program with args in dir. DBSCRIBE_LAUNCHER, when set, is a
// command (words split at blanks) that the program is run through.
RunResult run_dbscribe(const std::string& dir, const std::vector<std::string>& args);

// True when DBSCRIBE_WINDOWS is set: the program under test is the Windows
// build, whose file names ignore case and whose console ends lines in CR LF.
bool running_on_windows();

std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

extern const char* const banner;  // the program's first two lines
