// Whole update passes against the stand-in services: the schedule that
// follows from the accounts' outcomes, the overall result on the tray with
// its latched failed state, the dial-up branch and the save at the end.
#include "engine/update_pass.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/pass_state.h"
#include "engine/reply_interpreter.h"
#include "core/text_format.h"
#include "core/event_log.h"
#include "engine/interface_detection.h"
#include "os/charset.h"
#include "os/clock.h"
#include "core/load_text.h"
#include "core/update_tables.h"
#include "os/net.h"
#include "resources/resource.h"
#include "core/records.h"
#include "settings/settings_persistence.h"
#include "support/pass_environment.h"

namespace {

void SetConnection(int32_t connection, int32_t sleepTime = 60000) {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    Prefs.Connection = connection;
    Prefs.SleepTime = sleepTime;
}

// Registered a moment ago with the address the machine has now.
void MarkRegistered(Account& a, const char* address) {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    a.LastIP = Address(address);
    a.LastUpdate = OsNow();
}

uint32_t Delay(int i) {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    return AccountTable[i].RetryDelay;
}

struct PassCase {
    const char* Name;
    std::function<void(PassEnvironment&)> Arrange;
    std::vector<uint32_t> TimerArms;  // IDT_UPDATE
    int Tray;                         // -1: the tray is not touched by the pass's end
    int Tooltip;                      // string id
    int Flashing;
    int FailureShownAfter;
    std::vector<uint32_t> Delays;
    size_t Requests;
    bool Saved;
    int Logged;  // summary text id, 0: none
};

const char* const kWebAddress = "127.0.0.1";  // what the stand-in's check page reports

const PassCase kCases[] = {
    {"WebBasedNothingDue",
     [](PassEnvironment& e) {
         SetConnection(2, 300000);
         MarkRegistered(e.Add(0, "u0"), kWebAddress);
         MarkRegistered(e.Add(1, "u1"), kWebAddress);
     },
     {300000}, TrayDefault, IDS_PASS_OK_TIP, 0, 0, {0, 0}, 0, true, IDS_PASS_OK},
    {"WebBasedBothUpdated",
     [](PassEnvironment& e) {
         SetConnection(2, 300000);
         e.Add(0, "u0");
         e.Add(1, "u1");
     },
     {300000}, TrayDefault, IDS_PASS_OK_TIP, 0, 0, {0, 0}, 2, true, IDS_PASS_OK},
    // A hand-edited SleepTime of 1 ms still gives at most one pass a minute.
    {"HandEditedSleepTimeWaitsAtLeastAMinute",
     [](PassEnvironment& e) {
         SetConnection(2, 1);
         e.Add(0, "u0");
     },
     {60000}, TrayDefault, IDS_PASS_OK_TIP, 0, 0, {0}, 1, true, IDS_PASS_OK},
    {"CommunicationFailureWaitsWhileTheOtherKeepsItsRhythm",
     [](PassEnvironment& e) {
         SetConnection(1);
         e.Add(0, "u0");
         e.Add(1, "u1");
         e.server.Queue(standin::HttpReply(500, "Internal Server Error", "oops\r\n"));
     },
     {30000}, TrayFailed, IDS_PASS_FAILED_TIP, 1, 1, {870000, 0}, 2, true, IDS_PASS_FAILED},
    {"ZeroAccountsSucceedWithoutTimer", [](PassEnvironment&) { SetConnection(1); },
     {}, TrayDefault, IDS_PASS_OK_TIP, 0, 0, {}, 0, true, IDS_PASS_OK},
    {"OnlyAccountRejectedStopsTheTimer",
     [](PassEnvironment& e) {
         SetConnection(1);
         e.Add(0, "u0");
         e.services.SetAnswer(FullHost("u0"), "badauth");
     },
     {}, TrayFailed, IDS_PASS_FAILED_TIP, 1, 1, {0}, 1, true, IDS_PASS_FAILED},
    {"LongWaitOfTheOnlyAccountGrowsTheInterval",
     [](PassEnvironment& e) {
         SetConnection(1);
         e.Add(0, "u0");
         e.services.SetAnswer(FullHost("u0"), "w5m");
     },
     {300000}, TrayFailed, IDS_PASS_FAILED_TIP, 1, 1, {0}, 1, true, IDS_PASS_FAILED},
    {"LongWaitBesideAShortOneKeepsTheInterval",
     [](PassEnvironment& e) {
         SetConnection(1);
         e.Add(0, "u0");
         e.Add(1, "u1");
         e.services.SetAnswer(FullHost("u0"), "w5m");
     },
     {30000}, TrayFailed, IDS_PASS_FAILED_TIP, 1, 1, {270000, 0}, 2, true, IDS_PASS_FAILED},
    {"DialUpWithoutConnectionTouchesNothing",
     [](PassEnvironment& e) {
         SetConnection(0, 300000);
         e.Add(0, "u0");
         e.SetDialUp(0);
     },
     {30000}, TrayDisabled, IDS_PASS_NO_CONNECTION_TIP, 0, 0, {0}, 0, false, 0},
    {"DialUpWithoutConnectionKeepsTheFailedTray",
     [](PassEnvironment& e) {
         SetConnection(0);
         e.Add(0, "u0");
         e.SetDialUp(0);
         FailureShown = 1;
     },
     {30000}, -1, 0, -1, 1, {0}, 0, false, 0},
    {"DialUpWithoutLibraryGoesOnAsOnANetwork",
     [](PassEnvironment& e) {
         SetConnection(0);
         e.Add(0, "u0");
         e.SetDialUp(-1);
     },
     {30000}, TrayDefault, IDS_PASS_OK_TIP, 0, 0, {0}, 1, true, IDS_PASS_OK},
    {"DialUpConnected",
     [](PassEnvironment& e) {
         SetConnection(0);
         e.Add(0, "u0");
         e.SetDialUp(1);
     },
     {30000}, TrayDefault, IDS_PASS_OK_TIP, 0, 0, {0}, 1, true, IDS_PASS_OK},
    {"FailedStateStaysLatchedAfterASuccess",
     [](PassEnvironment& e) {
         SetConnection(1);
         e.Add(0, "u0");
         FailureShown = 1;
     },
     {30000}, TrayFailed, IDS_PASS_FAILED_TIP, 1, 1, {0}, 1, true, 0},
    {"DisabledClientArmsNothing",
     [](PassEnvironment& e) {
         SetConnection(1);
         e.Add(0, "u0");
         Disabled = 1;
     },
     {}, TrayDefault, IDS_PASS_OK_TIP, 0, 0, {0}, 1, true, IDS_PASS_OK},
};

class PassSchedule : public ::testing::TestWithParam<PassCase> {};

TEST_P(PassSchedule, EndsAsExpected) {
    const PassCase& c = GetParam();
    PassEnvironment e;
    c.Arrange(e);
    e.hooks.Clear();

    EXPECT_EQ(RunUpdatePass(Automatic), 0);

    EXPECT_EQ(e.UpdateTimerArms(), c.TimerArms);
    EXPECT_EQ(e.hooks.LastTrayState(), c.Tray);
    if (c.Tooltip) {
        EXPECT_EQ(e.hooks.LastTooltip(), LoadText(c.Tooltip));
    }
    EXPECT_EQ(e.LastFlashing(), c.Flashing);
    EXPECT_EQ(FailureShown.load(), c.FailureShownAfter);
    for (size_t i = 0; i < c.Delays.size(); ++i) EXPECT_EQ(Delay(static_cast<int>(i)), c.Delays[i]) << "account " << i;
    EXPECT_EQ(e.UpdateRequests().size(), c.Requests);
    EXPECT_EQ(e.Saved(), c.Saved);
    for (int id : {IDS_PASS_OK, IDS_PASS_FAILED})
        EXPECT_EQ(e.env.LogHas(LoadText(id)), id == c.Logged) << "text " << id;
    EXPECT_EQ(PassIdle.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, PassSchedule, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PassCase>& info) { return std::string(info.param.Name); });

// An account still waiting counts against the pass even when everything
// attempted succeeded; the delay keeps counting down pass by pass.
TEST(PassBalance, AWaitingAccountMakesTheNextPassFail) {
    PassEnvironment e;
    SetConnection(1);
    e.Add(0, "u0");
    e.Add(1, "u1");
    e.server.Queue(standin::HttpReply(500, "Internal Server Error", "oops\r\n"));
    RunUpdatePass(Automatic);
    ASSERT_EQ(Delay(0), 870000u);

    FailureShown = 0;  // acknowledged in the tray
    e.hooks.Clear();
    e.server.ClearRequests();
    RunUpdatePass(Automatic);

    EXPECT_TRUE(e.UpdateRequests().empty());  // u0 waits, u1 is not due
    EXPECT_EQ(Delay(0), 840000u);
    EXPECT_EQ(Delay(1), 0u);
    EXPECT_EQ(e.hooks.LastTrayState(), TrayFailed);
    EXPECT_EQ(e.LastFlashing(), 0);  // no attempted account failed
    EXPECT_EQ(FailureShown.load(), 1);
    EXPECT_EQ(e.UpdateTimerArms(), std::vector<uint32_t>{30000});
}

int NoInterfaces(unsigned char*, int) { return 0; }
int PublicInterface(unsigned char* area, int size) {
    if (size < InterfaceEntrySize) return 0;
    MakeInterfaceEntry(area, 1, Address(InterfaceAddressText));
    return InterfaceEntrySize;
}

size_t LinesWith(const PassEnvironment& e, const std::string& text) {
    size_t n = 0;
    for (const std::string& line : e.env.LogLines())
        if (line.find(text) != std::string::npos) ++n;
    return n;
}

// A pass that finds no address has updated nothing: it fails, and the log
// window says why even without verbose logging, once per outage.
TEST(PassNoAddress, CountsAsAFailureAndIsReportedOncePerOutage) {
    PassEnvironment e;
    SetConnection(1);
    e.Add(0, "u0");
    e.Add(1, "u1");
    VerboseLogging = false;
    OsSetInterfaceSourceForTests(NoInterfaces);
    const std::string reason = "*** " + LoadText(IDS_NO_INTERFACE_LOG);

    RunUpdatePass(Automatic);
    EXPECT_EQ(e.hooks.LastTrayState(), TrayFailed);
    EXPECT_EQ(e.hooks.LastTooltip(), LoadText(IDS_PASS_FAILED_TIP));
    EXPECT_EQ(e.LastFlashing(), 1);
    EXPECT_EQ(FailureShown.load(), 1);
    EXPECT_EQ(LinesWith(e, reason), 1u);
    EXPECT_EQ(MarkedLogLines().size(), 1u);
    EXPECT_STREQ(AccountTable[1].StatusText, LoadText(IDS_NO_INTERFACE).c_str());
    EXPECT_TRUE(e.UpdateRequests().empty());

    RunUpdatePass(Automatic);  // still no address: nothing new in the window
    EXPECT_EQ(LinesWith(e, reason), 1u);

    OsSetInterfaceSourceForTests(PublicInterface);
    RunUpdatePass(Automatic);
    EXPECT_EQ(e.UpdateRequests().size(), 2u);
    EXPECT_EQ(AccountTable[0].LastResult, 0);
    OsSetInterfaceSourceForTests(NoInterfaces);
    RunUpdatePass(Automatic);  // a new outage is reported again
    EXPECT_EQ(LinesWith(e, reason), 2u);
    VerboseLogging = true;
}

bool NoSuchHost(const char*, uint32_t&, int& error) {
    error = 11001;  // the resolver's "host not found", whatever the system numbers it
    return false;
}

std::string Port(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

struct FailureCase {
    const char* Name;
    // Sets the failure up; returns the text that names the server and the cause.
    std::function<std::string(PassEnvironment&)> Arrange;
    int StatusId;  // 0: the status is the log line's text
};

// A failed exchange leaves one red line at the normal level that names the
// server as configured and what failed; the status says it failed, the tray
// shows it, and the next pass with the same failure adds no line.
TEST(PassFailures, NameTheServerAndTheCauseOncePerOutage) {
    standin::Reply hung;
    hung.End = standin::Ending::Hang;
    const FailureCase cases[] = {
        {"name not found",
         [](PassEnvironment&) {
             SetEndpoint(EndpointRole::MakerUpdate, "update.nowhere.example:8081");
             OsSetHostLookupForTests(NoSuchHost);
             return std::string("update.nowhere.example:8081 找不到该主机名");
         },
         0},
        {"connection refused",
         [](PassEnvironment& e) {
             standin::ScriptedServer gone;
             gone.Start();
             uint16_t port = gone.Port();
             gone.Stop();
             SetEndpoint(EndpointRole::MakerUpdate, Port(port).c_str());
             (void)e;
             return Port(port) + " 连接被拒绝";
         },
         0},
        {"server down: closes without an answer",
         [](PassEnvironment& e) {
             e.server.SetResponder(nullptr);
             return Port(e.server.Port()) + " 没有回答就关闭了连接";
         },
         IDS_COMMUNICATION_FAILED},
        {"server hung",
         [&](PassEnvironment& e) {
             e.server.SetResponder([&](const std::string&) { return hung; });
             return Port(e.server.Port()) + " 回答超时";
         },
         IDS_TRY_WEB_BASED},
        {"HTTP 500",
         [](PassEnvironment& e) {
             e.server.SetResponder(
                 [](const std::string&) { return standin::HttpReply(500, "Internal Server Error", ""); });
             return Port(e.server.Port()) + " 回答 HTTP 500";
         },
         IDS_COMMUNICATION_FAILED},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        PassEnvironment e;
        SetConnection(1);
        e.Add(0, "u0");
        e.Add(1, "u1");  // same server: still one line
        VerboseLogging = false;
        const std::string line = "*** 更新失败：" + c.Arrange(e);

        RunUpdatePass(Automatic);
        EXPECT_EQ(LinesWith(e, line), 1u);
        ASSERT_EQ(MarkedLogLines().size(), 1u);
        EXPECT_NE(LogLine(MarkedLogLines()[0]).find(line), std::string::npos);
        // Whole within the 69 bytes of a log window row (with a table host).
        if (std::string(c.Name) != "name not found") {
            EXPECT_LE(LogLine(MarkedLogLines()[0]).size(), 69u);
        }
        std::string status = c.StatusId ? LoadText(c.StatusId) : line.substr(4);
        EXPECT_STREQ(AccountTable[0].StatusText, status.c_str());
        EXPECT_NE(AccountTable[0].LastResult, 0);
        EXPECT_EQ(e.hooks.LastTrayState(), TrayFailed);

        {
            std::lock_guard<std::recursive_mutex> lock(RecordsLock());
            for (int i = 0; i < 2; ++i) AccountTable[i].RetryDelay = 0;
        }
        RunUpdatePass(Automatic);  // the same outage
        EXPECT_EQ(LinesWith(e, line), 1u);
        EXPECT_EQ(MarkedLogLines().size(), 1u);
        EXPECT_EQ(e.hooks.LastTrayState(), TrayFailed);
        OsSetHostLookupForTests(nullptr);
        VerboseLogging = true;
    }
}

// After the server answers again, its next failure is a new outage.
TEST(PassFailures, AnAnswerEndsTheOutage) {
    PassEnvironment e;
    SetConnection(1);
    e.Add(0, "u0");
    VerboseLogging = false;
    auto fail = [&] {
        e.server.SetResponder([](const std::string&) { return standin::HttpReply(500, "Internal Server Error", ""); });
    };
    const std::string line = "更新失败：" + Port(e.server.Port()) + " 回答 HTTP 500";
    auto again = [] {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        AccountTable[0].RetryDelay = 0;
        AccountTable[0].LastIP = 0;
    };
    fail();
    RunUpdatePass(Automatic);
    again();
    e.server.SetResponder(e.services.Responder());
    RunUpdatePass(Automatic);
    EXPECT_EQ(AccountTable[0].LastResult, 0);
    again();
    fail();
    RunUpdatePass(Automatic);
    EXPECT_EQ(LinesWith(e, line), 2u);
    VerboseLogging = true;
}

// With web detection a failed check names the check server, not the
// interfaces; the interface method keeps its own text (PassNoAddress).
TEST(PassFailures, FailedAddressCheckNamesTheCheckServer) {
    const FailureCase cases[] = {
        {"check server refuses",
         [](PassEnvironment&) {
             standin::ScriptedServer gone;
             gone.Start();
             uint16_t port = gone.Port();
             gone.Stop();
             SetEndpoint(EndpointRole::MakerUpdate, Port(port).c_str());  // check server 0 is on it
             return "IP 检测失败：" + Port(port) + " 连接被拒绝";
         },
         0},
        {"no address in the page",
         [](PassEnvironment& e) {
             e.server.SetResponder([](const std::string&) {
                 return standin::HttpReply(200, "OK", "<html><body>Current IP Address: unknown</body></html>");
             });
             return "IP 检测失败：" + Port(e.server.Port()) + " 没有给出 IP 地址";
         },
         0},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        PassEnvironment e;
        SetConnection(2);
        e.Add(0, "u0");
        e.Add(1, "u1");
        VerboseLogging = false;
        const std::string line = "*** " + c.Arrange(e);
        RunUpdatePass(Automatic);
        RunUpdatePass(Automatic);
        EXPECT_EQ(LinesWith(e, line), 1u);
        EXPECT_EQ(LinesWith(e, LoadText(IDS_NO_INTERFACE_LOG)), 0u);
        ASSERT_EQ(MarkedLogLines().size(), 1u);
        EXPECT_STREQ(AccountTable[1].StatusText, line.substr(4).c_str());
        EXPECT_EQ(e.hooks.LastTrayState(), TrayFailed);
        EXPECT_TRUE(e.UpdateRequests().empty());
        VerboseLogging = true;
    }
}

size_t AddressChecks(const PassEnvironment& e) {
    size_t n = 0;
    for (const std::string& r : e.server.Requests())
        if (r.find("/nic/") == std::string::npos) ++n;
    return n;
}

// Lines of the log file with the text, in the file's encoding (GBK or UTF-8).
size_t FileLinesWith(const PassEnvironment& e, const std::string& gbk) {
    std::string file = e.env.LogFileText();
    size_t most = 0;
    for (const std::string& text : {gbk, OsGbkToUtf8(gbk)}) {
        size_t n = 0;
        for (size_t at = file.find(text); at != std::string::npos; at = file.find(text, at + 1)) ++n;
        most = n > most ? n : most;
    }
    return most;
}

std::atomic<int> g_interfaceReads{0};
int CountedPublicInterface(unsigned char* area, int size) {
    ++g_interfaceReads;
    return PublicInterface(area, size);
}

// A pass finds the address once for all its accounts; each account still
// logs and shows what it did. The next pass looks again.
TEST(PassAddress, OneCheckPerPassWithEveryAccountsLinesAndStatus) {
    for (int32_t connection : {2, 1}) {
        SCOPED_TRACE(connection);
        PassEnvironment e;
        SetConnection(connection);
        VerboseLogging = true;
        g_interfaceReads = 0;
        OsSetInterfaceSourceForTests(CountedPublicInterface);
        const char* const users[] = {"u0", "u1", "u2", "u3"};
        for (int i = 0; i < 4; ++i) e.Add(i, users[i]);
        MarkRegistered(AccountTable[3], connection == 2 ? kWebAddress : InterfaceAddressText);
        const std::string address = connection == 2 ? kWebAddress : InterfaceAddressText;

        RunUpdatePass(Automatic);
        EXPECT_EQ(connection == 2 ? AddressChecks(e) : static_cast<size_t>(g_interfaceReads.load()), 1u);
        EXPECT_EQ(e.UpdateRequests().size(), 3u);
        EXPECT_EQ(FileLinesWith(e, FormatTextId(IDS_CURRENT_IP, address.c_str())), 4u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(LinesWith(e, FormatTextId(IDS_UPDATING_TO, users[i], address.c_str())), 1u) << users[i];
            EXPECT_STREQ(AccountTable[i].StatusText, FormatTextId(IDS_UPDATED, users[i]).c_str()) << users[i];
            EXPECT_EQ(AccountTable[i].LastIP, Address(address.c_str())) << users[i];
        }
        EXPECT_EQ(LinesWith(e, FormatTextId(IDS_NOT_CHANGED, "u3")), 1u);
        EXPECT_EQ(AccountTable[3].CurrentIP, Address(address.c_str()));

        RunUpdatePass(Forced);
        EXPECT_EQ(connection == 2 ? AddressChecks(e) : static_cast<size_t>(g_interfaceReads.load()), 2u);
        EXPECT_EQ(e.UpdateRequests().size(), 7u);
    }
}

// A check that fails is not asked again by every account of the pass; each
// still shows that it had no address.
TEST(PassAddress, FailedCheckIsNotRepeatedWithinThePass) {
    PassEnvironment e;
    SetConnection(2);
    e.Add(0, "u0");
    e.Add(1, "u1");
    e.Add(2, "u2");
    e.server.Queue(standin::HttpReply(200, "OK", "no address here\r\n"));
    RunUpdatePass(Automatic);
    EXPECT_EQ(AddressChecks(e), 1u);
    EXPECT_TRUE(e.UpdateRequests().empty());
    // Every account says why, naming the check server.
    const std::string why = "IP 检测失败：" + Port(e.server.Port()) + " 没有给出 IP 地址";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(AccountTable[i].StatusText, why) << i;
    EXPECT_EQ(LinesWith(e, why), 3u);
}

TEST(PassSave, OutcomeIsStoredAtTheEndOfThePass) {
    PassEnvironment e;
    SetConnection(1);
    e.Add(0, "u0");
    RunUpdatePass(Automatic);
    uint32_t registered = Address(InterfaceAddressText);
    ASSERT_EQ(AccountTable[0].LastIP, registered);

    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        AccountTable[0].LastIP = 0;
        AccountTable[0].LastUpdate = 0;
    }
    LoadSettings();
    EXPECT_EQ(AccountTable[0].LastIP, registered);
    EXPECT_NE(AccountTable[0].LastUpdate, 0);
}

// A pass asked for while one runs waits for it, then runs; PassIdle stays 0
// for as long as any pass is running or waiting.
TEST(PassQueue, PassesRunOneAfterAnotherInRequestOrder) {
    PassEnvironment e;
    SetConnection(1);
    e.Add(0, "u0");
    PassTurnId first = RequestPassTurn();
    PassTurnId second = RequestPassTurn();
    EXPECT_EQ(PassIdle.load(), 0);
    EXPECT_EQ(PassesQueued(), 2);

    std::atomic<bool> secondDone{false};
    std::thread waiting([&] {
        RunUpdatePassInTurn(Forced, second);
        secondDone = true;
    });
    // The second cannot start before the first has ended.
    EXPECT_FALSE(WaitForNoPass(200));
    EXPECT_FALSE(secondDone.load());
    EXPECT_TRUE(e.UpdateRequests().empty());

    RunUpdatePassInTurn(Forced, first);
    waiting.join();
    EXPECT_TRUE(secondDone.load());
    EXPECT_EQ(e.UpdateRequests().size(), 2u);
    EXPECT_EQ(PassesQueued(), 0);
    EXPECT_EQ(PassIdle.load(), 1);
}

}  // namespace

