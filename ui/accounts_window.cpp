// The accounts window: the form, the list of accounts, add, update and
// delete on the global table, OK and Cancel, and the live status of the
// selected account.
#include "ui/accounts_window.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "os/desktop_host.h"
#include "os/web_page.h"
#include "core/pass_state.h"
#include "core/update_tables.h"
#include "core/load_text.h"
#include "resources/resource.h"
#include "settings/settings_persistence.h"
#include "ui/drawn_labels.h"
#include "ui/record_fields.h"
#include "ui/main_window.h"
#include "ui/settings_windows.h"

DialogControls* AccountsWindow = nullptr;

namespace {
// Notification codes of WM_COMMAND.
constexpr int32_t EditUpdate = 0x400;    // EN_UPDATE
constexpr int32_t SelectionChange = 1;  // LBN_SELCHANGE, CBN_SELCHANGE
constexpr int32_t Clicked = 0;          // BN_CLICKED

// At the table's positions, each on the row of its control.
const DrawnLabel kLabels[] = {
    {20, 20, "用户名", IDC_ACC_USER_NAME, LabelRow::Control},
    {20, 57, "密  码", IDC_ACC_PASSWORD, LabelRow::Control},
    {20, 127, "已登记的帐号", IDC_ACC_LIST, LabelRow::AboveControl},
};

// The labels of the second column: left-aligned with the status box, or
// past the box of their check box, which spans them. X and Y serve where the front end cannot tell
// where controls lie.
struct ColumnLabel {
    DrawnLabel Label;
    bool RightOfBox;
};
const ColumnLabel kColumnLabels[] = {
    {{232, 20, "主机名", IDC_ACC_HOST_NAME, LabelRow::Control}, false},
    {{232, 57, "域  名", IDC_ACC_DOMAIN, LabelRow::Control}, false},
    {{250, 88, "通配符", IDC_ACC_WILDCARDS, LabelRow::Control}, true},
    {{356, 88, "备份 MX", IDC_ACC_BACKUP_MX, LabelRow::Control}, true},
    {{232, 116, "邮件交换器", IDC_ACC_MAIL_EXCHANGER, LabelRow::Control}, false},
    {{232, 138, "状态", IDC_ACC_STATUS_TEXT, LabelRow::AboveControl}, false},
};
// Shown while the table is full, in the column on the row of OK.
const ColumnLabel kFullNote = {{232, 314, "帐号已满 32 个，不能再增加", IDOK, LabelRow::Control}, false};

DrawnLabel InColumn(const DialogControls& w, const ColumnLabel& l) {
    DrawnLabel label = l.Label;
    int32_t columnX, y, width, height, x, cy, cw, ch;
    if (w.ControlBounds(IDC_ACC_STATUS_TEXT, columnX, y, width, height) && w.ControlBounds(label.Control, x, cy, cw, ch))
        label.X = l.RightOfBox ? x + CheckBoxLabelOffset : columnX;
    return label;
}

std::vector<DrawnLabel> WindowLabels(const DialogControls& w) {
    std::vector<DrawnLabel> labels(std::begin(kLabels), std::end(kLabels));
    for (const ColumnLabel& l : kColumnLabels) labels.push_back(InColumn(w, l));
    return labels;
}

// A record read from the form; its password does not outlive it.
struct FormRecord {
    Account A{};
    FormRecord() { A.DomainIndex = -1; }
    ~FormRecord() {
        volatile char* p = A.Password;
        for (size_t i = 0; i < sizeof A.Password; ++i) p[i] = 0;
    }
    FormRecord(const FormRecord&) = delete;
    FormRecord& operator=(const FormRecord&) = delete;
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

int AccountsInUse() {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    int32_t count = Prefs.AccountCount;
    return count < 0 ? 0 : (count > MaxAccounts ? MaxAccounts : count);
}

bool Donator() {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    return Prefs.IsDynDNSDonator != 0;
}

int DomainRows() {
    int n = 0;
    while (DomainTable[n].DomainName) ++n;
    return n;
}

// A host name typed with the chosen domain on its end is taken without it,
// so that the request does not carry the domain twice.
std::string WithoutDomain(const std::string& host, const DomainEntry* domain) {
    if (!domain || (domain->DomainFlags & FullHostName)) return host;
    std::string suffix = std::string(".") + domain->DomainName;
    if (host.size() <= suffix.size()) return host;
    if (!SameNoCase(host.substr(host.size() - suffix.size()), suffix)) return host;
    return host.substr(0, host.size() - suffix.size());
}

void SetLimitedText(DialogControls& w, int32_t id, const std::string& text, int32_t limit) {
    w.SetTextLimit(id, limit);
    w.SetText(id, text.size() > static_cast<size_t>(limit) ? text.substr(0, static_cast<size_t>(limit)) : text);
}

// The form of a new entry starts on the first domain of the list, the one a
// template without the list always gave.
void SelectDefaultDomain(DialogControls& w) {
    if (w.Selection(IDC_ACC_DOMAIN) == NoSelection && w.EntryCount(IDC_ACC_DOMAIN) > 0) w.Select(IDC_ACC_DOMAIN, 0);
}

void ShowSelectedAccount(DialogControls& w) {
    int32_t entry = w.Selection(IDC_ACC_LIST);
    if (entry >= 1) {
        FormRecord copy;
        bool found = false;
        {
            std::lock_guard<std::recursive_mutex> lock(RecordsLock());
            if (entry - 1 < AccountsInUse()) {
                copy.A = AccountTable[entry - 1];
                found = true;
            }
        }
        if (found) {
            ShowAccountInForm(&copy.A, w);
            return;
        }
    }
    ShowAccountInForm(nullptr, w);
    SelectDefaultDomain(w);
    UpdateAccountButtons(w);
}

// What goes into the account's requests differs.
bool SentDifferently(const Account& a, const Account& b) {
    return FieldText(a.UserName) != FieldText(b.UserName) || FieldText(a.Password) != FieldText(b.Password) ||
           FieldText(a.HostName) != FieldText(b.HostName) || a.Domain != b.Domain;
}

bool SameForm(const Account& a, const Account& b) {
    return !SentDifferently(a, b) && a.Wildcards == b.Wildcards && a.BackupMX == b.BackupMX &&
           FieldText(a.MailExtender) == FieldText(b.MailExtender);
}

void AddOrUpdateAccount(DialogControls& w);

// OK with an account in the form that the table does not hold yet takes it
// first, as 1030 would; a half-filled form is said to be one, and the window
// stays open. False: the window stays.
bool TakeTheForm(DialogControls& w) {
    FormRecord form;
    ReadAccountForm(form.A, w);
    const Account& a = form.A;
    if (!a.UserName[0] && !a.Password[0] && !a.HostName[0]) return true;
    std::string missing;
    auto need = [&missing](bool present, const char* what) {
        if (!present) missing += (missing.empty() ? "" : "、") + std::string(what);
    };
    need(a.UserName[0], "用户名");
    need(a.Password[0], "密码");
    if (w.HasControl(IDC_ACC_HOST_NAME)) need(a.HostName[0], "主机名");
    if (w.HasControl(IDC_ACC_DOMAIN)) need(a.Domain, "域名");
    if (!missing.empty()) {
        std::string text = "这个帐号还没有填完整，缺少" + missing + "。\n填完后按“确定”保存；不要这个帐号，请清空表单。";
        w.ShowMessageBox(text.c_str(), "Skyvane帐号设定");
        return false;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        int index = -1;
        if (FindAccountByUserName(a, &index)) {
            if (SameForm(AccountTable[index], a)) return true;
        } else if (AccountsInUse() >= MaxAccounts) {
            w.ShowMessageBox(kFullNote.Label.Text, "Skyvane帐号设定");
            return false;
        }
    }
    AddOrUpdateAccount(w);
    return true;
}

void AddOrUpdateAccount(DialogControls& w) {
    FormRecord form;
    ReadAccountForm(form.A, w);
    if (!form.A.UserName[0] || !form.A.Password[0]) return;
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        int index = -1;
        if (FindAccountByUserName(form.A, &index)) {
            Account& old = AccountTable[index];
            // The service still knows this name at the address registered
            // last: keep it, so an unchanged address is not sent again. A
            // change of anything the request carries for the name (host,
            // domain, wildcards, mail exchanger, backup MX) starts from
            // nothing and is sent at the next pass.
            // A server turned it away for its login or its host: a new one
            // is worth a try.
            if (SentDifferently(old, form.A)) form.A.Update = 1;
            if (old.Domain == form.A.Domain && FieldText(old.HostName) == FieldText(form.A.HostName) &&
                old.Wildcards == form.A.Wildcards && FieldText(old.MailExtender) == FieldText(form.A.MailExtender) &&
                old.BackupMX == form.A.BackupMX) {
                form.A.CurrentIP = old.CurrentIP;
                form.A.LastIP = old.LastIP;
                form.A.LastUpdate = old.LastUpdate;
                form.A.LastResult = old.LastResult;
            }
            old = form.A;
        } else {
            int count = AccountsInUse();
            if (count >= MaxAccounts) return;  // the button is disabled then
            // New, whichever account the hidden flag showed before.
            form.A.Update = 1;
            AccountTable[count] = form.A;
            Prefs.AccountCount = count + 1;
        }
    }
    FillAccountList(w);
}

void DeleteSelectedAccount(DialogControls& w) {
    int32_t entry = w.Selection(IDC_ACC_LIST);
    if (entry < 1) return;
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        int count = AccountsInUse();
        int i = entry - 1;
        if (i >= count) return;
        for (; i + 1 < count; ++i) AccountTable[i] = AccountTable[i + 1];
        // The record behind the table means nothing; its password goes.
        AccountTable[count - 1] = Account{};
        Prefs.AccountCount = count - 1;
    }
    FillAccountList(w);
}

