// Loading and saving the preferences and accounts, and the start sequence.
#pragma once

class RegistryStore;

void BindPreferences(RegistryStore& store);
void BindAccounts(RegistryStore& store, bool currentLayout);
// true when the preference load found values missing (new settings).
bool LoadSettings();
void SaveSettings();
void InitSettings();

// Both on HKEY_LOCAL_MACHINE, Software\Quillon Inc\Skyvane: the preference
// bindings (made once by InitSettings) and those of the accounts in use.
extern RegistryStore PreferenceStore;
extern RegistryStore AccountStore;
