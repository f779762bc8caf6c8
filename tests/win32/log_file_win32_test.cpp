// The log file against other programs: one that keeps it open for reading
// (a viewer following it) and one that holds it for a moment without any
// sharing (an indexer, a virus scanner); the lines land in both cases.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "os/clock.h"
#include "os/log_file.h"
#include "support/child_process.h"
#include "support/scratch_registry.h"

namespace {
namespace fs = std::filesystem;

const char kReaderVariable[] = "SKYVANE_TEST_LOG_READER";

// Run as the other program: "follow <dir>" keeps dir/x.log open for reading
// (others may write) until dir/release appears; "hold <dir>" keeps it open
// without sharing for a tenth of a second. Both mark dir/held once open.
int ReadLogForParent(const std::string& how) {
    bool follow = how.rfind("follow ", 0) == 0;
    fs::path dir = how.substr(how.find(' ') + 1);
    DWORD share = follow ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
    HANDLE file = CreateFileA((dir / "x.log").string().c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    std::ofstream(dir / "held") << "held";
    if (follow) {
        int64_t until = OsMonotonicMs() + 30000;
        while (!fs::exists(dir / "release") && OsMonotonicMs() < until) Sleep(10);
    } else {
        Sleep(100);
    }
    CloseHandle(file);
    return 0;
}

const bool kReaderMode = [] {
    const char* how = std::getenv(kReaderVariable);
    if (how && *how) std::_Exit(ReadLogForParent(how));
    return false;
}();

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class LogFileWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(scratch.Dir()) / "log";
        fs::create_directories(dir);
        log = (dir / "x.log").string();
        ASSERT_TRUE(OsAppendLogFileLine(log, "first"));
    }

    // Starts the other program and waits until it has the file open.
    void StartReader(const std::string& how) {
        SetEnvironment(kReaderVariable, (how + " " + dir.string()).c_str());
        bool started = reader.Start({});
        SetEnvironment(kReaderVariable, nullptr);
        ASSERT_TRUE(started);
        int64_t until = OsMonotonicMs() + 20000;
        while (!fs::exists(dir / "held") && OsMonotonicMs() < until) Sleep(5);
        ASSERT_TRUE(fs::exists(dir / "held"));
    }

    ScratchRegistry scratch;  // a temporary directory
    fs::path dir;
    std::string log;
    ChildProcess reader;
};

TEST_F(LogFileWin32, LinesLandWhileAnotherProgramReadsTheFile) {
    StartReader("follow");
    EXPECT_TRUE(OsAppendLogFileLine(log, "second"));
    EXPECT_TRUE(OsAppendLogFileLine(log, "third"));
    std::ofstream(dir / "release") << "release";
    EXPECT_EQ(reader.Wait(20000), 0);
    EXPECT_EQ(Contents(log), "first\r\nsecond\r\nthird\r\n");
}

TEST_F(LogFileWin32, ALineWaitsForAProgramThatHoldsTheFileForAMoment) {
    StartReader("hold");
    EXPECT_TRUE(OsAppendLogFileLine(log, "second"));
    EXPECT_EQ(reader.Wait(20000), 0);
    EXPECT_EQ(Contents(log), "first\r\nsecond\r\n");
}
}  // namespace
