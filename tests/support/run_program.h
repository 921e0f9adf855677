// Runs the real program in a directory of its own and captures what it prints.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

#include <functional>

struct RunResult {
    int status;           // exit status, or -1 when the program did not exit
    int signal;           // the signal that ended the program, or 0
    bool timed_out;       // the program ran past the time limit and was killed
    std::string console;  // everything written to standard output
    std::string errors;   // everything written to standard error
};

// What a run's process is given besides its arguments.
struct RunSetting {
    std::string console_file;         // standard output goes to this file of the directory, as with ">"
    bool console_append = false;      // ... or as with ">>", onto what the file holds
    std::vector<int> ignored_signals; // ignored when the program starts, as under nohup
    bool closed_standard = false;     // descriptors 0 to 2 closed
    bool console_closed = false;      // standard output closed, as with ">&-"
    bool console_pipe = false;        // standard output a pipe closed after its first byte
    bool console_held = false;        // standard output a pipe read only once while_running returns
    long long file_size_limit = -1;   // a file-size limit in bytes, set through prlimit(1)
    long long memory_limit = -1;      // an address-space limit in bytes (ulimit -v), the same way
    std::function<void(pid_t)> while_running;  // called once the program has started
    int seconds = 120;                // killed after this long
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
RunResult run_program(const std::string& dir, const std::vector<std::string>& args);
RunResult run_program(const std::string& dir, const std::vector<std::string>& args, const RunSetting& setting);

// Runs dbscribe-export the same way; DBSCRIBE_EXPORT_PROGRAM, when set, is the program run.
RunResult run_export(const std::string& dir, const std::vector<std::string>& args, const RunSetting& setting = {});

// The path of the dbscribe-export under test (not its launcher).
std::string export_program();

// True when DBSCRIBE_WINDOWS is set: the program under test is the Windows
// build, whose file names ignore case and whose console ends lines in CR LF.
bool running_on_windows();

// A path as the program under test writes the paths it makes: with the
// platform's separator, a backslash on Windows.
std::string native_path(std::string path);

// True when DBSCRIBE_NODE is set: the programs under test are the
// WebAssembly builds under node, which take no signals of their own, see
// node's standard streams rather than the descriptors they inherit, and
// have no SQLite.
bool running_under_node();

// Waits until the process is blocked in the system call of that number
// (on x86-64: 1 write, 257 openat), as /proc tells; false when seconds
// passed first.
bool wait_for_system_call(pid_t pid, long number, int seconds = 30);

std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
bool is_link(const std::string& path);  // a symbolic link, whatever it leads to

extern const char* const banner;  // the program's first two lines