namespace {

// The outcome of a pass's copy reaches only the record that still has the
// configuration the copy was taken from.
TEST(PassOutcome, WrittenOnlyToTheSameAccount) {
    struct Case {
        const char* Name;
        void (*Change)();  // what the accounts window did meanwhile
        int Written;       // index written, -1: dropped
    };
    const Case cases[] = {
        {"untouched", [] {}, 1},
        {"moved down by a deletion",
         [] {
             AccountTable[0] = AccountTable[1];
             AccountTable[1] = AccountTable[2];
             Prefs.AccountCount = 2;
         },
         0},
        {"replaced by another account",
         [] { std::strcpy(AccountTable[1].UserName, "other"); },
         -1},
        {"password edited", [] { std::strcpy(AccountTable[1].Password, "new"); }, -1},
        {"host edited", [] { std::strcpy(AccountTable[1].HostName, "elsewhere"); }, -1},
        {"removed as the last one", [] { Prefs.AccountCount = 1; }, -1},
        {"status changed by the window", [] { std::strcpy(AccountTable[1].StatusText, "edited"); }, 1},
    };
    for (const Case& c : cases) {
        PassEnvironment e;
        e.Add(0, "u0");
        e.Add(1, "u1");
        e.Add(2, "u2");
        Account before = AccountTable[1];
        Account worked = before;
        worked.LastIP = Address("198.51.100.1");
        worked.LastResult = -2;
        worked.RetryDelay = 900000;
        std::strcpy(worked.StatusText, "outcome");
        {
            std::lock_guard<std::recursive_mutex> lock(RecordsLock());
            c.Change();
        }
        Account snapshot[MaxAccounts];
        std::memcpy(snapshot, AccountTable, sizeof snapshot);

        EXPECT_EQ(WritePassOutcome(1, before, worked), c.Written) << c.Name;
        for (int i = 0; i < 3; ++i) {
            const Account& a = AccountTable[i];
            if (i == c.Written) {
                EXPECT_STREQ(a.UserName, "u1") << c.Name;
                EXPECT_EQ(a.LastIP, worked.LastIP) << c.Name;
                EXPECT_EQ(a.LastResult, -2) << c.Name;
                EXPECT_EQ(a.RetryDelay, 900000u) << c.Name;
                EXPECT_STREQ(a.StatusText, "outcome") << c.Name;
            } else {
                EXPECT_EQ(std::memcmp(&a, &snapshot[i], sizeof a), 0) << c.Name << ": record " << i;
            }
        }
    }
}

// Only what the pass changed is written: a field it left alone keeps what
// was written there meanwhile.
TEST(PassOutcome, FieldsThePassLeftAloneAreKept) {
    PassEnvironment e;
    e.Add(0, "u0");
    Account before = AccountTable[0];
    Account worked = before;
    worked.LastResult = -1;
    worked.Update = 0;
    AccountTable[0].RetryDelay = 5000;
    ASSERT_EQ(WritePassOutcome(0, before, worked), 0);
    EXPECT_EQ(AccountTable[0].RetryDelay, 5000u);
    EXPECT_EQ(AccountTable[0].Update, 0);
    EXPECT_EQ(AccountTable[0].LastResult, -1);
}


// What the window hears while the pass works on its copies: the position of
// the record each copy stands for at that moment, even after the window moved
// it; nothing for a record it replaced.
struct Heard {
    int Index;
    std::string Text;
    std::string Owner;  // user name of the record at Index when heard
    int32_t OwnerUpdate;
};
std::vector<Heard> g_heard;
bool g_deleted = false;
bool g_replaced = false;

void Hear(int index, const char* text) {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    Heard h{index, text ? text : "", "", -1};
    if (index >= 0) {
        h.Owner = AccountTable[index].UserName;
        h.OwnerUpdate = AccountTable[index].Update;
    }
    g_heard.push_back(h);
    // The window deletes the first account while u1 is being updated (the
    // pass goes on with u3, now at position 2), then replaces u3 while its
    // request is out.
    if (!g_deleted && h.Owner == "u1" && h.Text == LoadText(IDS_UPDATING)) {
        for (int i = 0; i < 3; ++i) AccountTable[i] = AccountTable[i + 1];
        Prefs.AccountCount = 3;
        g_deleted = true;
    } else if (!g_replaced && h.Owner == "u3" && h.Text == LoadText(IDS_UPDATING)) {
        std::strcpy(AccountTable[2].Password, "changed");
        g_replaced = true;
    }
}
void HearCleared(int index) { Hear(index, "(cleared)"); }

TEST(PassOutcome, TheWindowHearsTheRecordEachCopyStandsFor) {
    PassEnvironment e;
    SetConnection(1);
    e.Add(0, "u0");
    e.Add(1, "u1");
    e.Add(2, "u2");
    e.Add(3, "u3");
    e.services.SetAnswer(FullHost("u1"), "nohost");
    g_heard.clear();
    g_deleted = g_replaced = false;
    e.hooks.OnStatusChanged = Hear;
    e.hooks.OnUpdateCleared = HearCleared;
    RunUpdatePass(Automatic);
    e.hooks.OnStatusChanged = nullptr;
    e.hooks.OnUpdateCleared = nullptr;

    const std::string updating = LoadText(IDS_UPDATING);
    const std::vector<std::pair<int, std::string>> expected = {
        {0, updating}, {0, FormatTextId(IDS_UPDATED, "u0")},
        {1, updating},                      // u1 still at 1: the window deletes u0 now
        {0, LoadText(IDS_NOHOST)}, {0, "(cleared)"},  // found where it moved
        {2, updating},                      // u3, now at 2: the window replaces it
        {-1, FormatTextId(IDS_UPDATED, "u3")},
    };
    ASSERT_EQ(g_heard.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(g_heard[k].Index, expected[k].first) << k;
        EXPECT_EQ(g_heard[k].Text, expected[k].second) << k;
    }
    // The record held the change when the window heard of it.
    EXPECT_EQ(g_heard[3].Owner, "u1");
    EXPECT_EQ(g_heard[4].OwnerUpdate, 0);

    EXPECT_STREQ(AccountTable[0].UserName, "u1");
    EXPECT_EQ(AccountTable[0].LastResult, -1);
    EXPECT_STREQ(AccountTable[0].StatusText, LoadText(IDS_NOHOST).c_str());
    EXPECT_STREQ(AccountTable[1].UserName, "u2");  // skipped: its turn comes next pass
    EXPECT_STREQ(AccountTable[1].StatusText, "");
    // The replaced record keeps what was true of it before; the outcome of
    // the old configuration is not its own.
    EXPECT_STREQ(AccountTable[2].UserName, "u3");
    EXPECT_EQ(AccountTable[2].LastIP, 0u);
    EXPECT_EQ(AccountTable[2].LastResult, 0);
    EXPECT_STREQ(AccountTable[2].StatusText, updating.c_str());
}

}  // namespace