// What the engine reported meanwhile, applied on the window's thread.
std::mutex g_liveLock;
DialogControls* g_live = nullptr;
bool g_statusChanged = false;
bool g_updateCleared = false;

void ApplyLiveChanges(DialogControls& w) {
    bool status, cleared;
    {
        std::lock_guard<std::mutex> lock(g_liveLock);
        status = g_statusChanged;
        cleared = g_updateCleared;
        g_statusChanged = g_updateCleared = false;
    }
    if (!status && !cleared) return;
    int32_t entry = w.Selection(IDC_ACC_LIST);
    if (entry < 1) return;
    // The selected account's own record holds the news (the engine wrote it
    // there first), whichever position the report named.
    std::string text;
    int32_t update;
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        if (entry - 1 >= AccountsInUse()) return;
        const Account& a = AccountTable[entry - 1];
        text = FieldText(a.StatusText);
        update = a.Update;
    }
    if (status) w.SetText(IDC_ACC_STATUS_TEXT, text);
    if (cleared && update == 0) w.SetChecked(IDC_ACC_UPDATE_FLAG, false);
}

void Reinitialise(DialogControls& w) {
    StopTimer(IDT_UPDATE);
    StopTimer(IDT_VERSION);
    FillDomainList(w);
    FillAccountList(w);
    w.BringToForeground();
}

