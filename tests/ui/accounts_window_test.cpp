// The accounts window through the in-memory front end: the form and the
// list, add, update and delete on the table, OK and Cancel against the
// registry, the full table, and what the engine reports while it is open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/reply_interpreter.h"
#include "core/update_tables.h"
#include "settings/settings_persistence.h"
#include "settings_window_fixture.h"
#include "ui/accounts_window.h"

namespace {

// Drives the accounts window by typing, choosing and clicking on its in-memory model, then
// compares the controls, AccountTable and what a reload brings back. A test opens the window with
// Open(), acts on the returned dialog, and reads records through Record() and Count(). The table
// and Prefs are shared with the engine, so direct writes here are made under RecordsLock(). A
// write that bypasses the form shows in the window only after the lists are refilled, by
// FillAccountList, FillDomainList or a focus on the window.
class AccountsWindowTest : public SettingsWindowTest {
protected:
    // Shows the window and returns its model. The tests go on reading the reference after OK or
    // Close, for Destroyed() and Boxes(). Calling Open() again after that gives the newly created
    // window.
    MemoryDialog& Open() {
        ShowAccountsWindow();
        MemoryDialog* w = Window(IDD_ACCOUNTS);
        EXPECT_NE(w, nullptr);
        return *w;
    }
    // The flag decides whether DomainTable row 0 is listed, so it shifts every position in the
    // domain list by one. Set it before Open(), or call FillDomainList afterwards if the window is
    // already open.
    static void SetDonator(int32_t on) {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        Prefs.IsDynDNSDonator = on;
    }
};

// This entry takes position 0 of the account list, so an account at list position n is record n -
// 1.
const std::string kNew = "< 新增 >";

TEST_F(AccountsWindowTest, FirstStartShowsOnlyTheNewEntry) {
    MemoryDialog& w = Open();
    EXPECT_TRUE(w.WindowVisible());
    EXPECT_EQ(AccountsWindow, &w);
    EXPECT_EQ(Entries(w, IDC_ACC_LIST), std::vector<std::string>{kNew});
    EXPECT_FALSE(w.Enabled(IDC_ACC_ADD));
    EXPECT_FALSE(w.Enabled(IDC_ACC_DELETE));
    EXPECT_TRUE(w.Checked(IDC_ACC_UPDATE_FLAG));
    EXPECT_FALSE(w.Visible(IDC_ACC_UPDATE_FLAG));
    // The ordinary domains, the first one chosen for a new account.
    std::vector<std::string> domains;
    // Starts at row 1 because row 0 is listed only with the donator flag set. A null DomainName
    // ends the table.
    for (int row = 1; DomainTable[row].DomainName; ++row) domains.push_back(DomainTable[row].DomainName);
    EXPECT_EQ(Entries(w, IDC_ACC_DOMAIN), domains);
    EXPECT_EQ(w.Selection(IDC_ACC_DOMAIN), 0);
    // Opening stops timers 1 and 3; the Cancel test checks that they are armed again.
    EXPECT_EQ(Only({"stop"}), (std::vector<std::string>{"stop 1", "stop 3"}));

    // A second show only shows it again.
    ShowAccountsWindow();
    // The count of created windows stays at 1, so the second call reused the open one instead of
    // stacking another on it.
    EXPECT_EQ(screen->Created(IDD_ACCOUNTS), 1);
}

// Follows one table through add, replace and delete. User names are matched without regard to
// case, so "ALICE" replaces "alice" in place, and a delete closes the gap so that list positions
// and record indexes keep in step.
TEST_F(AccountsWindowTest, AddUpdateInOtherCaseAndDeleteTheMiddleOfThree) {
    MemoryDialog& w = Open();
    w.Type(IDC_ACC_USER_NAME, "alice");
    // A user name alone is not enough; the button needs a password as well.
    EXPECT_FALSE(w.Enabled(IDC_ACC_ADD));
    w.Type(IDC_ACC_PASSWORD, "pw1");
    EXPECT_TRUE(w.Enabled(IDC_ACC_ADD));
    EXPECT_EQ(w.Text(IDC_ACC_ADD), "增加");
    w.Type(IDC_ACC_HOST_NAME, "home");
    // Position 1 is DomainTable row 2, because the list without the donator flag starts at row 1.
    w.Choose(IDC_ACC_DOMAIN, 1);
    w.Click(IDC_ACC_ADD);

    ASSERT_EQ(Count(), 1);
    Account a = Record(0);
    EXPECT_STREQ(a.UserName, "alice");
    EXPECT_STREQ(a.HostName, "home");
    // The choice is kept in three forms that must agree: a pointer to the row, the domain's name
    // and the row's index.
    EXPECT_EQ(a.Domain, &DomainTable[2]);
    EXPECT_STREQ(a.Server, DomainTable[2].DomainName);
    EXPECT_EQ(a.DomainIndex, 2);
    EXPECT_EQ(a.Update, 1);
    // The form is a new entry again.
    EXPECT_EQ(Entries(w, IDC_ACC_LIST), (std::vector<std::string>{kNew, "alice"}));
    EXPECT_EQ(w.Text(IDC_ACC_USER_NAME), "");
    EXPECT_FALSE(w.Enabled(IDC_ACC_ADD));

    w.Type(IDC_ACC_USER_NAME, "ALICE");
    w.Type(IDC_ACC_PASSWORD, "pw2");
    // The caption follows the typed name: it changes to the update wording as soon as the name
    // matches a record, before anything is clicked.
    EXPECT_EQ(w.Text(IDC_ACC_ADD), "更新");
    w.Click(IDC_ACC_ADD);
    ASSERT_EQ(Count(), 1);
    // The new spelling is stored too, not only the new password.
    EXPECT_STREQ(Record(0).UserName, "ALICE");
    EXPECT_STREQ(Record(0).Password, "pw2");

    Enter(w, "bob", "b");
    Enter(w, "carol", "c");
    ASSERT_EQ(Count(), 3);
    // List position 2 is record 1, "bob". After the delete "carol" moves from record 2 to record
    // 1, and "ALICE" stays at 0.
    w.Choose(IDC_ACC_LIST, 2);
    EXPECT_EQ(w.Text(IDC_ACC_USER_NAME), "bob");
    EXPECT_EQ(w.Text(IDC_ACC_PASSWORD), "b");
    EXPECT_TRUE(w.Enabled(IDC_ACC_DELETE));
    w.Click(IDC_ACC_DELETE);
    ASSERT_EQ(Count(), 2);
    EXPECT_STREQ(Record(0).UserName, "ALICE");
    EXPECT_STREQ(Record(1).UserName, "carol");
    EXPECT_EQ(Entries(w, IDC_ACC_LIST), (std::vector<std::string>{kNew, "ALICE", "carol"}));

    // Deleting with the new entry selected does nothing.
    w.Choose(IDC_ACC_LIST, 0);
    EXPECT_FALSE(w.Enabled(IDC_ACC_DELETE));
    w.Click(IDC_ACC_DELETE);
    EXPECT_EQ(Count(), 2);
}

// Checks both directions between form and record: what was typed comes back when the account is
// selected, and selecting the new entry clears all of it. The update flag is the exception, since
// it returns to ticked and not to unticked.
TEST_F(AccountsWindowTest, SelectingShowsTheAccountAndTheNewEntryEmptiesTheForm) {
    MemoryDialog& w = Open();
    w.Type(IDC_ACC_USER_NAME, "dave");
    w.Type(IDC_ACC_PASSWORD, "pw");
    w.Type(IDC_ACC_HOST_NAME, "cellar");
    w.Choose(IDC_ACC_DOMAIN, 3);
    w.SetChecked(IDC_ACC_WILDCARDS, true);
    w.Type(IDC_ACC_MAIL_EXCHANGER, "mx.example");
    w.SetChecked(IDC_ACC_BACKUP_MX, true);
    w.Click(IDC_ACC_ADD);
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        // The status is not a field the user fills in, so it is put straight into the record;
        // selecting the account afterwards must show it.
        std::strcpy(AccountTable[0].StatusText, "last status");
    }

