// The reply interpreter: status lines, chunk decoding, every return-code row
// and every page phrase, with their effect on the account.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/test_front_end.h"
#include "core/pass_state.h"
#include "engine/reply_interpreter.h"
#include "core/text_format.h"
#include "core/event_log.h"
#include "core/load_text.h"
#include "resources/resource.h"
#include "os_fake/notice_box_fake.h"
#include "support/exchange_support.h"

namespace {

// Builds canned HTTP replies, hands them to the interpreter and checks the result code together
// with what changed in the account, the log and the notice boxes. Interpret wraps a body in a 200
// reply for InterpretReturnCode, while the page tests give InterpretPageReply a whole reply. The
// account sits at index 2 and starts with an address and a time that a success must overwrite,
// which is what Recorded looks for. Account and log carry over between rows of one test, so loops
// reset what an earlier row could have left behind.
class ReplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetFakeNoticeBoxes();
        SetFakeNow(1100000000);
        account = &MakeAccount(2, "bob");
        // CurrentIP and LastIP differ and LastUpdate is not the fake time, so Recorded is false
        // until a success has been written.
        account->CurrentIP = Address("203.0.113.7");
        account->LastIP = Address("198.51.100.1");
        account->LastUpdate = 5;
        Prefs.IsDynDNSDonator = 1;
    }

    int32_t Interpret(const std::string& body, const std::string& headers = "Content-Type: text/plain\r\n") {
        std::string reply = "HTTP/1.1 200 OK\r\n" + headers + "\r\n" + body;
        std::strncpy(buffer, reply.c_str(), sizeof buffer - 1);
        // strncpy adds no terminator when the reply fills the space, so the last byte is set by
        // hand; a longer reply is cut to 1023 bytes.
        buffer[sizeof buffer - 1] = '\0';
        return InterpretReturnCode(*account, buffer);
    }

    bool Recorded() const { return account->LastIP == account->CurrentIP && account->LastUpdate == 1100000000; }

    ExchangeEnvironment env;
    Account* account = nullptr;
    char buffer[1024];
};

// The version prefix matches in either case, extra spaces are skipped and digits are read up to
// the first other character, so "500x" gives 500. Without a number or the prefix the result is 0,
// and an oversized number comes out as 999999999 instead of overflowing.
TEST(HttpStatusCode, ReadsTheNumberAfterTheVersion) {
    EXPECT_EQ(HttpStatusCode("HTTP/1.1 200 OK\r\n"), 200);
    EXPECT_EQ(HttpStatusCode("http/1.0 401 Unauthorized"), 401);
    EXPECT_EQ(HttpStatusCode("HTTP/1.1   500x"), 500);
    EXPECT_EQ(HttpStatusCode("HTTP/1.1 abc"), 0);
    EXPECT_EQ(HttpStatusCode("HTTP/1.1"), 0);
    EXPECT_EQ(HttpStatusCode("HTTX/1.1 200 OK"), 0);
    EXPECT_EQ(HttpStatusCode(""), 0);
    EXPECT_EQ(HttpStatusCode("HTTP/1.1 99999999999999999999"), 999999999);
}

// Sizes are hexadecimal, with leading spaces, a 0x prefix and a ;ext part tolerated. In the first
// row size 5 takes "good ", its line end is kept, size 0 takes nothing and the last line end is
// kept too, giving "good \r\n\r\n".
TEST(DecodeChunkedBody, KeepsEachChunksClosingLine) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"5\r\ngood \r\n0\r\n\r\n", "good \r\n\r\n"},
        {"0x3\r\nabc\r\n2;ext=1\r\nde\r\n0\r\n\r\n", "abc\r\nde\r\n\r\n"},
        {"  A\r\n0123456789\r\n0\r\n\r\n", "0123456789\r\n\r\n"},
        {"ff\r\nshort", "short"},  // a size beyond the text stops at its end
        {"no line end", "no line end"},
        {"", ""},
    };
    for (const Case& c : cases) {
        char body[128];
        // The decoder works on a copy, which leaves c.in intact for the failure message; a new row
        // must fit in 127 characters.
        std::strcpy(body, c.in);
        EXPECT_STREQ(DecodeChunkedBody(body), c.out) << c.in;
    }
}

