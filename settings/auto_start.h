// The entry that starts the client when the user logs on.
#pragma once
#include <cstdint>

// Makes the value "Skyvane" of the per-user Run key (and the session's own
// log-on entry) match enable; reports only through the event log.
void SetAutoStart(int32_t enable);