    w.Choose(IDC_ACC_LIST, 1);
    EXPECT_EQ(w.Text(IDC_ACC_USER_NAME), "dave");
    EXPECT_EQ(w.Text(IDC_ACC_PASSWORD), "pw");
    EXPECT_EQ(w.Text(IDC_ACC_HOST_NAME), "cellar");
    EXPECT_EQ(w.Selection(IDC_ACC_DOMAIN), 3);
    EXPECT_TRUE(w.Checked(IDC_ACC_WILDCARDS));
    EXPECT_EQ(w.Text(IDC_ACC_MAIL_EXCHANGER), "mx.example");
    EXPECT_TRUE(w.Checked(IDC_ACC_BACKUP_MX));
    EXPECT_EQ(w.Text(IDC_ACC_STATUS_TEXT), "last status");
    EXPECT_EQ(w.Text(IDC_ACC_ADD), "更新");
    EXPECT_EQ(w.TextLimit(IDC_ACC_USER_NAME), 32);
    EXPECT_EQ(w.TextLimit(IDC_ACC_HOST_NAME), 80);

    w.Choose(IDC_ACC_LIST, 0);
    for (int id : {IDC_ACC_USER_NAME, IDC_ACC_PASSWORD, IDC_ACC_HOST_NAME, IDC_ACC_MAIL_EXCHANGER,
                   IDC_ACC_STATUS_TEXT})
        EXPECT_EQ(w.Text(id), "") << id;
    EXPECT_FALSE(w.Checked(IDC_ACC_WILDCARDS));
    EXPECT_FALSE(w.Checked(IDC_ACC_BACKUP_MX));
    EXPECT_TRUE(w.Checked(IDC_ACC_UPDATE_FLAG));
    EXPECT_FALSE(w.Enabled(IDC_ACC_ADD));
    // A domain remains chosen after the form is emptied, so a new account can be added without
    // picking one.
    EXPECT_GE(w.Selection(IDC_ACC_DOMAIN), 0);
}

