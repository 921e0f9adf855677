// How a run ends when its output is closed, a table fails on standard
// output, or a signal comes where no record is being written.
#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/conversion.h"

namespace {

TEST(ExportEndings, AClosedStandardOutputIsAWriteError)
{
    if (running_on_windows() || running_under_node())
        GTEST_SKIP() << "only the native POSIX build writes to the descriptors it inherits";
    TempDir dir;
    write_table(dir / "G.DB", mixed_table(5));
    RunSetting closed;
    closed.console_closed = true;
    for (const char* format : {"csv", "jsonl", "sql"}) {
        RunResult run = run_export(dir.path, {"-f", format, "G"}, closed);
        EXPECT_EQ(run.status, 1) << format;
        EXPECT_EQ(run.errors, "dbscribe-export: standard output: Bad file descriptor\n") << format;
    }
    // A file output does not need standard output.
    RunResult to_file = run_export(dir.path, {"-o", "g.csv", "G"}, closed);
    EXPECT_EQ(to_file.status, 0) << to_file.errors;
    EXPECT_EQ(read_file(dir / "g.csv").substr(0, 17), "Name,Count,Value\r");
}

TEST(ExportEndings, AReaderThatGoesAwayEndsTheRunSilently)
{
    TempDir dir;
    write_table(dir / "G.DB", mixed_table(300000));
    RunSetting head;
    head.console_pipe = true;
    for (const char* format : {"csv", "sql"}) {
        RunResult run = run_export(dir.path, {"-f", format, "G"}, head);
        // Without SIGPIPE the run ends with status 1 on Windows, and under
        // node with the status a shell gives an end by SIGPIPE.
        if (running_on_windows())
            EXPECT_EQ(run.status, 1) << format;
        else if (running_under_node())
            EXPECT_EQ(run.status, 128 + SIGPIPE) << format;
        else
            EXPECT_EQ(run.signal, SIGPIPE) << format;
        EXPECT_EQ(run.errors, "") << format;
    }
}

TEST(ExportEndings, AFailingTableOnStandardOutputGivesItsCompleteRecordsFirst)
{
    TempDir dir;
    write_table(dir / "B.DB", looping_table());
    std::string csv = "Name,Count,Value\r\n";
    std::string jsonl;
    for (int r = 0; r < 60; ++r) {
        std::string value = std::to_string(r / 4.0);
        value.erase(value.find_last_not_of('0') + 1);
        if (value.back() == '.')
            value.pop_back();
        csv += "R" + std::to_string(r) + "," + std::to_string(r) + "," + value + "\r\n";
        jsonl += "{\"Name\":\"R" + std::to_string(r) + "\",\"Count\":" + std::to_string(r) + ",\"Value\":" + value + "}\n";
    }
    const std::string message = "dbscribe-export: B.DB: damaged block chain after 60 of 100 records\n";
    RunResult as_csv = run_export(dir.path, {"B"});
    EXPECT_EQ(as_csv.status, 1);
    EXPECT_EQ(as_csv.console, csv);
    EXPECT_EQ(as_csv.errors, message);
    RunResult as_jsonl = run_export(dir.path, {"-f", "jsonl", "B"});
    EXPECT_EQ(as_jsonl.console, jsonl);
    EXPECT_EQ(as_jsonl.errors, message);

    // A memo file that is missing: the records before the one that needs it.
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{4, 4, "Id"}, {12, 11, "Notes"}};
    layout.records = {record({later_long(1), memo_field(11, text_bytes("a"), 0)}),
                      record({later_long(2), memo_field(11, text_bytes("longer than its field"), 4096)})};
    write_table(dir / "M.DB", layout);
    RunResult memo = run_export(dir.path, {"M"});
    EXPECT_EQ(memo.status, 1);
    EXPECT_EQ(memo.console, "Id,Notes\r\n1,a\r\n");
    EXPECT_EQ(memo.errors, "dbscribe-export: M.MB: memo file missing or damaged at record 2 of 2\n");
}

TEST(ExportEndings, ASignalWhileTheSchemaIsWrittenEndsTheRun)
{
    if (running_on_windows() || running_under_node())
        GTEST_SKIP() << "signals reach only the native POSIX build";
    TempDir dir;
    write_table(dir / "G.DB", mixed_table(5));
    ASSERT_EQ(mkfifo((dir / "schema.sql").c_str(), 0600), 0);
    std::string received;
    RunSetting setting;
    // The run waits for a reader of the FIFO when the signal comes.
    setting.while_running = [&](pid_t pid) {
        EXPECT_TRUE(wait_for_system_call(pid, 257));
        kill(pid, SIGTERM);
        // Opened without waiting, so that a run that is gone leaves no reader hanging.
        int fd = open((dir / "schema.sql").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        // Read until the run, whose open has returned, closes the FIFO.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (wait_for_system_call(pid, 257, 0) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (char piece[4096]; std::chrono::steady_clock::now() < deadline;) {
            ssize_t n = read(fd, piece, sizeof piece);
            if (n == 0)
                break;
            if (n > 0)
                received.append(piece, static_cast<size_t>(n));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        close(fd);
    };
    RunResult run = run_export(dir.path, {"-f", "sql", "--schema", "-o", "schema.sql", "G"}, setting);
    EXPECT_EQ(run.signal, SIGTERM);
    EXPECT_EQ(run.errors, "dbscribe-export: G.DB: interrupted after 0 of 5 records\n");
    EXPECT_EQ(received, "");
}

}  // namespace
