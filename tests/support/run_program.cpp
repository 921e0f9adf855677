#include "support/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

const char* const banner = "DBSCRIBE  Rev. 1.05\n\n";

TempDir::TempDir()
{
    // An array rather than a string literal, because mkdtemp writes the chosen name over the X's.
    char pattern[] = "/tmp/dbscribe-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // The overload with an error code reports failure without throwing, which a destructor must
    // not do.
    std::filesystem::remove_all(path, ignored);
}

namespace {

// Reads to the end of the file. On a pipe that comes when the last write end is closed, so the
// caller must have closed its own first.
std::string read_all(int fd)
{
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<size_t>(n));
    return text;
}

// Splits at white space and knows no quoting, so a launcher path cannot contain spaces. An unset
// variable gives no words.
std::vector<std::string> launcher_words()
{
    std::vector<std::string> words;
    const char* launcher = std::getenv("DBSCRIBE_LAUNCHER");
    std::istringstream in(launcher ? launcher : "");
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

std::string program_path()
{
    const char* path = std::getenv("DBSCRIBE_PROGRAM");
    return path ? path : DBSCRIBE_BINARY;
}

std::string export_program_path()
{
    const char* path = std::getenv("DBSCRIBE_EXPORT_PROGRAM");
    return path ? path : DBSCRIBE_EXPORT_BINARY;
}

int temporary_file()
{
    char name[] = "/tmp/dbscribe-out-XXXXXX";
    int fd = mkostemp(name, O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    // The file lives on without a name until its last descriptor is closed, so nothing is left in
    // /tmp even if the test crashes.
    unlink(name);
    return fd;
}

// Starts the program in dir with its standard output on out (or on console)
// and its errors on err; returns its process, or -1.
pid_t start_program(char* const* argv, const std::string& dir, int out, int err, const RunSetting& setting,
                    int console)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (setting.closed_standard) {
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            posix_spawn_file_actions_addclose(&actions, fd);
    } else {
        if (setting.console_closed)
            posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
        else
            posix_spawn_file_actions_adddup2(&actions, console >= 0 ? console : out, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    }
    // Changes the directory in the child alone; the test process stays where it is.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    // A signal ignored here stays ignored in the program it starts.
    std::vector<struct sigaction> kept(setting.ignored_signals.size());
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    // The signals are ignored in the test process itself for the length of the spawn, and put back
    // right after. A signal may be listed just once: a second entry would save the ignored state
    // and restore that last.
    for (size_t i = 0; i < setting.ignored_signals.size(); ++i)
        sigaction(setting.ignored_signals[i], &ignore, &kept[i]);
    pid_t pid;
    // Searches PATH, which prlimit and a launcher given by bare name depend on.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ) != 0)
        pid = -1;
    for (size_t i = 0; i < setting.ignored_signals.size(); ++i)
        sigaction(setting.ignored_signals[i], &kept[i], nullptr);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for the program, killing it once it has run for longer than its time limit.
int wait_for(pid_t pid, int seconds, bool& timed_out)
{
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Polling starts at 20 microseconds so that short runs end quickly, and doubles up to 10
    // milliseconds so that long ones cost little.
    std::chrono::microseconds pause(20);
    timed_out = false;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // The killed process still has to be collected; its status then shows SIGKILL as the
            // signal.
            waitpid(pid, &status, 0);
            timed_out = true;
            break;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
    return status;
}

// Returns the descriptor to use as standard output, which the caller closes, or -1 for the
// ordinary temporary file. For a pipe the read end stays in pipe_ends[0], also the caller's to
// close. Close-on-exec keeps the child from holding that read end, which would stop its writes
// from failing once the test closes it.
int console_file(const std::string& dir, const RunSetting& setting, int pipe_ends[2])
{
    if (setting.console_pipe || setting.console_held) {
        if (pipe2(pipe_ends, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        return pipe_ends[1];
    }
    if (setting.console_file.empty())
        return -1;
    int mode = setting.console_append ? O_APPEND : O_TRUNC;
    int fd = open((dir + "/" + setting.console_file).c_str(), O_WRONLY | O_CREAT | mode | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + setting.console_file);
    return fd;
}

std::string windows_console(const std::string& text)
{
    // The Windows console turns each "\n" into CR LF; the program itself never writes CR LF there.
    std::string console;
    // A carriage return goes only when a line feed follows, so those that begin the progress lines
    // stay: "\rA\r\n" becomes "\rA\n".
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            console += text[i];
    return console;
}

RunResult run_once(const std::string& program, const std::string& dir, const std::vector<std::string>& args,
                   const RunSetting& setting)
{
    // The order is prlimit, launcher, program, arguments. Each command starts the next, so the
    // limits bind the launcher too.
    std::vector<std::string> words;
    if (setting.file_size_limit >= 0 || setting.memory_limit >= 0)
        words = {"prlimit"};
    if (setting.file_size_limit >= 0) {
        std::string limit = std::to_string(setting.file_size_limit);
        words.push_back("--fsize=" + limit + ":" + limit);
    }
    if (setting.memory_limit >= 0) {
        std::string limit = std::to_string(setting.memory_limit);
        words.push_back("--as=" + limit + ":" + limit);
    }
    for (const std::string& word : launcher_words())
        words.push_back(word);
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, which must not change or grow until the program
    // is started.
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int out = temporary_file();
    int err = temporary_file();
    int pipe_ends[2] = {-1, -1};
    int console = console_file(dir, setting, pipe_ends);
    pid_t pid = start_program(argv.data(), dir, out, err, setting, console);
    // The child has its own copy. Were this one left open, reading a held pipe would never reach
    // its end.
    if (console >= 0)
        close(console);
    if (setting.console_pipe) {
        char first;
        (void)!read(pipe_ends[0], &first, 1);
        close(pipe_ends[0]);
    }
    if (pid > 0 && setting.while_running)
        setting.while_running(pid);
    RunResult result{-1, 0, false, "", ""};
    if (setting.console_held) {
        // Nothing drains the pipe before this, so a program that fills it stays blocked while
        // while_running looks at it. The time limit starts counting after the pipe has reached its
        // end.
        result.console = read_all(pipe_ends[0]);
        close(pipe_ends[0]);
    }
    // A failed start is given the form of an exit with status 127, the shell's code for a command
    // not found.
    int wait_status = pid > 0 ? wait_for(pid, setting.seconds, result.timed_out) : 127 << 8;
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    result.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
    // The child wrote through the same open file and moved the shared position to the end.
    lseek(out, 0, SEEK_SET);
    lseek(err, 0, SEEK_SET);
    // Appends, since a held console has already been read into the result. Output sent to a named
    // console file is not gathered here.
    result.console += read_all(out);
    if (running_on_windows() && program == program_path())
        result.console = windows_console(result.console);
    result.errors = read_all(err);
    if (running_on_windows())
        result.errors = windows_console(result.errors);
    close(out);
    close(err);
    return result;
}

}  // namespace

RunResult run_program(const std::string& dir, const std::vector<std::string>& args, const RunSetting& setting)
{
    // The program prints its banner before anything else, so a run through a
    // launcher that printed nothing never started it: a busy wine can fail
    // that way. Such a run is tried again.
    RunResult result = run_once(program_path(), dir, args, setting);
    // Up to three more runs, in the same directory and with while_running called again. Settings
    // that send the console to a file, a broken pipe or nowhere are left out, because an empty
    // console says nothing there.
    for (int retry = 0; retry < 3 && result.console.empty() && setting.console_file.empty() &&
                        !setting.closed_standard && !setting.console_pipe && std::getenv("DBSCRIBE_LAUNCHER");
         ++retry)
        result = run_once(program_path(), dir, args, setting);
    return result;
}

RunResult run_export(const std::string& dir, const std::vector<std::string>& args, const RunSetting& setting)
{
    return run_once(export_program_path(), dir, args, setting);
}

RunResult run_program(const std::string& dir, const std::vector<std::string>& args)
{
    return run_program(dir, args, RunSetting{});
}

// Checks at least once, even with a limit of 0 seconds, and opens the file anew each time to get
// the current state.
bool wait_for_system_call(pid_t pid, long number, int seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string path = "/proc/" + std::to_string(pid) + "/syscall";
    for (;;) {
        std::ifstream in(path);
        long current = -1;
        // The file holds a word instead of a number while the process is running. The failed read
        // then sets current to 0, itself a system call number, so the success of the read has to
        // be tested first.
        if (in >> current && current == number)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string export_program()
{
    return export_program_path();
}

bool running_on_windows()
{
    return std::getenv("DBSCRIBE_WINDOWS") != nullptr;
}

std::string native_path(std::string path)
{
    if (running_on_windows())
        for (char& c : path)
            c = c == '/' ? '\\' : c;
    return path;
}

bool running_under_node()
{
    return std::getenv("DBSCRIBE_NODE") != nullptr;
}

// A missing file gives an empty string, the same as an empty one; file_exists tells them apart.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Follows links, so a link whose target is missing counts as absent, while is_link still sees it.
bool file_exists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

bool is_link(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}