// Update is 0 for a disabled account. An update through the form sets it back to 1 only if the
// password, the user name's spelling or the host name differs from the record; other changes leave
// it at 0.
TEST_F(AccountsWindowTest, ADisabledAccountComesBackWithANewLoginOrHostOnly) {
    MemoryDialog& w = Open();
    Enter(w, "erin", "pw");
    Enter(w, "frank", "pw");
    auto disable = [] {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        AccountTable[0].Update = 0;
    };
    disable();
    // The record was changed behind the window's back, so the list is refilled by hand. The suffix
    // belongs to the list entry only, which is why typing "ERIN" later still matches the account.
    FillAccountList(w);
    EXPECT_EQ(Entries(w, IDC_ACC_LIST), (std::vector<std::string>{kNew, "erin (被禁用)", "frank"}));
    w.Choose(IDC_ACC_LIST, 1);
    EXPECT_FALSE(w.Checked(IDC_ACC_UPDATE_FLAG));
    // The hidden flag carries the 0 through an update that sends the same.
    w.Type(IDC_ACC_MAIL_EXCHANGER, "mx.example");
    w.Click(IDC_ACC_ADD);
    EXPECT_EQ(Record(0).Update, 0);

    // What the server may have turned away, changed: active again.
    struct Change {
        const char* what;
        int32_t id;
        const char* text;
    };
    const Change changes[] = {
        {"password", IDC_ACC_PASSWORD, "new"},
        {"user name in other case", IDC_ACC_USER_NAME, "ERIN"},
        {"host name", IDC_ACC_HOST_NAME, "cellar"},
    };
    // The rows build on each other: the password is "new" from the first pass on, and the name is
    // "ERIN" from the second. Each pass disables the account again first, so a 1 can only come
    // from that pass's own change. The count stays at 2 because every row updates record 0.
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        disable();
        FillAccountList(w);
        w.Choose(IDC_ACC_LIST, 1);
        w.Type(c.id, c.text);
        w.Click(IDC_ACC_ADD);
        EXPECT_EQ(Record(0).Update, 1);
        EXPECT_EQ(Count(), 2);
    }
    EXPECT_STREQ(Record(0).Password, "new");

    // Another user name makes a new account, active whatever was shown.
    disable();
    FillAccountList(w);
    w.Choose(IDC_ACC_LIST, 1);
    w.Type(IDC_ACC_USER_NAME, "gina");
    w.Click(IDC_ACC_ADD);
    // The form showed the disabled account when "gina" was typed. That record keeps its 0, while
    // the new one is appended at index 2 with 1.
    EXPECT_EQ(Record(0).Update, 0);
    EXPECT_STREQ(Record(2).UserName, "gina");
    EXPECT_EQ(Record(2).Update, 1);
}

