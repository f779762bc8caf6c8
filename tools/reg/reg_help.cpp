// skyvane-reg --help: the verbs, and the product's keys and values that a
// user sets up by hand (names, types, defaults, the domain names Server takes).
#include "tools/reg/reg_help.h"

#include <cstdio>

#include "core/update_tables.h"
#include "settings/settings_check.h"

namespace {
// Prints one table row per value. The widths only pad: a name longer than 22 characters pushes the
// later columns right but is not cut. Default must be a real string, since its first character is
// read to show an empty default as "(empty)".
void PrintValues(const KnownValue* values, int count) {
    for (int i = 0; i < count; ++i) {
        const KnownValue& v = values[i];
        std::printf("    %-22s %-10s %-13s %s\n", v.Name, v.TypeName, *v.Default ? v.Default : "(empty)", v.Meaning);
    }
}
}  // namespace

// The extern declaration in reg_help.h gives this constant external linkage; without that include
// a namespace-scope const would be private to this file and reg_main.cpp could not link to it.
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
    // The usage text goes in as an argument, not as the format, so a percent sign added to it
    // later would print as it stands.
    std::printf("skyvane-reg: edits the Skyvane Client's settings (the registry hives in its machine root).\n\n%s",
                RegUsageText);
    std::printf(
        "\nAfter a change below the product key a running client is told; it reloads its settings before\n"
        "its next update pass and never writes an older value over the change.\n"
        "\nHKLM\\Software\\Quillon Inc\\Skyvane (preferences):\n");
    // The heading uses the same widths as PrintValues; change both together or the columns no
    // longer line up.
    std::printf("    %-22s %-10s %-13s %s\n", "value", "type", "default", "meaning");
    PrintValues(KnownPreferences, KnownPreferenceCount);
    std::printf("\nHKLM\\Software\\Quillon Inc\\Skyvane\\Accounts:\n");
    PrintValues(&KnownCount, 1);
    std::printf("\nHKLM\\Software\\Quillon Inc\\Skyvane\\Accounts\\N (one account, N from 0):\n");
    PrintValues(KnownAccountValues, KnownAccountValueCount);
    std::printf("\n  Server takes one of these domain names:\n");
    // The table has no count: an entry with a null DomainName ends it.
    for (const DomainEntry* d = DomainTable; d->DomainName; ++d) std::printf("    %s\n", d->DomainName);
    std::printf("\nHKLM\\Software\\Quillon Inc\\Skyvane\\Servers (optional, replace the built-in hosts):\n");
    PrintValues(KnownServerValues, KnownServerValueCount);
    // This text is a printf format with one %s, filled by the second table entry, so DomainTable
    // needs at least two names. Count is 1 while the key is Accounts\0, because accounts are
    // numbered from 0.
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
