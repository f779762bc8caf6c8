// The version check: the comparison of version texts, the reading of the
// version page, the offer of a new version once per version, the re-arming
// of its timer, and the machine-wide lock held by another thread or process.
#include "engine/version_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/pass_state.h"
#include "os/clock.h"
#include "os/named_mutex.h"
#include "engine/download_offer.h"
#include "core/event_log.h"
#include "engine/worker_threads.h"
#include "core/load_text.h"
#include "resources/resource.h"
#include "core/records.h"
#include "os_fake/question_box_fake.h"
#include "os_fake/web_page_fake.h"
#include "support/child_process.h"
#include "support/exchange_support.h"
#include "support/recording_hooks.h"
#include "support/scratch_registry.h"
#include "tools/standin/scripted_server.h"
#include "tools/standin/update_services.h"

namespace {
namespace fs = std::filesystem;

// Environment variable that turns this test program into the lock holder. Its value is the
// directory through which the two processes signal each other with files.
const char kHolderVariable[] = "SKYVANE_TEST_MUTEX_HOLDER";

// Run as the other process: hold the machine-wide lock until told to let go.
int HoldMutexForParent(const fs::path& dir) {
    OsNamedMutex mutex = OsCreateNamedMutex(VersionCheckMutexName);
    // An exit code other than 0 tells the parent that the lock was not obtained; the "held" file
    // is then never written.
    if (!OsTryTakeNamedMutex(mutex)) return 3;
    // Written only after the lock is taken, so once the parent sees the file it can rely on the
    // lock being held.
    std::ofstream(dir / "held") << "held";
    // The 30 seconds bound the wait, so a holder whose parent ended early lets go by itself. They
    // exceed the 20 seconds the parent allows for "held" to appear.
    int64_t until = OsMonotonicMs() + 30000;
    while (!fs::exists(dir / "release") && OsMonotonicMs() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    OsReleaseNamedMutex(mutex);
    OsCloseNamedMutex(mutex);
    return 0;
}

// Before the test runner starts: a copy started by the lock test only holds
// the lock and ends.
const bool kHolderMode = [] {
    const char* dir = std::getenv(kHolderVariable);
    // This runs during static initialization, so the child ends before main and runs no tests;
    // otherwise it would run the whole suite again. _Exit also skips static destructors and atexit
    // handlers.
    if (dir && *dir) std::_Exit(HoldMutexForParent(dir));
    return false;
}();

TEST(CompareVersions, Table) {
    struct Case {
        const char* A;
        const char* B;
        int Expected;
    };
    // Parts compare as numbers, so 2.10 is above 2.9, and a missing part ranks below an explicit
    // 0: "2.6" is older than "2.6.0". In the row cut to 15 characters, eight digits and seven dots
    // remain, "1.2.3.4.5.6.7.8" on both sides, hence 0.
    const Case cases[] = {
        {"2.6", "2.6.0", -1},    {"2.6.0", "2.6", 1},    {"2.10", "2.9", 1},      {"2.9", "2.10", -1},
        {"", "2.6.0", -1},       {"2.6.0", "", 1},       {"", "", 0},             {"2.6.0", "2.6.0", 0},
        {"2.7.0", "2.6.0", 1},   {"2.6.0", "2.7.0", -1}, {"3", "2.99.99", 1},     {"2.6.", "2.6", 0},
        {"2.6", "2.6.", 0},      {"02.6", "2.6", 0},     {"2.6b", "2.6a", 0},     {"x", "", 1},
        {"2..1", "2.0.1", -1},   // an empty part ends the comparison
        {"1.2.3.4.5.6.7.8.9", "1.2.3.4.5.6.7.8.0", 0},  // cut to 15 characters
        {"99999999999999", "1", 1},  // beyond 32 bits, no overflow
    };
    for (const Case& c : cases) EXPECT_EQ(CompareVersions(c.A, c.B), c.Expected) << c.A << " vs " << c.B;
}

TEST(VersionPageReading, MarkersAsTheClientReadsThem) {
    // The version ends at the first space, while the remark runs on to "-->" and keeps its line
    // break.
    VersionPage p = ReadVersionPage("HTTP/1.1 200 OK\r\n\r\n<!-- VERSION:2.7.0 REMARK:faster\r\nsmaller-->");
    EXPECT_TRUE(p.HasVersion);
    EXPECT_EQ(p.Version, "2.7.0");
    EXPECT_TRUE(p.HasRemark);
    EXPECT_EQ(p.Remark, "faster\r\nsmaller");

    p = ReadVersionPage("<html>no markers here</html>");
    EXPECT_FALSE(p.HasVersion);
    EXPECT_FALSE(p.HasRemark);

    p = ReadVersionPage("VERSION:2.8.0 REMARK:but never closed");
    EXPECT_EQ(p.Version, "2.8.0");
    EXPECT_FALSE(p.HasRemark);

    // Ten digits, the dot and four more digits make the 15 characters that are kept.
    p = ReadVersionPage("VERSION:1234567890.1234567890 ");
    EXPECT_EQ(p.Version, "1234567890.1234");

    p = ReadVersionPage("VERSION:2.9");  // no space: up to the end
    EXPECT_EQ(p.Version, "2.9");

    // The search for VERSION: does not skip the remark's text, so the same characters serve as the
    // version and as part of the remark.
    p = ReadVersionPage("--> REMARK:a VERSION:3.0 VERSION:4.0 -->");  // first of each; "-->" after REMARK:
    EXPECT_EQ(p.Version, "3.0");
    EXPECT_EQ(p.Remark, "a VERSION:3.0 VERSION:4.0 ");
}

// The questions the user was asked (the fake box answers as the test set).
std::vector<FakeBox> Asked() { return FakeBoxesShown(); }

// Runs the check against a local scripted server, with registry, endpoints, hooks, question box
// and browser all replaced. Tests script the page through services or QueuePage, call
// RunVersionCheck, then read the boxes, log lines and timer arms it left.
class VersionCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakeQuestionBoxes();
        ResetFakeWebPages();
        {
            // Prefs is global, so each test starts from a known state: the check switched on and
            // no version announced yet.
            std::lock_guard<std::recursive_mutex> l(RecordsLock());
            Prefs.VersionCheck = 1;
            Prefs.LastVersion[0] = '\0';
        }
        server.SetResponder(services.Responder());
        // A fatal failure here makes the test framework skip the test body, so no check runs
        // without its server.
        ASSERT_TRUE(server.Start());
        env.PointEndpointsAt(server.Port());
    }
    // The fake boxes live outside the fixture, so an answer set by one test must not reach the
    // next.
    void TearDown() override { ResetFakeQuestionBoxes(); }