// OK first deals with what is still in the form. A complete form is added or updated, an empty one
// is ignored, and a partly filled one stops OK with a box before anything is stored.
TEST_F(AccountsWindowTest, OkTakesAFilledFormAndSaysWhatAHalfFilledOneLacks) {
    MemoryDialog& w = Open();
    // Typed in, never added: OK adds it before it stores.
    w.Type(IDC_ACC_USER_NAME, "ken");
    w.Type(IDC_ACC_PASSWORD, "pw");
    w.Type(IDC_ACC_HOST_NAME, "attic");
    w.Click(IDOK);
    EXPECT_TRUE(w.Destroyed());
    EXPECT_TRUE(w.Boxes().empty());
    Reload();
    ASSERT_EQ(Count(), 1);
    EXPECT_STREQ(Record(0).UserName, "ken");
    EXPECT_STREQ(Record(0).HostName, "attic");
    EXPECT_EQ(Record(0).Update, 1);

    // A changed password of the account shown, not yet updated: taken too.
    MemoryDialog& again = Open();
    // Position 1 is record 0, the account stored by the first OK.
    again.Choose(IDC_ACC_LIST, 1);
    again.Type(IDC_ACC_PASSWORD, "pw2");
    again.Click(IDOK);
    Reload();
    ASSERT_EQ(Count(), 1);
    EXPECT_STREQ(Record(0).Password, "pw2");

    // Half filled: a box names what is missing, nothing is stored, the window stays.
    struct Half {
        const char* user;
        const char* password;
        const char* host;
        const char* missing;
    };
    // Each row types all three fields, so nothing is left over from the row before. The expected
    // text lists the missing fields in form order, for example password and host name when only
    // "lena" is given.
    const Half halves[] = {
        {"lena", "", "", "缺少密码、主机名。"},
        {"lena", "pw", "", "缺少主机名。"},
        {"", "", "porch", "缺少用户名、密码。"},
    };
    MemoryDialog& half = Open();
    for (const Half& h : halves) {
        SCOPED_TRACE(h.missing);
        half.Type(IDC_ACC_USER_NAME, h.user);
        half.Type(IDC_ACC_PASSWORD, h.password);
        half.Type(IDC_ACC_HOST_NAME, h.host);
        // Boxes accumulate, so they are cleared for the count of exactly one to belong to this
        // click.
        half.ClearBoxes();
        half.Click(IDOK);
        EXPECT_FALSE(half.Destroyed());
        ASSERT_EQ(half.Boxes().size(), 1u);
        EXPECT_NE(half.Boxes()[0].find(h.missing), std::string::npos) << half.Boxes()[0];
        // A box is recorded as title, bar, text. Searching backwards from position 0 can match
        // only at the start, so this checks the title.
        EXPECT_EQ(half.Boxes()[0].rfind("Skyvane帐号设定|", 0), 0u);
    }
    // Emptied, the form no longer holds OK back; none of the halves was stored.
    half.Type(IDC_ACC_HOST_NAME, "");
    half.Click(IDOK);
    EXPECT_TRUE(half.Destroyed());
    Reload();
    EXPECT_EQ(Count(), 1);
}