// One reply line with the text expected in the account's status and the text expected in the log,
// which can differ.
struct RejectionRow {
    const char* line;
    int statusId;
    int logId;  // 0: the status text itself is logged
};

TEST_F(ReplyTest, EveryRejectionRowClearsUpdateAndSetsItsText) {
    // The rows from "badauth " on are near misses: a trailing space, a missing address or number,
    // or a capital N is enough to make the line unrecognised.
    const RejectionRow rows[] = {
        {"notfqdn", IDS_NOTFQDN, 0},           {"nohost", IDS_NOHOST, 0},
        {"!yours", IDS_NOT_YOURS, 0},          {"!active", IDS_NOT_ACTIVE, 0},
        {"abuse", IDS_ABUSE, 0},               {"badauth", IDS_BADAUTH, 0},
        {"badsys", IDS_BADSYS, 0},             {"badagent", IDS_BADAGENT, 0},
        {"numhost 3", IDS_SERVER_ERROR, IDS_SERVER_ERROR_LOG},
        {"dnserr 1", IDS_SERVER_ERROR, IDS_SERVER_ERROR_LOG},
        {"911", IDS_EMERGENCY, IDS_EMERGENCY_LOG},
        {"999", IDS_EMERGENCY, IDS_EMERGENCY_LOG},
        {"badauth ", IDS_UNRECOGNISED, IDS_UNRECOGNISED_LOG},
        {"good", IDS_UNRECOGNISED, IDS_UNRECOGNISED_LOG},
        {"Nochg 1.2.3.4", IDS_UNRECOGNISED, IDS_UNRECOGNISED_LOG},
        {"numhost", IDS_UNRECOGNISED, IDS_UNRECOGNISED_LOG},
        {"", IDS_UNRECOGNISED, IDS_UNRECOGNISED_LOG},
    };
    // -2 means the callback did not run; it cannot be mistaken for a table index or for the -1
    // reported for an account outside the table.
    int cleared = -2;
    TestFrontEnd frontEnd;
    frontEnd.OnUpdateCleared = [&cleared](int index) { cleared = index; };
    for (const RejectionRow& row : rows) {
        SCOPED_TRACE(row.line);
        // The preceding row cleared Update, so without setting it again the check below would pass
        // even if this row did nothing.
        account->Update = 1;
        account->RetryDelay = 0;
        ResetEventLogForTests();
        cleared = -2;
        EXPECT_EQ(Interpret(std::string(row.line) + "\r\n"), -1);
        EXPECT_EQ(account->Update, 0);
        EXPECT_EQ(cleared, 2);
        EXPECT_STREQ(account->StatusText, LoadText(row.statusId).c_str());
        EXPECT_EQ(account->LastIP, Address("198.51.100.1"));
        EXPECT_EQ(account->RetryDelay, 0u);
        std::vector<std::string> lines = LogLines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NE(lines[0].find("   " + FormatTextId(IDS_RETURN_CODE, row.line)), std::string::npos);
        // Picks the expected log text: for "abuse" the status text itself, for "dnserr 1" the
        // server error text with that line inserted, for "911" the fixed emergency text.
        std::string logged = row.logId == 0 ? LoadText(row.statusId)
                                            : row.logId == IDS_SERVER_ERROR_LOG ? FormatTextId(row.logId, row.line)
                                                                               : LoadText(row.logId);
        EXPECT_NE(lines[1].find(": *** " + logged), std::string::npos) << lines[1];
        // Drawn red, like the wrong password.
        EXPECT_EQ(MarkedLogLines(), std::vector<int32_t>{1});
    }
}

