// UpdateAccount against the stand-in update server on 127.0.0.1, with a fake
// clock and a fake interface list: every outcome and notice.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "engine/account_update.h"
#include "engine/reply_interpreter.h"
#include "core/text_format.h"
#include "core/update_tables.h"
#include "core/event_log.h"
#include "os/net.h"
#include "engine/interface_detection.h"
#include "core/notice_box.h"
#include "core/load_text.h"
#include "resources/resource.h"
#include "os_fake/notice_box_fake.h"
#include "support/exchange_support.h"
#include "support/recording_hooks.h"

using standin::Ending;
using standin::Reply;

namespace {
// The fake clock stands at this second, and account times are given relative to it.
constexpr int32_t kNow = 1100000000;
// The address of the third fake interface; 0 leaves that interface out.
uint32_t g_interfaceAddress = 0;

// Fills the area with up to three entries and returns the number of bytes used. An area too small
// for three gives 0, as if there were no interfaces.
int FakeInterfaces(unsigned char* area, int size) {
    if (size < 3 * InterfaceEntrySize) return 0;
    MakeInterfaceEntry(area, 1 | 4, Address("127.0.0.1"));
    MakeInterfaceEntry(area + InterfaceEntrySize, 1, Address("192.168.1.5"));
    if (g_interfaceAddress == 0) return 2 * InterfaceEntrySize;
    MakeInterfaceEntry(area + 2 * InterfaceEntrySize, 1, g_interfaceAddress);
    return 3 * InterfaceEntrySize;
}

// Each test gets a running server that knows alice's account, a fixed clock and one public
// interface address. The account starts out due, because its last registered address differs from
// the current one.
class AccountUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakeNoticeBoxes();
        // The server must be running before its port is handed to the endpoints.
        ASSERT_TRUE(server.Start());
        env.PointEndpointsAt(server.Port());
        services.AddAccount({"alice", "secret", FullHost("home"), false});
        server.SetResponder(services.Responder());
        g_interfaceAddress = Address("203.0.113.7");
        OsSetInterfaceSourceForTests(FakeInterfaces);
        SetFakeNow(kNow);
        // With this flag set, an account that is not due would be sent anyway, which would upset
        // the tests that expect no request.
        ForceNextUpdate = 0;
        account = &MakeAccount(0, "alice", "secret", "home");
        account->LastIP = Address("198.51.100.1");
        account->LastUpdate = kNow - 3600;
        // 77 is a value that none of the outcomes here produces. Finding it afterwards shows that
        // the account's result was not written.
        account->LastResult = 77;
    }
    // The interface source is global, so the fake is taken out again after each test.
    void TearDown() override { OsSetInterfaceSourceForTests(nullptr); }

    std::vector<std::string> Requests() const { return server.Requests(); }

    ExchangeEnvironment env;
    RecordingHooks hooks;
    standin::UpdateServices services;  // outlives the server that calls it
    standin::ScriptedServer server;
    Account* account = nullptr;
};

// One row of the outcome table: a script that prepares the server, then the state expected after a
// single automatic pass.
struct Outcome {
    const char* name;
    // Runs just before UpdateAccount. A null script leaves the services to give their normal
    // answer.
    std::function<void(standin::ScriptedServer&, standin::UpdateServices&)> script;
    int32_t lastResult;
    uint32_t retryDelay;
    int32_t update;
    // Whether LastIP and LastUpdate move to the new address and time.
    bool recorded;
    int statusId;  // 0: the success text of the account
    const char* notice;  // nullptr: none; "" the status text
};