// Adds and deletes act on the table at once, so closing without OK has to put back the stored
// accounts. Here the table holds "temp1" and "temp2" before the close and only "kept" after it.
TEST_F(AccountsWindowTest, CancelAfterTwoAddsLeavesWhatWasStored) {
    MemoryDialog& first = Open();
    Enter(first, "kept", "pw");
    first.Click(IDOK);
    EXPECT_TRUE(first.Destroyed());
    EXPECT_EQ(AccountsWindow, nullptr);
    // Drops the timer events of the first window, so the list checked below starts with the second
    // opening.
    ClearEvents();

    MemoryDialog& w = Open();
    Enter(w, "temp1", "pw");
    Enter(w, "temp2", "pw");
    // Deletes "kept" itself, so the close must bring back a removed account as well as drop the
    // two added ones.
    w.Choose(IDC_ACC_LIST, 1);
    w.Click(IDC_ACC_DELETE);
    ASSERT_EQ(Count(), 2);
    w.Close();
    EXPECT_TRUE(w.Destroyed());
    ASSERT_EQ(Count(), 1);
    EXPECT_STREQ(Record(0).UserName, "kept");
    // Closing re-arms the timers that opening stopped.
    EXPECT_EQ(Only({"stop", "arm"}), (std::vector<std::string>{"stop 1", "stop 3", "stop 1", "stop 3", "arm 1 30000",
                                                                 "arm 3 86400000"}));
}

TEST_F(AccountsWindowTest, OkStoresEveryFieldOfTheForm) {
    MemoryDialog& w = Open();
    w.Type(IDC_ACC_USER_NAME, "hank");
    w.Type(IDC_ACC_PASSWORD, "secret");
    // Typed with the chosen domain on its end: taken without it.
    std::string domain = DomainTable[3].DomainName;
    // The typed name ends in the name of row 3, and position 2 below chooses that same row. The
    // ending is cut off when the account is taken, so only "garage" is stored and the domain is
    // not held twice.
    w.Type(IDC_ACC_HOST_NAME, "garage." + domain);
    w.Choose(IDC_ACC_DOMAIN, 2);
    w.SetChecked(IDC_ACC_WILDCARDS, true);
    w.Type(IDC_ACC_MAIL_EXCHANGER, "mail.example");
    w.Click(IDC_ACC_ADD);
    w.Click(IDOK);

    // Compares what was stored and read back, not the records the window left in memory.
    Reload();
    ASSERT_EQ(Count(), 1);
    Account a = Record(0);
    EXPECT_STREQ(a.UserName, "hank");
    EXPECT_STREQ(a.Password, "secret");
    EXPECT_STREQ(a.HostName, "garage");
    EXPECT_STREQ(a.Server, domain.c_str());
    EXPECT_EQ(a.Domain, &DomainTable[3]);
    EXPECT_EQ(a.Wildcards, 1);
    EXPECT_STREQ(a.MailExtender, "mail.example");
    EXPECT_EQ(a.BackupMX, 0);
}

