// Event log: line layout per flags value, extras, marks, the log file's
// life (missing path, deleted, held by another writer, encoding) and many
// threads logging at once.
#include "support/test_front_end.h"
#include "core/event_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "os/log_file.h"
#include "os/paths.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {
// Another program writing the log file with exclusive access.
class ForeignWriter {
public:
#ifdef _WIN32
    // A share mode of 0 makes every other open of this file fail while the handle is open.
    // OPEN_ALWAYS creates a missing file and keeps what an existing one holds, so lines logged
    // earlier survive.
    explicit ForeignWriter(const std::string& path)
        : h_(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~ForeignWriter() {
        // A failed open leaves INVALID_HANDLE_VALUE, which must not be passed to CloseHandle.
        if (Holds()) CloseHandle(h_);
    }
    bool Holds() const { return h_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE h_;
#else
    // The file is opened without O_TRUNC, so lines logged earlier stay in it. flock is advisory:
    // it shuts out just those writers that ask for the lock themselves. LOCK_NB makes a taken lock
    // fail at once instead of hanging the test.
    explicit ForeignWriter(const std::string& path) : fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600)) {
        // Without the lock the descriptor is given up, so that Holds() answers for the open and
        // the lock together.
        if (fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~ForeignWriter() {
        // Closing the descriptor also releases the lock.
        if (Holds()) close(fd_);
    }
    bool Holds() const { return fd_ >= 0; }

private:
    int fd_;
#endif
};

// Binary mode keeps CR LF as it stands on Windows, which FileLines needs to check line ends. A
// file that can't be opened reads as an empty string, so FileLines returns no lines for it and
// reports no failure.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file's lines; every line must end in the platform's line end.
std::vector<std::string> FileLines(const std::string& path) {
    std::string text = ReadFile(path);
    std::vector<std::string> lines;
    const std::string lineEnd = OsLogLineEnd;
    size_t start = 0;
    // With "\n" as line end, "a\nb\n" moves start from 0 to 2 to 4 and gives "a" and "b". An
    // unfinished tail is not returned as a line.
    for (size_t end; (end = text.find(lineEnd, start)) != std::string::npos; start = end + lineEnd.size())
        lines.push_back(text.substr(start, end - start));
    // After the last line end, start must be the text's size. For "a\nb" it stops at 2 while the
    // size is 3, and the check fails.
    EXPECT_EQ(start, text.size()) << "unterminated last line in " << path;
    return lines;
}

// A line without its time stamp: from the ": " after the stamp on.
std::string Body(const std::string& line) {
    // The colons inside the time are followed by digits, so the first ": " is the end of the
    // stamp: "3/7/24 9:05:07: msg" gives ": msg". The separator stays in the result so that tests
    // can count the spaces of an indent. A line without a stamp gets a text in front that no
    // expected body has.
    size_t colon = line.find(": ");
    return colon == std::string::npos ? "<no stamp>" + line : line.substr(colon);
}

std::vector<std::string> Bodies(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(Body(l));
    return out;
}

// These counters are global so that callbacks without captures can reach them, and atomic because
// several threads may be logging while they count. Tests that use them set them to zero first.
std::atomic<int> g_created{0};
std::atomic<int> g_repainted{0};

// Gives each test an empty log, quiet logging and a directory of its own. path_ is just a name at
// first: a test that wants a log file has to pass it to SetLogFilePath.
class EventLog : public ::testing::Test {
protected:
    void SetUp() override {
        ResetEventLogForTests();
        VerboseLogging = false;
        // The random number keeps two runs of the same test from sharing a directory and finding
        // each other's files.
        unsigned stamp = std::random_device{}();
        dir_ = fs::temp_directory_path() /
               ("skyvane-log-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                "-" + std::to_string(stamp));
        fs::create_directories(dir_);
        path_ = (dir_ / "client.log").string();
    }
    void TearDown() override {
        // The log is reset before its directory is deleted, so the log no longer points into it.
        ResetEventLogForTests();
        VerboseLogging = false;
        std::error_code ec;
        // The overload with an error code doesn't throw, so a file that can't be deleted doesn't
        // fail the test.
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
    std::string path_;
};
}  // namespace

// The rows show how the bits combine. A value containing 2 or 8 is dropped unless logging is
// verbose. Bit 2 indents by three spaces and bit 4 adds "*** ", in that order, so 6 gives both. 8
// alone goes to the file and not to the list, but 10 and 12 reach both.
TEST_F(EventLog, EachFlagsValueGoesWhereItShouldWithItsPrefix) {
    struct Case {
        int32_t flags;
        bool verbose;
        bool inFile, inList;
        // Expected text from the ": " on; left empty where the event is dropped.
        const char* body;
    };
    const Case cases[] = {
        {1, false, true, true, ": msg"},      {4, false, true, true, ": *** msg"},
        {2, false, false, false, ""},         {8, false, false, false, ""},
        {10, false, false, false, ""},        {12, false, false, false, ""},
        {6, false, false, false, ""},         {1, true, true, true, ": msg"},
        {2, true, true, true, ":    msg"},    {4, true, true, true, ": *** msg"},
        {8, true, true, false, ": msg"},      {10, true, true, true, ":    msg"},
        {12, true, true, true, ": *** msg"}, {6, true, true, true, ":    *** msg"},
    };
    int n = 0;
    for (const Case& c : cases) {
        ResetEventLogForTests();
        std::string path = (dir_ / ("case" + std::to_string(n++) + ".log")).string();
        SetLogFilePath(path);
        VerboseLogging = c.verbose;
        LogEvent(c.flags, "msg");
        std::string where = std::to_string(c.flags) + (c.verbose ? " verbose" : " quiet");
        // Setting the path creates no file. A dropped event must leave none behind, not even an
        // empty one.
        EXPECT_EQ(fs::exists(path), c.inFile) << where;
        if (c.inFile) {
            EXPECT_EQ(Bodies(FileLines(path)), std::vector<std::string>{c.body}) << where;
        }
        EXPECT_EQ(LogLineCount(), c.inList ? 1 : 0) << where;
        if (c.inList) {
            EXPECT_EQ(Body(LogLine(0)), c.body) << where;
        }
    }
}

TEST_F(EventLog, TimeStampIsLocalTimeWithoutLeadingZeros) {
    SetLogFilePath(path_);
    // The clock is read on both sides of the call, so the logged time has to lie between the two
    // values.
    std::time_t before = std::time(nullptr);
    LogEvent(1, "now");
    std::time_t after = std::time(nullptr);
    std::string line = LogLine(0);
    std::string stamp = line.substr(0, line.find(": "));
    // Month, day and hour carry no leading zero; year, minutes and seconds have two digits.
    // "3/7/24 9:05:07" matches, "03/07/24 09:05:07" doesn't.
    EXPECT_TRUE(std::regex_match(stamp, std::regex("([1-9]|1[0-2])/([1-9]|[12][0-9]|3[01])/[0-9]{2} "
                                                   "([0-9]|1[0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]")))
        << stamp;
    std::tm tm{};
    ASSERT_EQ(std::sscanf(stamp.c_str(), "%d/%d/%d %d:%d:%d", &tm.tm_mon, &tm.tm_mday, &tm.tm_year, &tm.tm_hour,
                          &tm.tm_min, &tm.tm_sec),
              6);
    // tm counts months from 0 and years from 1900, so "3/7/24" becomes month 2 and year 124.
    tm.tm_mon -= 1;
    tm.tm_year += 100;
    // A negative value lets mktime find out whether daylight saving time applies. With 0 the
    // result would be an hour off in summer.
    tm.tm_isdst = -1;
    std::time_t logged = std::mktime(&tm);
    // One second of slack on each side covers clocks that tick over at slightly different moments.
    EXPECT_GE(logged, before - 1);
    EXPECT_LE(logged, after + 1);
    // The file's line equals the list's line with its stamp, so both must come from the same
    // reading of the clock.
    EXPECT_EQ(FileLines(path_), std::vector<std::string>{line});
}

// A null extra is skipped with its space, while an empty one still adds the space: two empty
// extras leave two spaces at the end. A null doesn't end the list either, since "c" after a null
// second extra still appears.
TEST_F(EventLog, PresentExtrasAreEachPrecededByOneSpace) {
    struct Case {
        const char* e[4];
        const char* body;
    };
    const Case cases[] = {
        {{nullptr, nullptr, nullptr, nullptr}, ": IP number"},
        {{"10.0.0.1", nullptr, nullptr, nullptr}, ": IP number 10.0.0.1"},
        {{"10.0.0.1", "is private", nullptr, nullptr}, ": IP number 10.0.0.1 is private"},
        {{"", nullptr, nullptr, nullptr}, ": IP number "},
        {{"", "", nullptr, nullptr}, ": IP number  "},
        {{"a", nullptr, "c", nullptr}, ": IP number a c"},
        {{nullptr, nullptr, nullptr, "d"}, ": IP number d"},
        {{"a", "b", "c", "d"}, ": IP number a b c d"},
    };
    SetLogFilePath(path_);
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        LogEvent(1, "IP number", c.e[0], c.e[1], c.e[2], c.e[3]);
        expected.push_back(c.body);
    }
    EXPECT_EQ(Bodies(LogLines()), expected);
    EXPECT_EQ(Bodies(FileLines(path_)), expected);
}

TEST_F(EventLog, MarkWaitsForTheNextListLine) {
    // The mark is a request that stays set until a line enters the list. A dropped event and a
    // file-only event both leave it pending; "zero" takes it and clears it.
    LogMarkNext = true;
    LogEvent(12, "dropped while quiet");
    EXPECT_TRUE(LogMarkNext);
    VerboseLogging = true;
    LogEvent(8, "file only");
    EXPECT_TRUE(LogMarkNext);
    LogEvent(1, "zero");
    EXPECT_FALSE(LogMarkNext);
    LogEvent(1, "one");
    LogMarkNext = true;
    LogEvent(10, "two");
    // The indexes count list lines, so the dropped and the file-only event take no number: "zero"
    // is 0, "one" is 1 and "two" is 2.
    EXPECT_EQ(MarkedLogLines(), (std::vector<int32_t>{0, 2}));
    EXPECT_TRUE(IsMarkedLogLine(0));
    EXPECT_FALSE(IsMarkedLogLine(1));
    EXPECT_TRUE(IsMarkedLogLine(2));
    EXPECT_EQ(Body(LogLine(2)), ":    two");
}

// The list keeps the newest lines and their marks; the file keeps them all.
TEST_F(EventLog, ListKeepsTheNewestLinesWithTheirMarks) {
    SetLogFilePath(path_);
    const int total = MaxLogLines + 10;
    char text[32];
    for (int i = 0; i < total; ++i) {
        LogMarkNext = i == 5 || i == 15 || i == total - 1;
        std::snprintf(text, sizeof text, "line %d", i);
        LogEvent(1, text);
    }
    EXPECT_EQ(LogLineCount(), MaxLogLines);
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(MaxLogLines));
    EXPECT_EQ(Body(lines.front()), ": line 10");
    EXPECT_EQ(Body(LogLine(MaxLogLines - 1)), ": line " + std::to_string(total - 1));
    EXPECT_EQ(MarkedLogLines(), (std::vector<int32_t>{5, MaxLogLines - 1}));
    EXPECT_TRUE(IsMarkedLogLine(5));
    EXPECT_FALSE(IsMarkedLogLine(4));
    // The view covers indexes 4 to 6, so its middle entry is the marked index 5. LineCount is the
    // length of the whole list, not of the view.
    LogView view = ReadLogView(4, 3);
    EXPECT_EQ(view.LineCount, MaxLogLines);
    EXPECT_EQ(view.Marked, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(Body(view.Lines[1]), ": line 15");
    std::vector<std::string> file = FileLines(path_);
    ASSERT_EQ(file.size(), static_cast<size_t>(total));
    EXPECT_EQ(Body(file.front()), ": line 0");
}

TEST_F(EventLog, TheLogWindowIsToldOfKeptEventsAndListLines) {
    g_created = 0;
    g_repainted = 0;
    TestFrontEnd frontEnd;
    frontEnd.OnLogWindowNeeded = [] { ++g_created; };
    frontEnd.OnLogChanged = [] { ++g_repainted; };
    // While logging is quiet this event is dropped and must trigger neither callback. The
    // file-only event then asks for the window without a repaint, and the listed one does both:
    // two requests, one repaint.
    LogEvent(10, "dropped");
    VerboseLogging = true;
    LogEvent(8, "file only");
    LogEvent(1, "listed");
    EXPECT_EQ(g_created, 2);
    EXPECT_EQ(g_repainted, 1);
}

TEST_F(EventLog, NoFileAnywhereBeforeThePathIsSet) {
    EXPECT_EQ(LogFilePath(), "");
    fs::path old = fs::current_path();
    // The working directory becomes the empty test directory, so a log file created under a bare
    // file name would show up there.
    fs::current_path(dir_);
    VerboseLogging = true;
    LogEvent(1, "early");
    LogEvent(8, "early detail");
    AppendLogFileLine("Stop Server Fail");
    // Going back before TearDown matters because Windows won't delete a process's current
    // directory.
    fs::current_path(old);
    EXPECT_TRUE(fs::is_empty(dir_));
    // "early" alone is listed: flags 8 means file only, and AppendLogFileLine adds nothing to the
    // list.
    EXPECT_EQ(LogLineCount(), 1);
}

TEST_F(EventLog, DeletedFileIsCreatedAgainAndDirectLinesHaveNoStamp) {
    SetLogFilePath(path_);
    EXPECT_EQ(LogFilePath(), path_);
    LogEvent(1, "one");
    // The file disappears between two events, so the next one has to create it again. The line
    // "one" is gone from the file but stays in the list.
    ASSERT_TRUE(fs::remove(path_));
    LogEvent(1, "two");
    AppendLogFileLine("Stop Server Fail");
    std::vector<std::string> lines = FileLines(path_);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Body(lines[0]), ": two");
    EXPECT_EQ(lines[1], "Stop Server Fail");
    // The list holds "one" and "two"; the direct line went to the file alone.
    EXPECT_EQ(LogLineCount(), 2);
}

TEST_F(EventLog, FileHeldByAnotherWriterLosesTheLineButTheListKeepsIt) {
    SetLogFilePath(path_);
    LogEvent(1, "before");
    {
        ForeignWriter other(path_);
        // Getting exclusive access here also shows that the log doesn't hold the file between two
        // lines.
        ASSERT_TRUE(other.Holds());
        LogEvent(4, "while held");
    }
    LogEvent(1, "after");
    // The lost line is not written later, when the file is free again.
    EXPECT_EQ(Bodies(FileLines(path_)), (std::vector<std::string>{": before", ": after"}));
    EXPECT_EQ(Bodies(LogLines()), (std::vector<std::string>{": before", ": *** while held", ": after"}));
}

TEST_F(EventLog, FileEncoding) {
    SetLogFilePath(path_);
    VerboseLogging = true;
    LogEvent(10, "RAS 连接可用。");
#ifdef _WIN32
    const std::string expected = ":    RAS 连接可用。";  // the program's own GBK bytes
#else
    // The same text as UTF-8: on this target the file gets converted bytes, while the list keeps
    // the program's own, as the last check shows.
    const std::string expected = ":    RAS \xe8\xbf\x9e\xe6\x8e\xa5\xe5\x8f\xaf\xe7\x94\xa8\xe3\x80\x82";
#endif
    EXPECT_EQ(Bodies(FileLines(path_)), std::vector<std::string>{expected});
    EXPECT_EQ(Body(LogLine(0)), ":    RAS 连接可用。");
}

TEST_F(EventLog, DefaultPathForThisTarget) {
#ifdef _WIN32
    std::string module = OsModulePath();
    // The last four characters, the length of ".exe", are replaced by ".log".
    EXPECT_EQ(DefaultLogFilePath(), module.substr(0, module.size() - 4) + ".log");
    EXPECT_EQ(fs::path(DefaultLogFilePath()).filename().string(), "core_tests.log");
#else
    const char* old = std::getenv("SKYVANE_ROOT");
    // The value is copied because the setenv below may invalidate the pointer from getenv. After
    // that, old is just tested for null.
    std::string saved = old ? old : "";
    setenv("SKYVANE_ROOT", dir_.string().c_str(), 1);
    EXPECT_EQ(DefaultLogFilePath(), dir_.string() + "/skyvane.log");
    // A variable that was not set is removed again, since an empty value is not the same as none.
    if (old)
        setenv("SKYVANE_ROOT", saved.c_str(), 1);
    else
        unsetenv("SKYVANE_ROOT");
#endif
}

// Writers log list lines and file-only lines, one thread marks its error
// lines, and a reader watches the list while they run. Afterwards the file
// must hold the list's lines in the list's order, and every mark must fall
// between the marking thread's previous and current line.
TEST_F(EventLog, ManyThreadsKeepFileListAndMarksInAgreement) {
    constexpr int Writers = 4, PerWriter = 250, MarkedLines = 100;
    SetLogFilePath(path_);
    VerboseLogging = true;
    g_repainted = 0;
    TestFrontEnd frontEnd;
    frontEnd.OnLogChanged = [] { ++g_repainted; };

    std::atomic<bool> done{false};
    std::atomic<int> inconsistent{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Writers; ++t)
        threads.emplace_back([t] {
            char text[64];
            for (int j = 0; j < PerWriter; ++j) {
                // Every tenth line, j = 9, 19 and so on up to 249, goes to the file alone: 25 of
                // each writer's 250. The letter 'f' lets the check below filter these lines out.
                bool fileOnly = j % 10 == 9;
                std::snprintf(text, sizeof text, "%c%d %d", fileOnly ? 'f' : 'w', t, j);
                LogEvent(fileOnly ? 8 : 1, text);
            }
        });
    threads.emplace_back([] {
        char text[64];
        for (int k = 0; k < MarkedLines; ++k) {
            std::snprintf(text, sizeof text, "m %d", k);
            // The mark is shared by all threads, so a writer's list line may take it before the
            // "m" line is logged.
            LogMarkNext = true;
            LogEvent(12, text);
        }
    });
    std::thread reader([&] {
        while (!done) {
            // The marks are read before the count. The list only grows during this test, so a
            // count read later covers each mark; the other way round, a line marked in between
            // would look out of range.
            std::vector<int32_t> marks = MarkedLogLines();
            int32_t count = LogLineCount();
            for (size_t i = 0; i < marks.size(); ++i)
                if (marks[i] >= count || (i > 0 && marks[i] <= marks[i - 1])) ++inconsistent;
        }
    });
    // The logging threads are joined before done is set, so the reader keeps watching until the
    // last line is in.
    for (auto& th : threads) th.join();
    done = true;
    reader.join();
    EXPECT_EQ(inconsistent, 0);

    std::vector<std::string> list = LogLines();
    // 4 * (250 - 25) + 100 = 1000 lines. The list limit must not be lower, or the oldest lines
    // would be missing.
    const int listed = Writers * (PerWriter - PerWriter / 10) + MarkedLines;
    ASSERT_EQ(static_cast<int>(list.size()), listed);
    EXPECT_EQ(LogLineCount(), listed);
    EXPECT_EQ(g_repainted, listed);

    std::vector<std::string> file = FileLines(path_);
    // The file has the 1000 listed lines and 4 * 25 = 100 file-only ones.
    EXPECT_EQ(static_cast<int>(file.size()), listed + Writers * (PerWriter / 10));
    std::vector<std::string> fileListed;
    for (const auto& line : file)
        if (Body(line).rfind(": f", 0) != 0) fileListed.push_back(line);
    EXPECT_EQ(fileListed, list);

    // next[a] is the number expected from writer a. It steps over the file-only numbers: after 8
    // comes 10.
    std::vector<int> next(Writers, 0);
    std::vector<int> markerLine;
    for (int i = 0; i < listed; ++i) {
        std::string body = Body(list[i]);
        int a, b;
        if (std::sscanf(body.c_str(), ": w%d %d", &a, &b) == 2) {
            while (next[a] % 10 == 9) ++next[a];
            EXPECT_EQ(b, next[a]++) << "writer " << a << " out of order";
        } else if (std::sscanf(body.c_str(), ": *** m %d", &b) == 1) {
            EXPECT_EQ(b, static_cast<int>(markerLine.size()));
            markerLine.push_back(i);
        } else {
            ADD_FAILURE() << "unexpected line " << list[i];
        }
    }
    std::vector<int32_t> marks = MarkedLogLines();
    ASSERT_EQ(marks.size(), static_cast<size_t>(MarkedLines));
    for (int k = 0; k < MarkedLines; ++k) {
        // Mark k is set after line "m k-1" is in the list and is taken by "m k" at the latest.
        // With those two at 40 and 47, the mark may sit anywhere from 41 to 47.
        EXPECT_LE(marks[k], markerLine[k]);
        if (k > 0) {
            EXPECT_GT(marks[k], markerLine[k - 1]);
        }
    }
}