    std::string LastVersion() {
        std::lock_guard<std::recursive_mutex> l(RecordsLock());
        return Prefs.LastVersion;
    }
    std::vector<std::string> VersionArms() {
        std::vector<std::string> out;
        // Events are texts of the form "arm <id> <milliseconds>". The space after the id keeps a
        // longer id that begins with the same digits from matching.
        for (const std::string& e : hooks.Events())
            if (e.rfind("arm " + std::to_string(IDT_VERSION) + " ", 0) == 0) out.push_back(e);
        return out;
    }
    int Count(const std::string& text) {
        int n = 0;
        for (const std::string& line : env.LogLines())
            if (line.find(text) != std::string::npos) ++n;
        return n;
    }
    // A queued reply serves one request, ahead of the responder set in SetUp.
    void QueuePage(const std::string& body) { server.Queue(standin::HttpReply(200, "OK", body)); }

    ScratchRegistry scratch;
    ExchangeEnvironment env;
    RecordingHooks hooks;
    // Declared before server, so it is destroyed after it: the server goes first, and the services
    // whose responder it was given outlive it.
    standin::UpdateServices services;
    standin::ScriptedServer server;
    // One day in milliseconds: 24 * 60 * 60 * 1000 = 86400000.
    const std::string dayArm = "arm " + std::to_string(IDT_VERSION) + " 86400000";
};