class AccountsLogic : public DialogLogic {
public:
    void Initialise(DialogControls& w) override {
        AccountsWindow = &w;
        {
            std::lock_guard<std::mutex> lock(g_liveLock);
            g_live = &w;
            g_statusChanged = g_updateCleared = false;
        }
        BeginSettingsEdit(EditSession::Accounts);
        bitmapReported_ = false;
        // The window paints the same picture with its labels on it.
        w.SetVisible(IDC_ACC_BACKGROUND, false);
        Reinitialise(w);
        PrepareLabelFont(w);
    }

    void FocusReceived(DialogControls& w) override { Reinitialise(w); }

    void Command(DialogControls& w, int32_t id, int32_t code) override {
        switch (id) {
            case IDC_ACC_USER_NAME:
            case IDC_ACC_PASSWORD:
            case IDC_ACC_HOST_NAME:
                if (code == EditUpdate) UpdateAccountButtons(w);
                break;
            case IDC_ACC_DOMAIN:
                if (code == SelectionChange) UpdateAccountButtons(w);
                break;
            case IDC_ACC_LIST:
                if (code == SelectionChange) ShowSelectedAccount(w);
                break;
            case IDC_ACC_ADD:
                if (code == Clicked) AddOrUpdateAccount(w);
                break;
            case IDC_ACC_DELETE:
                if (code == Clicked) DeleteSelectedAccount(w);
                break;
            case IDC_ACC_SIGN_UP:
                if (code == Clicked) OpenSignUpPage(w);
                break;
            case IDOK:
                if (!TakeTheForm(w)) break;
                EndSettingsEdit(EditSession::Accounts, true);
                BindAccounts(AccountStore, true);
                SaveSettings();
                w.DestroyWindow();
                break;
            case IDCANCEL:
                // Exactly what was stored comes back, then the registry's word.
                EndSettingsEdit(EditSession::Accounts, false);
                LoadSettings();
                w.DestroyWindow();
                break;
            default: break;
        }
    }

