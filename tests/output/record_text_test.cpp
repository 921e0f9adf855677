#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "support/conversion.h"

namespace {

std::string mixed_text(int records)
{
    std::string text;
    for (int i = 0; i < records; ++i)
        text += mixed_record_text(i);
    return text;
}

bool ends_with(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Records of 17 full ALPHA fields of 255 bytes: 4,337 bytes a line.
TableSpec wide_table(int records)
{
    TableSpec layout;
    layout.block_size_byte = 8;
    for (int f = 0; f < 17; ++f)
        layout.fields.push_back({1, 255, "F" + std::to_string(f)});
    for (int i = 0; i < records; ++i) {
        Bytes bytes;
        for (int f = 0; f < 17; ++f) {
            Bytes field = alpha(std::string(255, static_cast<char>('a' + (i + f) % 26)), 255);
            bytes.insert(bytes.end(), field.begin(), field.end());
        }
        layout.records.push_back(bytes);
    }
    return layout;
}

struct LimitCase {
    const char* what;
    TableSpec layout;
    std::string full_text;
    size_t line;
    long long lowest_limit;  // below it the report does not fit
};

TEST(WriteErrors, AFileSizeLimitLeavesOnlyCompleteRecords)
{
    if (running_on_windows())
        GTEST_SKIP() << "file-size limits are a POSIX matter";
    TableSpec wide = wide_table(12);
    std::string wide_text = convert(wide).text;
    ASSERT_EQ(wide_text.size(), 12u * (17 * 255 + 2));
    const LimitCase cases[] = {
        {"mixed", mixed_table(1000), mixed_text(1000), mixed_line, 0},
        {"wide", wide, wide_text, 17 * 255 + 2, 990},
    };
    for (const LimitCase& c : cases) {
        for (long long limit : {400LL, 990LL, 1000LL, 16383LL, 16410LL, 16411LL, 20000LL, 29999LL, 40000LL}) {
            if (limit < c.lowest_limit || static_cast<size_t>(limit) >= c.full_text.size())
                continue;
            TempDir dir;
            write_table(dir / "T.DB", c.layout);
            RunSetting setting;
            setting.file_size_limit = limit;
            RunResult run = run_program(dir.path, {"T", "OUT.TXT"}, setting);
            std::string text = read_file(dir / "OUT.TXT");
            size_t complete = static_cast<size_t>(limit) / c.line * c.line;
            EXPECT_EQ(run.signal, 0) << c.what << " " << limit;
            EXPECT_EQ(run.status, 1) << c.what << " " << limit;
            EXPECT_TRUE(ends_with(run.console, "\nWrite error on OUT.TXT\n")) << c.what << " " << limit << run.console;
            EXPECT_EQ(text.size(), complete) << c.what << " " << limit;
            EXPECT_TRUE(text == c.full_text.substr(0, complete)) << c.what << " " << limit;
        }
    }
}

TEST(WriteErrors, AFileSizeLimitWhileStoppingEarly)
{
    if (running_on_windows())
        GTEST_SKIP() << "file-size limits are a POSIX matter";
    // The chain holds 300 records of the 400 the header states.
    TableSpec layout = mixed_table(300);
    layout.record_count = 400;
    TempDir dir;
    write_table(dir / "T.DB", layout);
    RunSetting setting;
    setting.file_size_limit = 5000;
    RunResult run = run_program(dir.path, {"T", "OUT.TXT"}, setting);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(ends_with(run.console, "\nWrite error on OUT.TXT\n")) << run.console;
    EXPECT_TRUE(read_file(dir / "OUT.TXT") == mixed_text(5000 / mixed_line));
}

off_t size_of(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_size : 0;
}

TEST(Interruptions, StopAtARecordBoundaryAndEndByTheSignal)
{
    if (running_on_windows() || running_under_node())
        GTEST_SKIP() << "signals reach only the native POSIX build";
    const int records = 1000000;
    TempDir dir;
    write_table(dir / "T.DB", mixed_table(records));
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        std::remove((dir / "OUT.TXT").c_str());
        RunSetting setting;
        setting.while_running = [&](pid_t pid) {
            // Once the first records are in the file.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (size_of(dir / "OUT.TXT") == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            kill(pid, signal);
        };
        RunResult run = run_program(dir.path, {"T", "OUT.TXT"}, setting);
        EXPECT_EQ(run.signal, signal);
        std::string text = read_file(dir / "OUT.TXT");
        size_t converted = text.size() / mixed_line;
        EXPECT_EQ(text.size() % mixed_line, 0u) << signal;
        ASSERT_GT(converted, 0u) << signal;
        EXPECT_LT(converted, static_cast<size_t>(records)) << signal;
        EXPECT_EQ(text.substr(text.size() - mixed_line), mixed_record_text(static_cast<int>(converted) - 1));
        EXPECT_TRUE(ends_with(run.console, "\nConversion of T.DB interrupted after " + std::to_string(converted) +
                                               " of 1000000 records.\n"))
            << run.console.substr(run.console.size() > 200 ? run.console.size() - 200 : 0);
        EXPECT_NE(read_file(dir / "OUT.STR"), "");
    }
}

// Waits until the file has bytes in it, then sends the signals.
std::function<void(pid_t)> signal_once_written(const std::string& path, std::vector<int> signals)
{
    return [path, signals](pid_t pid) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (size_of(path) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        for (int signal : signals)
            kill(pid, signal);
    };
}

TEST(Interruptions, BeforeTheConversionASignalEndsTheProgramAtOnce)
{
    if (running_on_windows() || running_under_node())
        GTEST_SKIP() << "signals reach only the native POSIX build";
    // Opening a FIFO waits for a reader that never comes.
    for (const char* fifo : {"OUT.STR", "OUT.TXT"}) {
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            TempDir dir;
            write_table(dir / "T.DB", mixed_table(3));
            ASSERT_EQ(mkfifo((dir / fifo).c_str(), 0600), 0);
            RunSetting setting;
            setting.seconds = 20;
            setting.while_running = [signal](pid_t pid) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                kill(pid, signal);
            };
            RunResult run = run_program(dir.path, {"T", "OUT.TXT"}, setting);
            EXPECT_FALSE(run.timed_out) << fifo << " " << signal;
            EXPECT_EQ(run.signal, signal) << fifo;
        }
    }
}

