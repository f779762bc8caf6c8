// The accounts window (dialog 119): adding, changing and removing the
// accounts of the table, written against the window layer only.
#pragma once
#include "core/records.h"
#include "ui/dialog_controls.h"

// Null while the window does not exist.
extern DialogControls* AccountsWindow;

// Creates the window if needed, hides 1034 and shows it; an open window is
// only shown again.
void ShowAccountsWindow();

void FillDomainList(DialogControls& window);
void FillAccountList(DialogControls& window);
// account null: an empty form for a new account.
void ShowAccountInForm(const Account* account, DialogControls& window);
void ReadAccountForm(Account& account, DialogControls& window);
void UpdateAccountButtons(DialogControls& window);
// Whether an account in use has that user name (ASCII letters compared
// without case); its index or -1.
bool FindAccountByUserName(const Account& account, int* index = nullptr);
void OpenSignUpPage(DialogControls& window);

// What the window hears from the update engine (any thread): the status of
// the account at index changed, or its Update flag was cleared. The form
// follows at the window's next paint, on its own thread.
void AccountsStatusChanged(int index);
void AccountsUpdateCleared(int index);