TEST_F(VersionCheckTest, NewVersionIsOfferedOnceAndRemembered) {
    services.SetVersionPage("2.7.0", "");
    EXPECT_EQ(RunVersionCheck(0), 0);
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_TRUE(Asked()[0].Question);
    EXPECT_EQ(Asked()[0].Icon, OsBoxIcon::Question);
    std::string message = Asked()[0].Text;
    EXPECT_NE(message.find("2.7.0"), std::string::npos);
    EXPECT_NE(message.find("2.6.0"), std::string::npos);
    EXPECT_EQ(message.find(LoadText(IDS_NEW_FEATURES)), std::string::npos);
    // The last position of the question equals the message length minus its own length only when
    // the message ends with it.
    EXPECT_EQ(message.rfind(LoadText(IDS_DOWNLOAD_NOW)), message.size() - LoadText(IDS_DOWNLOAD_NOW).size());
    EXPECT_EQ(Asked()[0].Caption, LoadText(IDS_NEW_VERSION_CAPTION));
    EXPECT_TRUE(FakeWebPagesOpened().empty());  // answered No
    // The version is remembered although the answer was No; that is what keeps the second run from
    // asking again.
    EXPECT_EQ(LastVersion(), "2.7.0");
    EXPECT_EQ(VersionArms(), std::vector<std::string>{dayArm});

    // The next day: only the log line.
    std::string announced = LoadText(IDS_NEW_VERSION_LOG);
    // The log text is a format, so only the part before its placeholder can be searched for in
    // finished lines.
    announced.resize(announced.find("%s"));
    EXPECT_EQ(RunVersionCheck(0), 0);
    EXPECT_EQ(Asked().size(), 1u);
    EXPECT_EQ(Count(announced), 2);
    EXPECT_EQ(VersionArms().size(), 2u);
}

TEST_F(VersionCheckTest, YesOpensTheDownloadPageAndRemarkListsTheFeatures) {
    SetFakeQuestionAnswer(true);
    services.SetVersionPage("3.0", "IPv6 support");
    EXPECT_EQ(RunVersionCheck(0), 0);
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_NE(Asked()[0].Text.find(LoadText(IDS_NEW_FEATURES) + "IPv6 support"), std::string::npos);
    ASSERT_EQ(FakeWebPagesOpened().size(), 1u);
    EXPECT_EQ(FakeWebPagesOpened()[0].Url, DownloadPageAddress());
    EXPECT_EQ(LastVersion(), "3.0");
}

TEST_F(VersionCheckTest, PagesThatOfferNothing) {
    struct Case {
        const char* Body;
        int Result;
        int LoggedId;
    };
    const Case cases[] = {
        {"<!-- VERSION:2.6.0 -->", 0, IDS_VERSION_CURRENT},
        {"<!-- VERSION:2.5.9 -->", 0, IDS_VERSION_CURRENT},
        {"<html>maintenance</html>", -1, IDS_NO_VERSION_INFO},
    };
    for (const Case& c : cases) {
        QueuePage(c.Body);
        EXPECT_EQ(RunVersionCheck(0), c.Result) << c.Body;
        EXPECT_EQ(Count(LoadText(c.LoggedId)), 1) << c.Body;
        // Two pages expect the same text, so the log is emptied after each one to keep the
        // expected count at 1.
        ResetEventLogForTests();
    }
    EXPECT_TRUE(Asked().empty());
    EXPECT_EQ(LastVersion(), "");
    // The page without a version returned -1 and still armed the timer: three pages, three arms.
    EXPECT_EQ(VersionArms().size(), 3u);
}

TEST_F(VersionCheckTest, AnnouncedVersionIsNotOfferedAgainButANewerOneIs) {
    std::strcpy(Prefs.LastVersion, "2.7.0");
    QueuePage("VERSION:2.7.0 REMARK:x");
    EXPECT_EQ(RunVersionCheck(0), 0);
    EXPECT_TRUE(Asked().empty());
    // The missing end costs only the feature list; the version is still read and offered.
    QueuePage("VERSION:2.7.1 REMARK:x");  // a remark without its end
    EXPECT_EQ(RunVersionCheck(0), 0);
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_EQ(Asked()[0].Text.find(LoadText(IDS_NEW_FEATURES)), std::string::npos);
    EXPECT_EQ(LastVersion(), "2.7.1");
}

TEST_F(VersionCheckTest, NoServerStillArmsTheNextDay) {
    server.Stop();
    EXPECT_EQ(RunVersionCheck(0), -1);
    EXPECT_EQ(Count(LoadText(IDS_VERSION_CHECKING)), 1);
    // The check arms its own next run, so without this arm one failed connection would end the
    // daily checks.
    EXPECT_EQ(VersionArms(), std::vector<std::string>{dayArm});
}

TEST_F(VersionCheckTest, NoNextCheckWhenSwitchedOffOrDisabled) {
    {
        std::lock_guard<std::recursive_mutex> l(RecordsLock());
        Prefs.VersionCheck = 0;
    }
    EXPECT_EQ(RunVersionCheck(0), 0);
    {
        std::lock_guard<std::recursive_mutex> l(RecordsLock());
        // Switched on again so that the second run shows the effect of Disabled alone.
        Prefs.VersionCheck = 1;
    }
    Disabled = 1;
    EXPECT_EQ(RunVersionCheck(0), 0);
    // Disabled is global and SetUp does not reset it, so it is put back here for the tests that
    // follow.
    Disabled = 0;
    EXPECT_TRUE(VersionArms().empty());
}