TEST_F(ReplyTest, GoodInAnyCaseRecordsTheSuccess) {
    EXPECT_EQ(Interpret("GOOD 203.0.113.7\r\n"), 0);
    EXPECT_TRUE(Recorded());
    // The literal is compared byte for byte with the loaded text, so this source file must keep
    // the encoding those texts use.
    EXPECT_STREQ(account->StatusText, "帐号 bob 更新成功。");
    EXPECT_EQ(LogLines().back().find(": *** "), std::string::npos);
}

// A nochg answer counts as a success for the address and time, yet its log line carries the ***
// mark that a plain good lacks.
TEST_F(ReplyTest, NochgRecordsTheSuccessAsAnAlert) {
    EXPECT_EQ(Interpret("nochg 203.0.113.7\r\n"), 0);
    EXPECT_TRUE(Recorded());
    EXPECT_STREQ(account->StatusText, LoadText(IDS_NOCHG).c_str());
    EXPECT_NE(LogLines().back().find(": *** " + LoadText(IDS_NOCHG)), std::string::npos);
}

TEST_F(ReplyTest, ChunkedReturnCodeReadsAsUnchunked) {
    EXPECT_EQ(Interpret("10\r\ngood 203.0.113.7\r\n0\r\n\r\n", "Transfer-Encoding: chunked\r\n"), 0);
    EXPECT_TRUE(Recorded());
    EXPECT_TRUE(env.LogHas(FormatTextId(IDS_RETURN_CODE, "good 203.0.113.7")));
}

TEST_F(ReplyTest, ChunkedMarkerOnlyCountsInTheHeader) {
    EXPECT_EQ(Interpret("Transfer-Encoding: chunked\r\n"), -1);
    EXPECT_TRUE(env.LogHas(FormatTextId(IDS_RETURN_CODE, "Transfer-Encoding: chunked")));
    // The lower-case header name does not switch decoding on, so the first body line stays "f",
    // which is no known return code.
    EXPECT_EQ(Interpret("f\r\ngood 203.0.113.7\r\n", "transfer-encoding: chunked\r\n"), -1);
}

