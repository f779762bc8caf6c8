// Loading and saving the preferences and accounts, and the start sequence.
#pragma once

class RegistryStore;
struct Account;
struct Preferences;

void BindPreferences(RegistryStore& store);
void BindAccounts(RegistryStore& store, bool currentLayout);
// true when the preference load found values missing (new settings).
bool LoadSettings();
void SaveSettings();
void InitSettings();
// RecordsLock() held: a stored account count outside 0..MaxAccounts becomes
// the nearer end, told once in the log for each such value.
void KeepAccountCountInTable();

// A window that edits the records in place holds an edit session from its
// opening until its OK or Cancel: the accounts window over the account table
// and its count, the properties window over the other preferences. Meanwhile
// the records as stored are kept aside; every load and save works on those,
// so no other save (a pass, the other window, the exit) stores the window's
// unconfirmed edits and a pass's outcome still reaches the disk. All under
// RecordsLock().
enum class EditSession { Accounts, Preferences };
void BeginSettingsEdit(EditSession session);
// keepEdits: the window's OK, what it holds counts as stored from now on;
// otherwise what was stored comes back (Cancel, or a window gone without
// OK). Nothing happens when the session is not open.
void EndSettingsEdit(EditSession session, bool keepEdits);
// What the window holds counts as stored from now on; the session stays
// open (restore defaults, which stores at once).
void KeepSettingsEdits(EditSession session);
bool SettingsEditOpen();
// RecordsLock() held. While the accounts session is open: the stored account
// in use with the configuration of that record (where a pass's outcome
// belongs); null otherwise.
Account* StoredAccountLike(const Account& configuration);
// RecordsLock() held. While the preferences session is open: the stored
// preferences, for what the engine changes in them; null otherwise.
Preferences* StoredPreferences();

// Both on HKEY_LOCAL_MACHINE, Software\Quillon Inc\Skyvane: the preference
// bindings (made once by InitSettings) and those of the accounts in use.
extern RegistryStore PreferenceStore;
extern RegistryStore AccountStore;

// The settings changed outside: loaded again, or, while the last save could
// not write (a full disk), merged into what the program holds, as a save
// does, so that nothing it has not stored yet is lost.
void ReloadSettings();
// Whether the last save could not write the settings.
bool SettingsUnsaved();
