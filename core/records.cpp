// The global records and their defaults.
#include "core/records.h"

#include <cstring>
#include <string>

#include "core/update_tables.h"

// Defines the shared records and gives them their defaults. The default setters take no lock
// themselves, so a caller resetting a shared record holds RecordsLock.
Account AccountTable[MaxAccounts];
Preferences Prefs;

std::recursive_mutex& RecordsLock() {
    static std::recursive_mutex lock;
    return lock;
}

namespace {
template <size_t N>
void CopyText(char (&field)[N], const char* text) {
    // strncpy leaves no terminator when text fills the field, hence the explicit one.
    std::strncpy(field, text, N - 1);
    field[N - 1] = '\0';
}
}  // namespace

void SetAccountDefaults(Account& account) {
    // Clears the old password and Domain pointer too.
    account = Account{};
    account.Update = 1;
}

void SetPreferenceDefaults(Preferences& prefs) {
    prefs = Preferences{};
    prefs.AutoStart = 1;
    prefs.ShowTrayIcon = 1;
    prefs.SleepTime = 60000;
    prefs.Connection = 2;
    CopyText(prefs.OfflineIP, "192.168.0.1");
    prefs.ProxyPort = 80;
    prefs.VersionCheck = 1;
    prefs.FirstCheck = 1;
    prefs.DaysToForcedUpdate = 30;
    // The host is copied now; a later SetEndpoint leaves this URL as it is.
    std::string help = std::string("http://") + EndpointHost(EndpointRole::MakerWeb) + "/support/skyvane/";
    CopyText(prefs.HelpURL, help.c_str());
}
