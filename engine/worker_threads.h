// Detached lowest-priority threads for update passes and version checks.
#pragma once
#include "core/pass_state.h"
#include "engine/pass_gate.h"

void StartUpdateThread(PassKind kind);
// What a pass's thread is handed as its argument (its own to delete); a
// version check's thread gets none.
struct PassThreadStart {
    PassKind Kind;
    PassTurnId Turn;
};
void StartVersionCheckThread();
