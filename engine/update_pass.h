// An update pass over every account in use, and its schedule.
#pragma once
#include "engine/pass_gate.h"
#include "core/pass_state.h"

// Asks for a turn, waits for it and runs the pass; returns 0.
int RunUpdatePass(PassKind kind);
// The same for a turn already asked for (StartUpdateThread asks on the
// caller's thread, so passes run in the order the commands came); ends the
// turn.
int RunUpdatePassInTurn(PassKind kind, PassTurnId turn);