TEST(Interruptions, InsideAMemoValueTheRecordIsCutBackAtOnce)
{
    if (running_on_windows() || running_under_node())
        GTEST_SKIP() << "signals reach only the native POSIX build";
    TableSpec layout;
    layout.later_version = 12;
    layout.fields = {{1, 4, "Id"}, {13, 10, "Blob"}};
    MemoFile memo;
    Bytes blob(64 << 20, 0x5A);
    uint32_t pointer = memo.add_single(blob);
    Bytes none = memo_field(10, Bytes{}, 0);
    layout.records = {record({alpha("one", 4), none}), record({alpha("big", 4), memo_field(10, blob, pointer)}),
                      record({alpha("three", 4), none})};
    TempDir dir;
    write_table(dir / "T.DB", layout);
    write_file(dir / "T.MB", memo.bytes);
    RunSetting setting;
    setting.while_running = signal_once_written(dir / "OUT.TXT", {SIGTERM});
    RunResult run = run_program(dir.path, {"T", "OUT.TXT", "O2"}, setting);
    EXPECT_EQ(run.signal, SIGTERM);
    EXPECT_EQ(read_file(dir / "OUT.TXT"), "one\t\r\n");
    EXPECT_TRUE(ends_with(run.console, "\nConversion of T.DB interrupted after 1 of 3 records.\n")) << run.console;
}

TEST(Interruptions, TheFirstSignalDecidesHowTheProgramEnds)
{
    if (running_on_windows() || running_under_node())
        GTEST_SKIP() << "signals reach only the native POSIX build";
    // The progress lines fill a console pipe that is not read, so that the
    // program waits in a write while both signals come, one after the other.
    TempDir dir;
    write_table(dir / "T.DB", mixed_table(1000000));
    RunSetting setting;
    setting.console_held = true;
    setting.while_running = [](pid_t pid) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(pid, SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kill(pid, SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    RunResult run = run_program(dir.path, {"T", "OUT.TXT"}, setting);
    EXPECT_EQ(run.signal, SIGINT);
    EXPECT_NE(run.console.find("interrupted after"), std::string::npos);
    EXPECT_EQ(read_file(dir / "OUT.TXT").size() % mixed_line, 0u);
}

TEST(Interruptions, SignalsIgnoredWhenTheProgramStartsStayIgnored)
{
    if (running_on_windows() || running_under_node())
        GTEST_SKIP() << "signals reach only the native POSIX build";
    const int records = 1000000;
    TempDir dir;
    write_table(dir / "T.DB", mixed_table(records));
    RunSetting setting;
    setting.ignored_signals = {SIGINT, SIGHUP};
    setting.while_running = signal_once_written(dir / "OUT.TXT", {SIGINT, SIGHUP});
    RunResult run = run_program(dir.path, {"T", "OUT.TXT"}, setting);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir / "OUT.TXT").size(), records * mixed_line);
}

}  // namespace
