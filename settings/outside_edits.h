// Settings edited outside the program (skyvane-reg, regedit) while it runs:
// a save never writes an older value over them.
#pragma once

// Remembers the values of every binding of PreferenceStore and AccountStore
// as they stand in the registry now (after a load, after a save).
void RememberStoredSettings();
// Whether every bound value is still what was last remembered (and no
// binding was added or removed since).
bool StoredSettingsUnchanged();
// After a save's batch has ended: the remembered values are the version of
// the hive that save wrote (or found unchanged).
void NoteStoredVersion();
// Before a save: each bound value that the program left as it was
// remembered but that someone else has changed in the registry since is
// taken from the registry, so the save writes it back unchanged. A value
// both changed keeps the program's. A stored account count changed from
// outside brings its accounts along. Nothing happens while the product key
// does not exist or cannot be opened for writing.
void TakeOutsideEdits();