// The number is scaled by its unit, so w2h is 2 * 3600000 = 7200000 ms. A missing or unknown unit
// counts as seconds (w45 gives 45000), no digits or a minus sign gives 0, and a product too large
// is held at 0x7FFFFFFF.
TEST_F(ReplyTest, WaitAnswersSetTheDelayAndNothingElse) {
    struct Case {
        const char* line;
        uint32_t delay;
    } cases[] = {
        {"w2h", 7200000},  {"w30m", 1800000}, {"w15s extra text", 15000}, {"w0s", 0},
        {"w45", 45000},    {"w5x", 5000},     {"w", 0},                   {"wzz", 0},
        {"w-5m", 0},       {"w99999999h", 0x7FFFFFFF}, {"w9999999999999h", 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::strcpy(account->StatusText, "before");
        // Starts at 1 so that rows expecting 0 prove the delay was really written.
        account->RetryDelay = 1;
        EXPECT_EQ(Interpret(std::string(c.line) + "\r\n"), -3);
        EXPECT_EQ(account->RetryDelay, c.delay);
        EXPECT_STREQ(account->StatusText, "before");
        EXPECT_EQ(account->Update, 1);
        EXPECT_EQ(account->LastIP, Address("198.51.100.1"));
    }
}

TEST_F(ReplyTest, DonatorShowsEveryOtherBoxOnlyAfterTheOfflineCommand) {
    EXPECT_EQ(Interpret("!donator\r\n"), DonatorResult);
    EXPECT_TRUE(FakeNoticesShown().empty());
    EXPECT_EQ(Prefs.IsDynDNSDonator, 0);
    EXPECT_STREQ(account->StatusText, LoadText(IDS_DONATOR).c_str());
    EXPECT_EQ(account->Update, 1);
    EXPECT_EQ(account->LastIP, Address("198.51.100.1"));
    ASSERT_FALSE(MarkedLogLines().empty());
    EXPECT_NE(LogLine(MarkedLogLines().back()).find(LoadText(IDS_DONATOR)), std::string::npos);

    NotifyOffline = 1;
    // Four answers give two boxes, since every second one stays silent; the result code is the
    // same each time.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Interpret("!donator\r\n"), DonatorResult);
    EXPECT_EQ(FakeNoticesShown(), std::vector<std::string>(2, LoadText(IDS_DONATOR)));
    EXPECT_EQ(FakeNoticeCloses(), 2);
}

TEST_F(ReplyTest, NoHeaderEndIsItsOwnResult) {
    // Filled directly because Interpret would add the blank line whose absence is being tested.
    std::strcpy(buffer, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\ngood 1.2.3.4\r\n");
    EXPECT_EQ(InterpretReturnCode(*account, buffer), -2);
    EXPECT_STREQ(account->StatusText, LoadText(IDS_NO_HEADER_END).c_str());
    EXPECT_EQ(account->Update, 1);
}

// The second row holds two phrases and the first of them wins, so the order of the checks matters.
// Matching is case-sensitive: "invalid hostname" falls through to the unknown page, which leaves
// Update set.
TEST_F(ReplyTest, PagePhrasesInTheirOrder) {
    struct Case {
        const char* page;
        int32_t result;
        int id;
        int update;
    } cases[] = {
        {"<p>401 Authorization Required</p>", -1, IDS_PAGE_AUTH_FAILED, 0},
        {"Invalid Hostname and Bad Client Input", -1, IDS_PAGE_NOT_YOURS, 0},
        {"Hostname blocked due to abuse", -1, IDS_PAGE_ABUSE, 0},
        {"Bad Client Input", -1, IDS_PAGE_BAD_HOST, 0},
        {"invalid hostname", -1, IDS_PAGE_UNKNOWN, 1},
        {"<html></html>", -1, IDS_PAGE_UNKNOWN, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        account->Update = 1;
        std::string reply = std::string("HTTP/1.1 200 OK\r\n\r\n") + c.page;
        EXPECT_EQ(InterpretPageReply(*account, reply.c_str()), c.result);
        EXPECT_EQ(account->Update, c.update);
        EXPECT_STREQ(account->StatusText, LoadText(c.id).c_str());
        EXPECT_NE(LogLines().back().find(": *** " + LoadText(c.id)), std::string::npos);
    }
}

TEST_F(ReplyTest, NoerrorAnywhereIsASuccessThatKeepsTheStatus) {
    std::strcpy(account->StatusText, "正在更新...");
    // NOERROR stands in a header here, not in the page, and still counts.
    EXPECT_EQ(InterpretPageReply(*account, "HTTP/1.1 200 OK\r\nX-Result: NOERROR\r\n\r\n<html></html>"), 0);
    EXPECT_TRUE(Recorded());
    EXPECT_STREQ(account->StatusText, "正在更新...");
    EXPECT_TRUE(env.LogHas(FormatTextId(IDS_PAGE_UPDATED, "bob")));
}

TEST_F(ReplyTest, StatusReachesTheWindowForItsOwnAccount) {
    // The callback captures nothing, so it reports through statics; they outlive the test and are
    // set again before use.
    static int s_index;
    static std::string s_text;
    s_index = -2;
    TestFrontEnd frontEnd;
    frontEnd.OnStatusChanged = [](int index, const char* text) {
        s_index = index;
        s_text = text;
    };
    SetAccountStatus(*account, "hello");
    EXPECT_EQ(s_index, 2);
    EXPECT_EQ(s_text, "hello");
    // This account is not in the table, hence index -1; its 2000-character text is cut to 1024.
    Account other{};
    SetAccountStatus(other, std::string(2000, 'x').c_str());
    EXPECT_EQ(s_index, -1);
    EXPECT_EQ(std::strlen(other.StatusText), 1024u);
}

}  // namespace
