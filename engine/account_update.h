// One account's update: address detection, request, reply, outcome.
#pragma once
#include <cstdint>

#include "core/pass_state.h"
#include "core/records.h"

void UpdateAccount(Account& account, PassKind kind);
// (now - time) / 60, truncating toward zero.
int32_t MinutesSince(int32_t time);