    bool PaintsItself() const override { return true; }

    void Paint(DialogControls& w, DialogCanvas& canvas) override {
        ApplyLiveChanges(w);
        std::vector<DrawnLabel> labels = WindowLabels(w);
        PaintBackground(w, canvas, IDB_ACCOUNTS_BACK, labels.data(), labels.size(), bitmapReported_);
        if (AccountsInUse() >= MaxAccounts) {
            DrawnLabel note = PlaceLabel(w, InColumn(w, kFullNote));
            canvas.SetTextColor(Rgb(192, 0, 0));
            canvas.DrawText(note.X, note.Y, note.Text);
        }
    }

    void Destroyed() override {
        {
            std::lock_guard<std::mutex> lock(g_liveLock);
            g_live = nullptr;
        }
        AccountsWindow = nullptr;
        // Gone without OK: its edits are not kept.
        EndSettingsEdit(EditSession::Accounts, false);
        ResetTimers();
    }

private:
    bool bitmapReported_ = false;
};

AccountsLogic g_logic;
}  // namespace

void ShowAccountsWindow() { ShowSettingsWindow(AccountsWindow, IDD_ACCOUNTS, g_logic, IDC_ACC_UPDATE_FLAG); }

void FillDomainList(DialogControls& w) {
    bool all = Donator();
    w.ClearEntries(IDC_ACC_DOMAIN);
    for (int row = 0; DomainTable[row].DomainName; ++row)
        if (all || !(DomainTable[row].DomainFlags & MembersOnly))
            w.AddEntry(IDC_ACC_DOMAIN, DomainTable[row].DomainName, row);
}

void FillAccountList(DialogControls& w) {
    w.ClearEntries(IDC_ACC_LIST);
    w.AddEntry(IDC_ACC_LIST, LoadText(IDS_NEW_ACCOUNT), 0);
    std::string disabled = LoadText(IDS_ACCOUNT_DISABLED);
    std::string rows[MaxAccounts];
    int count;
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        count = AccountsInUse();
        for (int i = 0; i < count; ++i)
            rows[i] = FieldText(AccountTable[i].UserName) + (AccountTable[i].Update == 0 ? disabled : "");
    }
    for (int i = 0; i < count; ++i) w.AddEntry(IDC_ACC_LIST, rows[i], i + 1);

    FormRecord empty;
    ShowAccountInForm(&empty.A, w);
    SelectDefaultDomain(w);
    UpdateAccountButtons(w);
    // A new account takes part in updates.
    w.SetChecked(IDC_ACC_UPDATE_FLAG, true);
    w.SetEnabled(IDC_ACC_ADD, false);
    w.SetEnabled(IDC_ACC_DELETE, false);
    w.Repaint();
}

void ShowAccountInForm(const Account* account, DialogControls& w) {
    FormRecord copy;
    if (account) {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        copy.A = *account;
    }
    const Account& a = copy.A;
    w.SetChecked(IDC_ACC_UPDATE_FLAG, !account || a.Update != 0);
    if (account) {
        int32_t position = NoSelection;
        if (a.Domain) {
            int32_t row = static_cast<int32_t>(a.Domain - DomainTable);
            for (int32_t i = 0; i < w.EntryCount(IDC_ACC_DOMAIN); ++i)
                if (w.EntryData(IDC_ACC_DOMAIN, i) == row) position = i;
        }
        w.Select(IDC_ACC_DOMAIN, position);
    }
    // The login first: each text change re-checks the buttons, and 1030 must
    // not take a text from the old login against the new table.
    SetLimitedText(w, IDC_ACC_USER_NAME, FieldText(a.UserName), 32);
    SetLimitedText(w, IDC_ACC_PASSWORD, FieldText(a.Password), 32);
    SetLimitedText(w, IDC_ACC_HOST_NAME, FieldText(a.HostName), 80);
    w.SetChecked(IDC_ACC_WILDCARDS, a.Wildcards != 0);
    SetLimitedText(w, IDC_ACC_MAIL_EXCHANGER, FieldText(a.MailExtender), 80);
    w.SetChecked(IDC_ACC_BACKUP_MX, a.BackupMX != 0);
    w.SetText(IDC_ACC_STATUS_TEXT, FieldText(a.StatusText));
    UpdateAccountButtons(w);
}

