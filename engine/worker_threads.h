// Detached lowest-priority threads for update passes and version checks.
#pragma once
#include "core/pass_state.h"

void StartUpdateThread(PassKind kind);
void StartVersionCheckThread();
