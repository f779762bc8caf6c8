// Loading and saving the preferences and accounts, and the start sequence.
#pragma once

class RegistryStore;

void BindPreferences(RegistryStore& store);
void BindAccounts(RegistryStore& store, bool currentLayout);
// true when the preference load found values missing (new settings).
bool LoadSettings();
void SaveSettings();
void InitSettings();

// A window that edits the records in place (accounts, properties) holds an
// edit session from its opening until its OK or Cancel. Meanwhile a pass
// does not save, because it would store edits that Cancel must still be able
// to throw away; the window's OK saves everything, the pass's outcomes too.
// Taken and checked under RecordsLock(), so a save never begins half-way
// into a session.
void BeginSettingsEdit();
void EndSettingsEdit();
bool SettingsEditOpen();
// The save at the end of a pass: SaveSettings unless an edit session is open.
void SaveSettingsAfterPass();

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

// Tests only: called by SaveSettings between its merge of outside edits
// and its writes.
void SetSaveMergedHookForTests(void (*hook)());