// Holding the lock in this process, on another thread.
TEST_F(VersionCheckTest, LockHeldByAnotherThreadReturnsAtOnce) {
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    std::thread holder([&] {
        OsNamedMutex mutex = OsCreateNamedMutex(VersionCheckMutexName);
        bool took = OsTryTakeNamedMutex(mutex);
        {
            std::unique_lock<std::mutex> l(m);
            held = took;
            cv.notify_all();
            // Waiting gives up m but not the named mutex, so the main thread can go on while the
            // lock stays held. The predicate covers spurious wake-ups and a release set before the
            // wait.
            cv.wait(l, [&] { return release; });
        }
        if (took) OsReleaseNamedMutex(mutex);
        OsCloseNamedMutex(mutex);
    });
    {
        std::unique_lock<std::mutex> l(m);
        // The holder's result arrives under m. If the take failed, held stays false and the wait
        // ends after 10 seconds.
        cv.wait_for(l, std::chrono::seconds(10), [&] { return held; });
    }
    ASSERT_TRUE(held);
    EXPECT_EQ(RunVersionCheck(0), -1);
    // A refused check leaves no trace at all: no log line, no timer arm and no request.
    EXPECT_TRUE(env.LogLines().empty());
    EXPECT_TRUE(hooks.Events().empty());
    EXPECT_TRUE(server.Requests().empty());
    {
        std::lock_guard<std::mutex> l(m);
        release = true;
        cv.notify_all();
    }
    // Joined before the next check, because the lock is certain to be free only once the holder
    // has ended.
    holder.join();
    EXPECT_EQ(RunVersionCheck(0), 0);  // given back: the next check runs
}

TEST_F(VersionCheckTest, LockHeldByAnotherProcessReturnsAtOnceAndArmsNothing) {
    fs::path dir = fs::path(scratch.Dir()) / "holder";
    fs::create_directories(dir);
    SetEnvironment(kHolderVariable, dir.string().c_str());
    ChildProcess child;
    bool started = child.Start({});
    // The child received its copy of the environment at the start. Clearing the variable before
    // the assertion keeps it from reaching a later child, even when this start failed.
    SetEnvironment(kHolderVariable, nullptr);
    ASSERT_TRUE(started);
    int64_t until = OsMonotonicMs() + 20000;
    while (!fs::exists(dir / "held") && OsMonotonicMs() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(dir / "held"));

    // A waiting take would sit here until the holder's own time-out, then
    // succeed: -1 shows that it did not wait.
    EXPECT_EQ(RunVersionCheck(0), -1);
    EXPECT_TRUE(env.LogLines().empty());
    EXPECT_TRUE(hooks.Events().empty());
    EXPECT_TRUE(server.Requests().empty());

    std::ofstream(dir / "release") << "release";
    // Waiting for the exit ensures the lock is given back before the next check; 0 also shows that
    // the child had obtained it.
    EXPECT_EQ(child.Wait(20000), 0);
    EXPECT_EQ(RunVersionCheck(0), 0);
    // A single arm after two checks: it belongs to the second, and the refused one added none.
    EXPECT_EQ(VersionArms(), std::vector<std::string>{dayArm});
}

}  // namespace

namespace {
TEST_F(VersionCheckTest, ThreadStartsOnlyWhenTheCheckIsOn) {
    {
        std::lock_guard<std::recursive_mutex> l(RecordsLock());
        Prefs.VersionCheck = 0;
    }
    StartVersionCheckThread();
    {
        std::lock_guard<std::recursive_mutex> l(RecordsLock());
        Prefs.VersionCheck = 1;
    }
    // The client's own version, so the worker thread finds nothing to offer and opens no question
    // box.
    services.SetVersionPage("2.6.0", "");
    StartVersionCheckThread();
    // The check runs on its own thread, so its timer arm is polled for, 1000 times 10 ms or about
    // 10 seconds at most.
    for (int i = 0; i < 1000 && VersionArms().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(VersionArms(), std::vector<std::string>{dayArm});
    EXPECT_EQ(server.Requests().size(), 1u);  // the first call started nothing
}
}  // namespace
