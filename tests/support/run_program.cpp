#include "support/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

const char* const banner = "DBSCRIBE  Rev. 1.05\n\n";

TempDir::TempDir()
{
    char pattern[] = "/tmp/dbscribe-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

namespace {

std::string read_all(int fd)
{
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<size_t>(n));
    return text;
}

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

}  // namespace

static RunResult run_once(const std::string& dir, const std::vector<std::string>& args)
{
    std::vector<std::string> words = launcher_words();
    words.push_back(program_path());
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    char out_template[] = "/tmp/dbscribe-out-XXXXXX";
    char err_template[] = "/tmp/dbscribe-err-XXXXXX";
    int out = mkstemp(out_template);
    int err = mkstemp(err_template);
    unlink(out_template);
    unlink(err_template);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid;
    int wait_status = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        waitpid(pid, &wait_status, 0);
    else
        wait_status = 127 << 8;
    posix_spawn_file_actions_destroy(&actions);
    RunResult result;
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    lseek(out, 0, SEEK_SET);
    lseek(err, 0, SEEK_SET);
    result.console = read_all(out);
    if (running_on_windows()) {
        // The Windows console turns each "\n" into CR LF; the program itself never writes CR LF there.
        std::string console;
        for (size_t i = 0; i < result.console.size(); ++i)
            if (!(result.console[i] == '\r' && i + 1 < result.console.size() && result.console[i + 1] == '\n'))
                console += result.console[i];
        result.console = console;
    }
    result.errors = read_all(err);
    close(out);
    close(err);
    return result;
}

RunResult run_dbscribe(const std::string& dir, const std::vector<std::string>& args)
{
    // The program prints its banner before anything else, so a run through a
    // launcher that printed nothing never started it: a busy wine can fail
    // that way. Such a run is tried again.
    RunResult result = run_once(dir, args);
    for (int retry = 0; retry < 3 && result.console.empty() && std::getenv("DBSCRIBE_LAUNCHER"); ++retry)
        result = run_once(dir, args);
    return result;
}

bool running_on_windows()
{
    return std::getenv("DBSCRIBE_WINDOWS") != nullptr;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool file_exists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}
