// skyvane-reg --help: the verbs, and the product's keys and values that a
// user sets up by hand (names, types, defaults, the domain names Server takes).
#include "tools/reg/reg_help.h"

#include <cstdio>

#include "core/update_tables.h"

namespace {
struct ValueHelp {
    const char* Name;
    const char* Type;
    const char* Default;
    const char* Meaning;
};

const ValueHelp Preferences[] = {
    {"AutoStart", "REG_DWORD", "1", "start the client when the user logs in"},
    {"StartDisabled", "REG_DWORD", "0", "1: start disabled (no updates until enabled)"},
    {"ShowTrayIcon", "REG_DWORD", "1", "show the tray icon (status line in a terminal)"},
    {"IsDynDNSDonator", "REG_DWORD", "0", "1: paying member (offers the custom domain)"},
    {"SleepTime", "REG_DWORD", "60000", "check interval in ms when Connection is 2"},
    {"UseProxy", "REG_DWORD", "0", "1: send updates through ProxyServer:ProxyPort"},
    {"Connection", "REG_DWORD", "2", "address from 0 dial-up, 1 network interface, 2 web page"},
    {"Interface", "REG_DWORD", "0", "index of the interface or address-check server"},
    {"OfflineIP", "REG_SZ", "192.168.0.1", "address sent by the offline command"},
    {"ProxyServer", "REG_SZ", "", "HTTP proxy host"},
    {"ProxyPort", "REG_DWORD", "80", "HTTP proxy port"},
    {"UseBasicAuthentication", "REG_DWORD", "0", "kept, not used"},
    {"ProxyUser", "REG_SZ", "", "kept, not used"},
    {"ProxyPassword", "REG_BINARY", "", "kept, not used (stored sealed)"},
    {"VersionCheck", "REG_DWORD", "1", "look for a newer client once a day"},
    {"FirstCheck", "REG_DWORD", "1", "seconds from start to the first update pass"},
    {"DaysToForcedUpdate", "REG_DWORD", "30", "minutes (at least 20) before an unchanged address is sent again"},
    {"HelpURL", "REG_SZ", "", "kept, not used (the maker's support page)"},
    {"LastVersion", "REG_SZ", "", "newest version already announced"},
};

const ValueHelp AccountValues[] = {
    {"Server", "REG_SZ", "", "the account's domain, one of the names below"},
    {"HostName", "REG_SZ", "", "host label, joined with the domain (the full name for custom domains)"},
    {"UserName", "REG_SZ", "", "user name at the update service"},
    {"Password", "REG_SZ", "", "password; stored sealed (REG_BINARY); give it with /d -"},
    {"Update", "REG_DWORD", "1", "0: leave this account out"},
    {"Wildcards", "REG_DWORD", "0", "1: ask for wildcard names below the host"},
    {"MailExtender", "REG_SZ", "", "mail exchanger host"},
    {"BackupMX", "REG_DWORD", "0", "1: ask for backup mail exchanging"},
    {"LastIP", "REG_DWORD", "0", "last registered address (written by the client)"},
    {"LastUpdate", "REG_DWORD", "0", "time of the last update, seconds since 1970 (written by the client)"},
};

const ValueHelp ServerValues[] = {
    {"MakerUpdateHost", "REG_SZ", "", "host[:port] of the maker's update server"},
    {"MakerWebHost", "REG_SZ", "", "host[:port] of the maker's web server"},
    {"DslReportsHost", "REG_SZ", "", "host[:port] of the DSL Reports update host"},
    {"IpCheckHost", "REG_SZ", "", "host[:port] of the address-check site"},
};

template <size_t N>
void PrintValues(const ValueHelp (&values)[N]) {
    for (const ValueHelp& v : values)
        std::printf("    %-22s %-10s %-13s %s\n", v.Name, v.Type, *v.Default ? v.Default : "(empty)", v.Meaning);
}
}  // namespace

const char RegUsageText[] =
    "Usage:\n"
    "  skyvane-reg query KEY [/v NAME | /ve] [/s]\n"
    "  skyvane-reg add KEY [/v NAME | /ve] [/t REG_SZ|REG_DWORD|REG_BINARY] [/d DATA | /d -] [/f]\n"
    "  skyvane-reg delete KEY [/v NAME | /ve | /va] [/f]\n"
    "  skyvane-reg import FILE\n"
    "  skyvane-reg export KEY FILE [/y]\n"
    "  skyvane-reg --help\n"
    "KEY is HKLM\\path or HKCU\\path (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER).\n"
    "/d - reads the data from standard input, without echo on a terminal, so that a password\n"
    "never shows on the command line. The product's passwords are stored sealed.\n";

int PrintRegHelp() {
    std::printf("skyvane-reg: edits the Skyvane Client's settings (the registry hives in its machine root).\n\n%s",
                RegUsageText);
    std::printf(
        "\nAfter a change below the product key a running client is told; it reloads its settings before\n"
        "its next update pass and never writes an older value over the change.\n"
        "\nHKLM\\Software\\Quillon Inc\\Skyvane (preferences):\n");
    std::printf("    %-22s %-10s %-13s %s\n", "value", "type", "default", "meaning");
    PrintValues(Preferences);
    std::printf(
        "\nHKLM\\Software\\Quillon Inc\\Skyvane\\Accounts:\n"
        "    %-22s %-10s %-13s %s\n",
        "Count", "REG_DWORD", "0", "number of accounts in use (subkeys 0 to Count-1)");
    std::printf("\nHKLM\\Software\\Quillon Inc\\Skyvane\\Accounts\\N (one account, N from 0):\n");
    PrintValues(AccountValues);
    std::printf("\n  Server takes one of these domain names:\n");
    for (const DomainEntry* d = DomainTable; d->DomainName; ++d) std::printf("    %s\n", d->DomainName);
    std::printf("\nHKLM\\Software\\Quillon Inc\\Skyvane\\Servers (optional, replace the built-in hosts):\n");
    PrintValues(ServerValues);
    std::printf(
        "\nExample: one account\n"
        "  skyvane-reg add 'HKLM\\Software\\Quillon Inc\\Skyvane\\Accounts\\0' /v UserName /d alice /f\n"
        "  skyvane-reg add 'HKLM\\Software\\Quillon Inc\\Skyvane\\Accounts\\0' /v HostName /d myhost /f\n"
        "  skyvane-reg add 'HKLM\\Software\\Quillon Inc\\Skyvane\\Accounts\\0' /v Server /d %s /f\n"
        "  skyvane-reg add 'HKLM\\Software\\Quillon Inc\\Skyvane\\Accounts' /v Count /t REG_DWORD /d 1 /f\n"
        "  skyvane-reg add 'HKLM\\Software\\Quillon Inc\\Skyvane\\Accounts\\0' /v Password /d - /f\n"
        "  (asks for the password without echo and stores it sealed)\n",
        DomainTable[1].DomainName);
    return 0;
}