TEST_F(AccountUpdateTest, EveryOutcomeOfARequest) {
    const std::string host = FullHost("home");
    Reply hung;
    hung.End = Ending::Hang;
    // Update 0 in a row means the account leaves the run, which happens for rejected credentials
    // and status 401. Redundant counts as success. A wait answer sets its own delay: "w30m" gives
    // 30 * 60 * 1000 = 1800000 ms.
    const Outcome rows[] = {
        {"success", nullptr, 0, 30000, 1, true, 0, nullptr},
        {"redundant", [&](auto&, auto& s) { s.SetAnswer(host, "nochg 203.0.113.7"); }, 0, 30000, 1, true, IDS_NOCHG,
         nullptr},
        {"rejected", [&](auto&, auto& s) { s.SetAnswer(host, "badauth"); }, -1, 0, 0, false, IDS_BADAUTH, nullptr},
        {"status 401", [](auto& v, auto&) { v.Queue(standin::HttpReply(401, "Unauthorized", "")); }, -1, 0, 0, false,
         IDS_BAD_CREDENTIALS, nullptr},
        {"wait", [&](auto&, auto& s) { s.SetAnswer(host, "w30m"); }, -3, 1800000, 1, false, IDS_UPDATING, nullptr},
        {"donator", [&](auto&, auto& s) { s.SetAnswer(host, "!donator"); }, DonatorResult, 0, 1, false, IDS_DONATOR,
         nullptr},
        {"no header end",
         [](auto& v, auto&) {
             // The reply has a status line and header lines but no empty line to end the header,
             // so its "good" must not count as success.
             Reply r;
             r.Pieces = {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\ngood 1.2.3.4\r\n"};
             v.Queue(r);
         },
         -2, 0, 1, false, IDS_NO_HEADER_END, nullptr},
        {"connect failed", [](auto& v, auto&) { v.Stop(); }, -1, 0, 1, false, IDS_UPDATE_FAILED_BECAUSE, nullptr},
        {"receive failed", [&](auto& v, auto&) { v.Queue(hung); }, -1, 60000, 1, false, IDS_TRY_WEB_BASED, "195"},
        {"status 500", [](auto& v, auto&) { v.Queue(standin::HttpReply(500, "Internal Server Error", "")); }, -2,
         900000, 1, false, IDS_COMMUNICATION_FAILED, ""},
        {"no status line", [](auto& v, auto&) { v.Queue(Reply{}); }, -2, 900000, 1, false, IDS_COMMUNICATION_FAILED,
         ""},
        {"chunked success", [](auto&, auto& s) { s.SetChunked(true); }, 0, 30000, 1, true, 0, nullptr},
        {"keep-alive success", [](auto&, auto& s) { s.SetKeepAlive(true); }, 0, 30000, 1, true, 0, nullptr},
    };
    for (const Outcome& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has its own server and services, so a queued reply, a stopped server or a
        // changed answer can't reach the next row.
        ExchangeEnvironment rowEnv;
        ResetFakeNoticeBoxes();
        env.PointEndpointsAt(server.Port());
        ForceNextUpdate = 0;
        SetFakeNow(kNow);
        // Declared before the server that calls it, so it is destroyed after it.
        standin::UpdateServices rowServices;
        standin::ScriptedServer rowServer;
        rowServices.AddAccount({"alice", "secret", host, false});
        ASSERT_TRUE(rowServer.Start());
        rowServer.SetResponder(rowServices.Responder());
        // The last call decides where requests go, so this one has to follow the call for the
        // fixture's server.
        rowEnv.PointEndpointsAt(rowServer.Port());
        Account& a = MakeAccount(0, "alice", "secret", "home");
        a.LastIP = Address("198.51.100.1");
        a.LastUpdate = kNow - 3600;
        // The script comes after the endpoints are set. For "connect failed" it stops the server,
        // so the request goes to a port where nobody listens any more.
        if (row.script) row.script(rowServer, rowServices);

        UpdateAccount(a, Automatic);

        // The current address is stored whatever becomes of the request.
        EXPECT_EQ(a.CurrentIP, Address("203.0.113.7"));
        EXPECT_EQ(a.LastResult, row.lastResult);
        EXPECT_EQ(a.RetryDelay, row.retryDelay);
        EXPECT_EQ(a.Update, row.update);
        if (row.recorded) {
            EXPECT_EQ(a.LastIP, Address("203.0.113.7"));
            EXPECT_EQ(a.LastUpdate, kNow);
        } else {
            // After a failure the old address and time stay, so the account still counts as due.
            EXPECT_EQ(a.LastIP, Address("198.51.100.1"));
            EXPECT_EQ(a.LastUpdate, kNow - 3600);
        }
        std::string status = row.statusId ? LoadText(row.statusId) : FormatTextId(IDS_UPDATED, "alice");
        // This text contains the server's port, which differs from run to run, so it is put
        // together here.
        if (row.statusId == IDS_UPDATE_FAILED_BECAUSE) {
            std::string peer = "127.0.0.1:" + std::to_string(rowServer.Port());
            status = "更新失败：" + peer + " 连接被拒绝";
        }
        EXPECT_STREQ(a.StatusText, status.c_str());
        std::vector<std::string> notices = FakeNoticesShown();
        if (!row.notice) {
            EXPECT_TRUE(notices.empty());
        } else {
            ASSERT_EQ(notices.size(), 1u);
            // Just whether the row's notice is empty matters: empty means the box repeats the
            // status text, anything else means the receive error with the system's timeout code.
            // The text in the row itself is not compared.
            std::string expected = *row.notice ? FormatTextId(IDS_RECEIVE_FAILED, DecimalText(OsTimedOutError()).c_str())
                                               : status;
            EXPECT_EQ(notices[0], expected);
        }
        // UpdateAccount leaves the tray in the connecting state after success and failure alike.
        EXPECT_EQ(hooks.LastTrayState(), TrayConnecting);
        rowServer.Stop();
    }
}

TEST_F(AccountUpdateTest, RequestCarriesTheAccountAndTheAnnouncementIsLogged) {
    UpdateAccount(*account, Manual);
    ASSERT_EQ(Requests().size(), 1u);
    const std::string r = Requests()[0];
    // rfind with position 0 tests for a prefix, so the order of the parameters is checked too.
    EXPECT_EQ(r.rfind("GET /nic/update.net?system=dyndns&hostname=" + FullHost("home") + "&myip=203.0.113.7&", 0), 0u);
    EXPECT_NE(r.find("Authorization: Basic " + std::string("YWxpY2U6c2VjcmV0") + "\r\n"), std::string::npos);
    EXPECT_TRUE(env.LogHas("正在更新 alice 的 IP 到 203.0.113.7"));
    EXPECT_TRUE(env.LogFileHas(FormatTextId(IDS_CURRENT_IP, "203.0.113.7")));
    // Asks the services what they stored, which shows that the request was understood and not just
    // sent.
    EXPECT_EQ(services.RegisteredAddress(FullHost("home")), "203.0.113.7");
}

// A control character in a value the request carries: nothing is sent, the
// status says why and the log says it once, not at every pass.
TEST_F(AccountUpdateTest, AValueWithAControlCharacterIsNotSent) {
    struct Case {
        const char* what;
        std::function<void(Account&)> spoil;
        PassKind kind;
    } cases[] = {
        {"host name", [](Account& a) { std::strcpy(a.HostName, "home\r\nX-Injected: 1"); }, Forced},
        {"user name", [](Account& a) { std::strcpy(a.UserName, "alice\n"); }, Forced},
        {"mail exchanger", [](Account& a) { std::strcpy(a.MailExtender, "mx\x7f"); }, Forced},
        {"offline address", [](Account&) { std::strcpy(Prefs.OfflineIP, "1.2.3.4\r"); }, Offline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The account and the offline address are renewed for each case, so that just one value is
        // spoiled at a time.
        account = &MakeAccount(0, "alice", "secret", "home");
        std::strcpy(Prefs.OfflineIP, "192.168.0.1");
        c.spoil(*account);
        ResetEventLogForTests();
        // Two passes with the same bad value: the status must still explain it after the second,
        // while the log has a single line about it.
        for (int pass = 0; pass < 2; ++pass) UpdateAccount(*account, c.kind);
        EXPECT_EQ(server.ConnectionCount(), 0u);
        EXPECT_EQ(account->LastResult, -1);
        EXPECT_NE(std::string(account->StatusText).find("控制字符"), std::string::npos) << account->StatusText;
        int told = 0;
        // The comparison adds 1 for each line that mentions the character.
        for (const std::string& line : LogLines()) told += line.find("control character") != std::string::npos;
        EXPECT_EQ(told, 1);
    }
    // Prefs is global and the last case leaves a bad address in it.
    std::strcpy(Prefs.OfflineIP, "192.168.0.1");
}

TEST_F(AccountUpdateTest, AccountsOutOfTheRunAreNotTouched) {
    // Uses a Forced pass, which sends even when nothing changed, so nothing but the reason under
    // test can hold the account back. Result, status, log and current address must all stay as
    // they were.
    auto untouched = [&](const char* name) {
        SCOPED_TRACE(name);
        ResetEventLogForTests();
        std::strcpy(account->StatusText, "as it was");
        UpdateAccount(*account, Forced);
        EXPECT_EQ(account->LastResult, 77);
        EXPECT_STREQ(account->StatusText, "as it was");
        EXPECT_TRUE(LogLines().empty());
        EXPECT_EQ(account->CurrentIP, 0u);
    };
    account->Update = 0;
    untouched("update 0");
    // The account is put back in the run so that the retry delay is the sole obstacle. Even 1 ms
    // is enough to skip it.
    account->Update = 1;
    account->RetryDelay = 1;
    untouched("retry delay 1 ms");
    account->RetryDelay = 0;
    account->Domain = nullptr;
    untouched("no domain");
    EXPECT_EQ(server.ConnectionCount(), 0u);
}

TEST_F(AccountUpdateTest, DueOnlyWhenTheForcedIntervalRanOut) {
    // The address is unchanged, which leaves the forced interval as the one thing that can make
    // the account due.
    account->LastIP = Address("203.0.113.7");
    // The value is counted in minutes here: 29 minutes 59 seconds ago is not yet due, 30 * 60
    // seconds ago is.
    Prefs.DaysToForcedUpdate = 30;
    account->LastUpdate = kNow - 29 * 60 - 59;
    UpdateAccount(*account, Automatic);
    EXPECT_EQ(server.ConnectionCount(), 0u);
    EXPECT_EQ(account->LastResult, 77);
    // An account that is not due still gets its current address, its status text and the tray's
    // normal state.
    EXPECT_EQ(account->CurrentIP, Address("203.0.113.7"));
    EXPECT_EQ(std::string(account->StatusText).find("该帐号无须更新 ( 上次更新的时间是 "), 0u);
    EXPECT_EQ(hooks.LastTrayState(), TrayDefault);
    EXPECT_EQ(hooks.LastTooltip(), LoadText(IDS_UPDATE_OK_TIP));
    EXPECT_TRUE(env.LogHas("    " + FormatTextId(IDS_NOT_CHANGED, "alice")));

    // Exactly at the limit the account is due.
    account->LastUpdate = kNow - 30 * 60;
    UpdateAccount(*account, Automatic);
    EXPECT_EQ(server.ConnectionCount(), 1u);
    EXPECT_EQ(account->LastResult, 0);
}

TEST_F(AccountUpdateTest, NotDueTextShowsWithoutVerboseLoggingOnlyForManualPasses) {
    account->LastIP = Address("203.0.113.7");
    account->LastUpdate = kNow;
    VerboseLogging = false;
    UpdateAccount(*account, Automatic);
    // An automatic pass writes this text as a verbose line, so nothing is listed. A manual pass
    // writes it as a normal line, without the indent.
    EXPECT_TRUE(LogLines().empty());
    UpdateAccount(*account, Manual);
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_NE(LogLines()[0].find(": " + FormatTextId(IDS_NOT_CHANGED, "alice")), std::string::npos);
}

TEST_F(AccountUpdateTest, ClockSetBackKeepsTheAccountNotDue) {
    account->LastIP = Address("203.0.113.7");
    account->LastUpdate = kNow + 3600;  // the clock went back an hour
    UpdateAccount(*account, Automatic);
    EXPECT_EQ(server.ConnectionCount(), 0u);
    // The negative age is below any interval, so no request is sent until the clock has caught up.
    EXPECT_EQ(MinutesSince(kNow + 3600), -60);
    // Division cuts towards zero: 119 / 60 gives 1, and 119 seconds in the future gives -1, not
    // -2.
    EXPECT_EQ(MinutesSince(kNow - 119), 1);
    EXPECT_EQ(MinutesSince(kNow + 119), -1);
    // The difference is 3247483648 seconds, too large for 32 bits. It has to be taken in 64 bits
    // before the division brings it down to 54124727.
    EXPECT_EQ(MinutesSince(INT32_MIN), static_cast<int32_t>((static_cast<int64_t>(kNow) - INT32_MIN) / 60));
}

TEST_F(AccountUpdateTest, ForcedIntervalIsAtLeastTwentyMinutes) {
    // 15 minutes would be enough for an interval of 10 but not for 20, so the missing request
    // shows that the raised value was used. The new value is also written back to Prefs.
    Prefs.DaysToForcedUpdate = 10;
    account->LastIP = Address("203.0.113.7");
    account->LastUpdate = kNow - 15 * 60;
    UpdateAccount(*account, Automatic);
    EXPECT_EQ(Prefs.DaysToForcedUpdate, 20);
    EXPECT_EQ(server.ConnectionCount(), 0u);
}

TEST_F(AccountUpdateTest, FirstNotDueAccountAfterStartIsUpdatedAnyway) {
    ForceNextUpdate = 1;
    Account& second = MakeAccount(1, "alice", "secret", "home");
    // Neither account is due by address or time, so a request can come from the flag alone.
    for (Account* a : {account, &second}) {
        a->LastIP = Address("203.0.113.7");
        a->LastUpdate = kNow;
    }
    UpdateAccount(*account, Automatic);
    UpdateAccount(second, Automatic);
    // The first account uses the flag up, so the second is judged by the usual rule.
    EXPECT_EQ(ForceNextUpdate, 0);
    EXPECT_EQ(server.ConnectionCount(), 1u);
    EXPECT_EQ(account->LastResult, 0);
    EXPECT_EQ(second.LastResult, 0);  // untouched: MakeAccount's default
    // A successful request would have set 30000 here, so 0 shows that the second account was not
    // sent.
    EXPECT_EQ(second.RetryDelay, 0u);
}

TEST_F(AccountUpdateTest, ForcedPassSendsEvenWhenNothingChanged) {
    account->LastIP = Address("203.0.113.7");
    account->LastUpdate = kNow;
    UpdateAccount(*account, Forced);
    EXPECT_EQ(server.ConnectionCount(), 1u);
    EXPECT_EQ(account->LastResult, 0);
}

TEST_F(AccountUpdateTest, NoUsableInterface) {
    g_interfaceAddress = 0;  // only loopback and a private address
    UpdateAccount(*account, Automatic);
    EXPECT_STREQ(account->StatusText, LoadText(IDS_NO_INTERFACE).c_str());
    EXPECT_EQ(account->LastResult, -1);  // the pass counts it as a failure
    EXPECT_EQ(account->CurrentIP, 0u);
    EXPECT_TRUE(env.LogHas("*** " + LoadText(IDS_NO_INTERFACE_LOG)));
    EXPECT_EQ(hooks.LastTrayState(), TrayDisabled);
    EXPECT_EQ(hooks.LastTooltip(), "没有连接");

    // After Clear the last tray state reads -1, so any later call would be noticed.
    hooks.Clear();
    FailureShown = 1;  // the failed state keeps flashing
    UpdateAccount(*account, Automatic);
    EXPECT_EQ(hooks.LastTrayState(), -1);
    EXPECT_TRUE(hooks.Events().empty());
    EXPECT_EQ(server.ConnectionCount(), 0u);
}

TEST_F(AccountUpdateTest, OfflineRequests) {
    // Static because the account keeps a pointer to it after the test has ended. Its system has no
    // offline template, so the pass just sets a status text and leaves the result at 77.
    static DomainEntry zentry{"zentry.example", &UpdateSystems[2], 0};
    account->Domain = &zentry;
    UpdateAccount(*account, Offline);
    EXPECT_STREQ(account->StatusText, LoadText(IDS_NO_OFFLINE).c_str());
    EXPECT_EQ(server.ConnectionCount(), 0u);
    EXPECT_EQ(account->LastResult, 77);

    services.AddAccount({"carol", "pw", FullHost("away"), true});
    Account& carol = MakeAccount(1, "carol", "pw", "away");
    carol.LastIP = Address("203.0.113.7");
    UpdateAccount(carol, Offline);
    ASSERT_EQ(Requests().size(), 1u);
    // The prefix runs to the end of the request line, which shows that no address or other
    // parameter follows offline=YES.
    EXPECT_EQ(Requests()[0].rfind("GET /nic/offline.net?system=dyndns&hostname=" + FullHost("away") + "&offline=YES "
                                  "HTTP/1.1\r\n",
                                  0),
              0u);
    EXPECT_EQ(carol.LastResult, 0);
    EXPECT_EQ(carol.LastIP, 0u);  // the next automatic pass registers again
    EXPECT_TRUE(env.LogHas("正在更新 carol 的 IP 到 0.0.0.0"));
}

TEST_F(AccountUpdateTest, BadCredentialsNoticeOnlyAfterTheForcedCommand) {
    server.Queue(standin::HttpReply(401, "Unauthorized", ""));
    // This flag makes the difference: in the outcome table, status 401 shows no box.
    NotifyForced = 1;
    UpdateAccount(*account, Automatic);
    // The box names the account it is about by its host.
    EXPECT_EQ(FakeNoticesShown(), std::vector<std::string>{"用户名和密码错误! (" + FullHost("home") + ")"});
    EXPECT_EQ(account->Update, 0);
    // Asserted first, because back() on an empty vector is undefined. The marked line must be the
    // error itself.
    ASSERT_FALSE(MarkedLogLines().empty());
    EXPECT_NE(LogLine(MarkedLogLines().back()).find("*** " + LoadText(IDS_BAD_CREDENTIALS)), std::string::npos);
}

TEST_F(AccountUpdateTest, CommunicationNoticesWaitForTheUpgradeCommand) {
    // With this flag set, the box that status 500 otherwise shows is held back, while the result
    // is stored as usual.
    ManualCommandBusy = 1;
    server.Queue(standin::HttpReply(500, "Internal Server Error", ""));
    UpdateAccount(*account, Automatic);
    EXPECT_EQ(account->LastResult, -2);
    EXPECT_TRUE(FakeNoticesShown().empty());
    EXPECT_GE(FakeNoticeCloses(), 1);
}

TEST_F(AccountUpdateTest, ForcedCommandAnnouncesTheFirstRequestOnce) {
    NotifyForced = 1;
    NotifyOncePending = 1;
    ManualCommandBusy = 0;
    UpdateAccount(*account, Forced);
    UpdateAccount(*account, Forced);  // RetryDelay now set: untouched
    // The delay from the first success would keep the account out, so it is cleared. This third
    // call does send, and shows that the announcement isn't repeated.
    account->RetryDelay = 0;
    UpdateAccount(*account, Forced);
    EXPECT_EQ(FakeNoticesShown(), std::vector<std::string>{FormatTextId(IDS_UPDATING_TO, "alice", "203.0.113.7")});
    EXPECT_EQ(NotifyOncePending, 0);
    EXPECT_EQ(NotifyForced, 1);

    // After the offline command no announcement is shown.
    NotifyOncePending = 1;
    // The pending flag is not used up in this case: it stays 1 and the number of boxes stays at
    // one.
    NotifyOffline = 1;
    account->RetryDelay = 0;
    UpdateAccount(*account, Forced);
    EXPECT_EQ(FakeNoticesShown().size(), 1u);
    EXPECT_EQ(NotifyOncePending, 1);
}

TEST_F(AccountUpdateTest, NotDueAccountsCountDownTheForcedNotice) {
    // The count goes up per account found not due. When it reaches the number of accounts, here 2,
    // NotifyForced is cleared. Updating the same account twice serves for two accounts, since the
    // calls are counted.
    Prefs.AccountCount = 2;
    NotifyForced = 1;
    NotifyOncePending = 1;
    account->LastIP = Address("203.0.113.7");
    account->LastUpdate = kNow;
    std::string text = FormatTextId(IDS_NOT_CHANGED, "alice");
    UpdateAccount(*account, Automatic);
    EXPECT_EQ(NotDueCount, 1);
    EXPECT_EQ(NotifyForced, 1);
    UpdateAccount(*account, Automatic);
    EXPECT_EQ(NotDueCount, 2);
    EXPECT_EQ(NotifyForced, 0);
    // Nothing was sent, so the announcement of the first request is still pending.
    EXPECT_EQ(NotifyOncePending, 1);
    EXPECT_EQ(FakeNoticesShown(), std::vector<std::string>(2, text));
    // With the forced notice over, a further pass neither counts nor shows a box.
    UpdateAccount(*account, Automatic);
    EXPECT_EQ(NotDueCount, 2);
    EXPECT_EQ(FakeNoticesShown().size(), 2u);
}

TEST_F(AccountUpdateTest, ServiceModeShowsNoBoxes) {
    SetNoticeBoxesSuppressed(true);
    server.Queue(standin::HttpReply(500, "Internal Server Error", ""));
    UpdateAccount(*account, Automatic);
    EXPECT_EQ(account->LastResult, -2);
    EXPECT_TRUE(FakeNoticesShown().empty());
    // Suppression is a global setting and would otherwise carry over to later tests.
    SetNoticeBoxesSuppressed(false);
}

TEST_F(AccountUpdateTest, PageReplyServiceKeepsTheUpdatingStatusOnSuccess) {
    // FullHostName makes the account's host go out as written: the request has
    // host_id=dave.example with nothing added.
    static DomainEntry dsl{"<dsl>", &UpdateSystems[3], FullHostName};
    services.AddAccount({"dave", "pw", "dave.example", false});
    Account& d = MakeAccount(1, "dave", "pw", "dave.example");
    d.Domain = &dsl;
    UpdateAccount(d, Automatic);
    EXPECT_EQ(d.LastResult, 0);
    EXPECT_EQ(d.RetryDelay, 30000u);
    // A page reply brings no success text, so the status stays at the updating text although the
    // result is 0.
    EXPECT_STREQ(d.StatusText, LoadText(IDS_UPDATING).c_str());
    EXPECT_EQ(services.RegisteredAddress("dave.example"), "203.0.113.7");
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Requests()[0].rfind("GET /nic?action=edit&started=1&hostname=YES&host_id=dave.example&myip=203.0.113.7", 0),
              0u);

    // A page that names no known phrase leaves the account in the run.
    server.Queue(standin::HttpReply(200, "OK", "<html>maintenance</html>"));
    // The success above set 30000, and any delay left would keep the account out of the next pass.
    d.RetryDelay = 0;
    UpdateAccount(d, Forced);
    EXPECT_EQ(d.LastResult, -1);
    // Unlike rejected credentials, an unknown page counts as a failure but doesn't switch the
    // account off.
    EXPECT_EQ(d.Update, 1);
    EXPECT_STREQ(d.StatusText, LoadText(IDS_PAGE_UNKNOWN).c_str());
}

}  // namespace