// LastIP and LastUpdate describe the host name in its domain. They survive a change of password or
// of the user name's case, but are cleared when the domain changes, because the old values say
// nothing about the new name.
TEST_F(AccountsWindowTest, AReplacedAccountKeepsItsRegistrationOnlyWhileItsNameIsTheSame) {
    MemoryDialog& w = Open();
    Enter(w, "ivy", "pw", "desk", 0);
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        AccountTable[0].LastIP = 0x07007BCB;
        AccountTable[0].LastUpdate = 1700000000;
    }
    Enter(w, "IVY", "pw2", "desk", 0);  // new password, same name
    EXPECT_EQ(Record(0).LastIP, 0x07007BCBu);
    EXPECT_EQ(Record(0).LastUpdate, 1700000000);
    // The last argument is the position in the domain list: 0 before, which is row 1, and 1 now,
    // which is row 2.
    Enter(w, "ivy", "pw2", "desk", 1);  // another domain: registered anew
    EXPECT_EQ(Record(0).LastIP, 0u);
    EXPECT_EQ(Record(0).LastUpdate, 0);
}

TEST_F(AccountsWindowTest, AFullTableTakesNoNewAccountButUpdatesOne) {
    {
        // Fills every slot directly and sets the count to match before the window opens, so its
        // first fill of the list already sees a full table.
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        for (int i = 0; i < MaxAccounts; ++i) {
            AccountTable[i] = Account{};
            AccountTable[i].Update = 1;
            std::snprintf(AccountTable[i].UserName, sizeof AccountTable[i].UserName, "user%d", i);
        }
        Prefs.AccountCount = MaxAccounts;
    }
    MemoryDialog& w = Open();
    // One more than the accounts, for the new entry.
    EXPECT_EQ(w.EntryCount(IDC_ACC_LIST), MaxAccounts + 1);
    w.Type(IDC_ACC_USER_NAME, "newcomer");
    w.Type(IDC_ACC_PASSWORD, "pw");
    EXPECT_FALSE(w.Enabled(IDC_ACC_ADD));
    w.Click(IDC_ACC_ADD);
    EXPECT_EQ(Count(), MaxAccounts);
    bool said = false;
    // The reason is drawn in the window and not shown in a box, so the painted texts are searched
    // for the limit's number.
    for (const CanvasCall& c : w.Paint())
        if (c.What == CanvasCall::Text && c.Content.find("32") != std::string::npos) said = true;
    EXPECT_TRUE(said) << "the window tells why nothing can be added";

    // "USER7" matches the existing "user7", so no free slot is needed and the button works again.
    // The password typed for the newcomer is still in the form.
    w.Type(IDC_ACC_USER_NAME, "USER7");
    EXPECT_TRUE(w.Enabled(IDC_ACC_ADD));
    EXPECT_EQ(w.Text(IDC_ACC_ADD), "更新");
    w.Click(IDC_ACC_ADD);
    EXPECT_STREQ(Record(7).UserName, "USER7");
    EXPECT_EQ(Count(), MaxAccounts);
}