void ReadAccountForm(Account& a, DialogControls& w) {
    a.Update = w.Checked(IDC_ACC_UPDATE_FLAG) ? 1 : 0;
    a.RetryDelay = 0;
    int32_t s = w.Selection(IDC_ACC_DOMAIN);
    a.Domain = nullptr;
    a.DomainIndex = -1;
    if (s >= 0) {
        // The list's item data is the row; without the list, position 0
        // stands for the first row the list would show.
        int32_t row = w.HasControl(IDC_ACC_DOMAIN) ? w.EntryData(IDC_ACC_DOMAIN, s) : (Donator() ? s : s + 1);
        if (row >= 0 && row < DomainRows()) {
            a.Domain = &DomainTable[row];
            SetFieldText(a.Server, DomainTable[row].DomainName);
            a.DomainIndex = row;
        }
    }
    std::string host = w.Text(IDC_ACC_HOST_NAME);
    if (host.size() > 80) host.resize(80);
    SetFieldText(a.HostName, WithoutDomain(host, a.Domain));
    SetFieldText(a.UserName, w.Text(IDC_ACC_USER_NAME));
    std::string password = w.Text(IDC_ACC_PASSWORD);
    SetFieldText(a.Password, password);
    std::fill(password.begin(), password.end(), '\0');
    a.Wildcards = w.Checked(IDC_ACC_WILDCARDS) ? 1 : 0;
    SetFieldText(a.MailExtender, w.Text(IDC_ACC_MAIL_EXCHANGER));
    a.BackupMX = w.Checked(IDC_ACC_BACKUP_MX) ? 1 : 0;
    SetFieldText(a.StatusText, w.Text(IDC_ACC_STATUS_TEXT));
}

void UpdateAccountButtons(DialogControls& w) {
    FormRecord form;
    ReadAccountForm(form.A, w);
    const UpdateSystem* system = form.A.Domain ? form.A.Domain->System : nullptr;
    w.SetEnabled(IDC_ACC_SIGN_UP, system && system->SignUpUrl && system->SignUpUrl[0]);
    const char* t = system ? system->UpdateTemplate : nullptr;
    w.SetEnabled(IDC_ACC_WILDCARDS, t && std::strstr(t, "###WILDCARD###"));
    w.SetEnabled(IDC_ACC_MAIL_EXCHANGER, t && std::strstr(t, "###MAILEXT###"));
    w.SetEnabled(IDC_ACC_BACKUP_MX, t && std::strstr(t, "###BACKUPMX###"));

    bool filled = form.A.UserName[0] && form.A.Password[0];
    bool known = filled && FindAccountByUserName(form.A);
    // A full table takes no new account; the window says so.
    bool enable = filled && (known || AccountsInUse() < MaxAccounts);
    w.SetEnabled(IDC_ACC_ADD, enable);
    if (enable) w.SetText(IDC_ACC_ADD, LoadText(known ? IDS_BUTTON_UPDATE : IDS_BUTTON_ADD));
    w.SetEnabled(IDC_ACC_DELETE, w.Selection(IDC_ACC_LIST) >= 1);
}

bool FindAccountByUserName(const Account& account, int* index) {
    std::string name = FieldText(account.UserName);
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    int count = AccountsInUse();
    for (int i = 0; i < count; ++i) {
        if (SameNoCase(FieldText(AccountTable[i].UserName), name)) {
            if (index) *index = i;
            return true;
        }
    }
    if (index) *index = -1;
    return false;
}

void OpenSignUpPage(DialogControls& w) {
    FormRecord form;
    ReadAccountForm(form.A, w);
    const UpdateSystem* system = form.A.Domain ? form.A.Domain->System : nullptr;
    if (system && system->SignUpUrl && system->SignUpUrl[0]) OsOpenWebPage(OsDesktopMainWindow(), system->SignUpUrl);
}

void AccountsStatusChanged(int index) {
    if (index < 0) return;
    std::lock_guard<std::mutex> lock(g_liveLock);
    if (!g_live) return;
    g_statusChanged = true;
    g_live->Repaint();
}

void AccountsUpdateCleared(int index) {
    if (index < 0) return;
    std::lock_guard<std::mutex> lock(g_liveLock);
    if (!g_live) return;
    g_updateCleared = true;
    g_live->Repaint();
}
