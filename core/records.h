// The persistent records: the account table and the preferences, with the one
// lock that every thread takes around reading or writing them.
#pragma once
#include <cstdint>
#include <mutex>

struct DomainEntry;

constexpr int MaxAccounts = 32;

struct Account {
    char HostName[81];
    char Server[81];
    int32_t DomainIndex;
    const DomainEntry* Domain;
    char UserName[33];
    char Password[33];
    char MailExtender[81];
    int32_t Update;
    int32_t Wildcards;
    int32_t BackupMX;
    uint32_t CurrentIP;   // network byte order
    uint32_t LastIP;      // network byte order
    int32_t LastUpdate;   // seconds since 1970 UTC
    char StatusText[1025];
    int32_t LastResult;
    uint32_t RetryDelay;  // milliseconds
};

struct Preferences {
    int32_t AutoStart;
    int32_t StartDisabled;
    int32_t ShowTrayIcon;
    int32_t IsDynDNSDonator;
    int32_t SleepTime;
    int32_t UseProxy;
    int32_t Connection;
    int32_t Interface;
    char OfflineIP[16];
    char ProxyServer[81];
    int32_t ProxyPort;
    int32_t UseBasicAuthentication;
    char ProxyUser[33];
    char ProxyPassword[33];
    int32_t VersionCheck;
    int32_t FirstCheck;
    int32_t DaysToForcedUpdate;
    char HelpURL[512];
    int32_t AccountCount;
    char LastVersion[16];
};

// Everything zero or empty at process start; the settings load fills in the
// defaults.
extern Account AccountTable[MaxAccounts];
extern Preferences Prefs;

// Guards AccountTable and Prefs: short record reads and writes, and the whole
// load and save passes. Never held across network I/O.
std::recursive_mutex& RecordsLock();

// The defaults of a fresh record, as a new account or a reset preference set.
void SetAccountDefaults(Account& account);
void SetPreferenceDefaults(Preferences& prefs);
