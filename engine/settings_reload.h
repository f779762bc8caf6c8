// Reloads of the settings asked for from outside the program (skyvane-reg
// after writing the product key, SIGHUP), made at a quiet point: no update
// pass running or waiting, no settings window open with unsaved edits.
#pragma once

// Main thread. Reloads now when it is quiet, else retries with timer
// IDT_RELOAD until it is.
void RequestSettingsReload();
// The expiry of IDT_RELOAD.
void RetrySettingsReload();
// Tests only: a request is waiting for its quiet point.
bool SettingsReloadPending();