// A position in the domain list means a different row depending on the flag: position 0 is row 0
// with it and row 1 without it. The test adds an account under each setting and checks the row
// that was stored.
TEST_F(AccountsWindowTest, DomainListAndButtonsFollowTheDonatorFlagAndTheSystem) {
    SetDonator(1);
    MemoryDialog& w = Open();
    ASSERT_EQ(w.EntryText(IDC_ACC_DOMAIN, 0), DomainTable[0].DomainName);
    w.Type(IDC_ACC_USER_NAME, "jack");
    w.Type(IDC_ACC_PASSWORD, "pw");
    w.Type(IDC_ACC_HOST_NAME, "full.name.example");
    // The full host name is stored uncut with this row, unlike the host name that ends in its
    // chosen domain.
    w.Choose(IDC_ACC_DOMAIN, 0);
    // The custom system takes the whole host name; its template has every option.
    EXPECT_TRUE(w.Enabled(IDC_ACC_WILDCARDS));
    EXPECT_TRUE(w.Enabled(IDC_ACC_MAIL_EXCHANGER));
    EXPECT_TRUE(w.Enabled(IDC_ACC_BACKUP_MX));
    EXPECT_TRUE(w.Enabled(IDC_ACC_SIGN_UP));
    w.Click(IDC_ACC_ADD);
    EXPECT_EQ(Record(0).Domain, &DomainTable[0]);
    EXPECT_STREQ(Record(0).HostName, "full.name.example");

    w.Choose(IDC_ACC_LIST, 1);
    w.Click(IDC_ACC_SIGN_UP);
    ASSERT_EQ(Only({"page"}).size(), 1u);
    // The page opened is the sign-up address of the system that the selected account's domain
    // belongs to.
    EXPECT_EQ(Only({"page"})[0], "page " + std::to_string(kWindow) + " " + DomainTable[0].System->SignUpUrl);

    // Without the flag the members-only row is not listed; the same account
    // then shows at its row's position in the shorter list.
    SetDonator(0);
    // Changing the flag does not refill an open window, so both lists are filled again by hand.
    FillDomainList(w);
    FillAccountList(w);
    EXPECT_EQ(w.EntryText(IDC_ACC_DOMAIN, 0), DomainTable[1].DomainName);
    Enter(w, "kate", "pw", "home", 0);
    EXPECT_EQ(Record(1).Domain, &DomainTable[1]);
    // "kate" is record 1 and so list position 2. Her domain, row 1, is at position 0 of the
    // shorter list.
    w.Choose(IDC_ACC_LIST, 2);
    EXPECT_EQ(w.Selection(IDC_ACC_DOMAIN), 0);
}

// A focus on the window reads the table again. The selection is not carried over: the form goes
// back to the new entry, so a name changed elsewhere cannot stay on show in its old form.
TEST_F(AccountsWindowTest, FocusOnTheWindowRefillsTheListsAndResetsTheForm) {
    MemoryDialog& w = Open();
    Enter(w, "liam", "pw");
    w.Choose(IDC_ACC_LIST, 1);
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        std::strcpy(AccountTable[0].UserName, "renamed");
    }
    w.Focus();
    EXPECT_EQ(Entries(w, IDC_ACC_LIST), (std::vector<std::string>{kNew, "renamed"}));
    EXPECT_EQ(w.Text(IDC_ACC_USER_NAME), "");
}

// The engine's reports while the window is open: the selected account's
// status shows in 1036 and a rejection unchecks 1034, at the next paint.
TEST_F(AccountsWindowTest, TheSelectedAccountFollowsWhatTheEngineReports) {
    MemoryDialog& w = Open();
    Enter(w, "mia", "pw");
    Enter(w, "noah", "pw");
    // Position 2 is record 1, "noah"; reports about record 0 must not touch this form.
    w.Choose(IDC_ACC_LIST, 2);
    ASSERT_EQ(w.Text(IDC_ACC_USER_NAME), "noah");
    ASSERT_TRUE(w.Checked(IDC_ACC_UPDATE_FLAG));

    SetAccountStatus(AccountTable[0], "about mia");
    // The report alone does not write to the controls; painting picks it up. That is why each
    // check follows a Paint().
    w.Paint();
    EXPECT_EQ(w.Text(IDC_ACC_STATUS_TEXT), "");
    SetAccountStatus(AccountTable[1], "about noah");
    w.Paint();
    EXPECT_EQ(w.Text(IDC_ACC_STATUS_TEXT), "about noah");

    // The code "nohost" stands in the body, after the blank line that ends the headers. Each call
    // gets a writable buffer of its own, so nothing done to the first text can reach the second.
    char reply[] = "HTTP/1.1 200 OK\r\n\r\nnohost\r\n";
    InterpretReturnCode(AccountTable[0], reply);  // mia's rejection leaves noah's form alone
    w.Paint();
    EXPECT_TRUE(w.Checked(IDC_ACC_UPDATE_FLAG));
    char again[] = "HTTP/1.1 200 OK\r\n\r\nnohost\r\n";
    InterpretReturnCode(AccountTable[1], again);
    w.Paint();
    EXPECT_FALSE(w.Checked(IDC_ACC_UPDATE_FLAG));
    EXPECT_EQ(w.Text(IDC_ACC_STATUS_TEXT), Text(IDS_NOHOST));

    // After the window is gone the reports reach nobody.
    w.Close();
    // No expectation follows; the call just has to return normally with the window closed.
    SetAccountStatus(AccountTable[0], "later");
}

