// An update pass over every account in use, and its schedule.
#pragma once
#include "engine/pass_state.h"

int RunUpdatePass(PassKind kind);
