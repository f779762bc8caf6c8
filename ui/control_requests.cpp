// Control requests run the same commands as the tray menu, on the main
// thread, and describe the accounts from a copy taken under the records lock.
#include "ui/control_requests.h"

#include <cstdio>
#include <vector>

#include "core/pass_state.h"
#include "core/text_format.h"
#include "os/clock.h"
#include "engine/pass_gate.h"
#include "engine/worker_threads.h"
#include "core/event_log.h"
#include "resources/resource.h"
#include "core/records.h"
#include "ui/main_window.h"
#include "ui/tray.h"

namespace {
// Takes a plain integer, so a state outside the four named ones still gets a text, "no icon".
const char* StateName(int32_t state) {
    switch (state) {
        case TrayDisabled: return "disabled";
        case TrayEnabled: return "enabled";
        case TrayConnecting: return "connecting";
        case TrayFailed: return "failed";
        default: return "no icon";
    }
}

// Zero stands for a time that was not recorded; a time the system cannot break down also reads
// "never".
std::string LocalTime(int32_t time) {
    OsLocalTimeParts t;
    if (time == 0 || !OsBreakDownLocalTime(time, t)) return "never";
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                  t.Second);
    return text;
}

// One line of text whatever the service answered.
std::string OneLine(std::string text) {
    // Changes the by-value parameter in place, so the caller's text stays as it was. Each
    // character is replaced singly: "a\r\nb" becomes "a", two spaces, "b".
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

std::string LogText() {
    std::string out = "ok\n";
    for (const std::string& line : LogLines()) out += line + "\n";
    return out;
}
}  // namespace

std::string AccountsReport() {
    std::vector<Account> accounts;
    {
        // The lock is held for the copy alone; the text below is built after its release, so
        // formatting does not hold up other users of the records.
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        // Clamped before it serves as a pointer offset: a count of -1 copies nothing, one above
        // MaxAccounts copies MaxAccounts entries.
        int n = Prefs.AccountCount < 0 ? 0 : (Prefs.AccountCount > MaxAccounts ? MaxAccounts : Prefs.AccountCount);
        accounts.assign(AccountTable, AccountTable + n);
    }
    std::string out;
    if (accounts.empty()) out += "no account is set up\n";
    for (size_t i = 0; i < accounts.size(); ++i) {
        // A reference, so that the wipe at the end of the loop reaches the vector's own element
        // and not another copy.
        Account& a = accounts[i];
        // Numbered from 1 for the reader: table index 0 is shown as "account 1".
        out += "account " + std::to_string(i + 1) + ": " + a.UserName + (a.Update ? "" : " (not updated)") + "\n";
        out += std::string("  host name:    ") + a.HostName + "\n";
        out += std::string("  domain:       ") + a.Server + "\n";
        out += "  last address: " + (a.LastIP ? DottedText(a.LastIP) : std::string("none")) + "\n";
        out += "  last update:  " + LocalTime(a.LastUpdate) + "\n";
        out += "  status:       " + OneLine(a.StatusText) + "\n";
        // The copy held a password: wipe it.
        for (char& c : a.Password) c = '\0';
    }
    return out;
}

// With three passes asked for and two ended the answer is "ok", then "3 2" on the second line.
std::string PassesAnswer() { return "ok\n" + std::to_string(PassTurnsAsked()) + " " + std::to_string(PassTurnsEnded()) + "\n"; }

std::string AnswerControlRequest(const std::string& request) {
    if (request == "report") {
        std::string tooltip;
        // Also fills the tooltip, so it has to run before the tray line is put together.
        int32_t state = ShownTrayState(&tooltip);
        std::string out = "ok\n";
        out += std::string("client: ") + (Disabled ? "disabled" : "enabled") +
               (PassIdle ? "" : ", update pass running") + "\n";
        out += std::string("tray: ") + StateName(state) + (tooltip.empty() ? "" : " - " + tooltip) + "\n";
        // AccountsReport adds no "ok" line of its own; the one that started out serves the whole
        // answer.
        return out + AccountsReport();
    }
    if (request == "log") return LogText();
    if (request == "passes") return PassesAnswer();
    if (request == "update") {
        if (Disabled) return "fail\nSkyvane Client 被禁用,不能使用该功能!\n";
        // Read before the start below, since the new thread may change PassIdle and the answer has
        // to tell what was so beforehand.
        bool running = !PassIdle;
        // Asked from a shell, which is told the outcome: no announcement box.
        // A pass under way is followed by the forced one.
        StartUpdateThread(Forced);
        return running ? "ok\nan update pass is running; the forced update follows it\n"
                       : "ok\nforced update started\n";
    }
    if (request == "reload") {
        MainWindowCommand(IDM_RELOAD_SETTINGS);
        return "ok\nthe client loads the settings again at its next quiet point\n";
    }
    // pause and continue are second names, answered by one nested call with the name matched
    // below.
    if (request == "pause") return AnswerControlRequest("disable");
    if (request == "continue") return AnswerControlRequest("enable");
    if (request == "enable") {
        // Repeating the command counts as success and does not run EnableClient again.
        if (!Disabled) return "ok\nthe client is enabled already\n";
        EnableClient();
        return "ok\nthe client is enabled\n";
    }
    if (request == "disable") {
        if (Disabled) return "ok\nthe client is disabled already\n";
        DisableClient();
        return "ok\nthe client is disabled\n";
    }
    if (request == "quit") {
        MainWindowCommand(IDM_EXIT);
        return "ok\nthe client ends\n";
    }
    // Requests are matched exactly, so "Update" or "update " with a trailing space ends here too.
    return std::string();
}
