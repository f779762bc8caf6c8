// Stores the settings with one account as the program does, reads them back
// and prints the password it read: the registry is then checked from outside.
#include <cstdio>
#include <cstring>

#include "core/update_tables.h"
#include "core/records.h"
#include "settings/registry_store.h"
#include "settings/settings_persistence.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    InitSettings();
    Prefs.AccountCount = 1;
    SetAccountDefaults(AccountTable[0]);
    std::strcpy(AccountTable[0].Server, DomainTable[1].DomainName);
    std::strcpy(AccountTable[0].HostName, "outside");
    std::strcpy(AccountTable[0].UserName, "viewer");
    std::snprintf(AccountTable[0].Password, sizeof AccountTable[0].Password, "%s", argv[1]);
    AccountTable[0].LastIP = 0x0100000A;
    BindAccounts(AccountStore, true);
    SaveSettings();

    AccountTable[0] = Account{};
    LoadSettings();
    std::printf("%s\n", AccountTable[0].Password);
    return AccountTable[0].Domain == &DomainTable[1] ? 0 : 1;
}