// Drawing failures are told once, and the window stays usable.
TEST_F(AccountsWindowTest, AMissingPictureOrFontIsToldInABox) {
    // Set before Open() because the font failure is reported during opening, while the bitmap
    // failure set further down is reported while painting.
    screen->failFonts = true;
    MemoryDialog& w = Open();
    EXPECT_EQ(w.Boxes(), std::vector<std::string>{"note|CreateFont error"});
    w.ClearBoxes();
    w.failBitmaps = true;
    // Painted twice to show that the second failure adds no second box.
    w.Paint();
    w.Paint();
    EXPECT_EQ(w.Boxes(), std::vector<std::string>{"程序错误!|加载指定的位图文件出错"});
    Enter(w, "pia", "pw");
    EXPECT_EQ(Count(), 1);
}

// The template as first designed, without the controls added since: the
// logic reads absent controls as empty, unchecked and position 0.
TEST_F(AccountsWindowTest, WithTheOriginalTemplateAnAccountGetsTheFirstOrdinaryDomain) {
    static std::vector<ControlTemplate> controls;
    // The vector is static and would keep its controls if the test ran again in the same process.
    controls.clear();
    const DialogTemplate& full = *FindDialogTemplate(IDD_ACCOUNTS);
    const int added[] = {IDC_ACC_HOST_NAME, IDC_ACC_DOMAIN, IDC_ACC_WILDCARDS, IDC_ACC_MAIL_EXCHANGER,
                         IDC_ACC_BACKUP_MX, IDC_ACC_STATUS_TEXT, IDC_ACC_SIGN_UP};
    for (size_t i = 0; i < full.ControlCount; ++i)
        if (std::find(std::begin(added), std::end(added), full.Controls[i].Id) == std::end(added))
            controls.push_back(full.Controls[i]);
    static DialogTemplate original;
    original = full;
    original.Width = 125;
    // The pointer is taken only after the last push_back, since a growing vector may move its
    // elements.
    original.Controls = controls.data();
    original.ControlCount = controls.size();

    class OriginalFrontEnd : public MemoryFrontEnd {
    public:
        // Replaces the template of the accounts window only; other dialogs are created from their
        // own.
        DialogControls* Create(const DialogTemplate& dialog, DialogLogic& logic) override {
            return MemoryFrontEnd::Create(dialog.Id == IDD_ACCOUNTS ? original : dialog, logic);
        }
    } frontEnd;
    SetDialogFrontEnd(&frontEnd);
    ShowAccountsWindow();
    MemoryDialog* w = frontEnd.Window(IDD_ACCOUNTS);
    ASSERT_NE(w, nullptr);
    Enter(*w, "olga", "pw");
    EXPECT_STREQ(Record(0).Server, DomainTable[1].DomainName);
    EXPECT_STREQ(Record(0).HostName, "");
    EXPECT_EQ(Record(0).Wildcards, 0);
    SetDonator(1);
    // The same name in other case updates record 0, which moves it from row 1 to row 0.
    Enter(*w, "OLGA", "pw");
    EXPECT_STREQ(Record(0).Server, DomainTable[0].DomainName);
    // Only the labels of controls the window has are drawn.
    for (const CanvasCall& c : w->Paint()) EXPECT_NE(c.Content, "主机名");
    // The window goes first and the shared front end is put back next, because frontEnd is a local
    // object and must not stay installed after the test returns.
    w->DestroyWindow();
    SetDialogFrontEnd(&*screen);
}

}  // namespace
