// Test environment for whole update passes: a registry of its own, the
// exchange environment, recorded tray and timer requests, and the stand-in
// update services on 127.0.0.1 with every server host moved there.
#pragma once
#include <string>
#include <vector>

#include "core/records.h"
#include "support/exchange_support.h"
#include "support/recording_hooks.h"
#include "support/scratch_registry.h"
#include "tools/standin/scripted_server.h"
#include "tools/standin/update_services.h"

// The public address the machine's only interface reports.
inline constexpr char InterfaceAddressText[] = "203.0.113.7";

class PassEnvironment {
public:
    PassEnvironment();
    ~PassEnvironment();

    // An account on the first ordinary domain that the stand-in knows, with
    // password "secret"; the account store is bound again for the new count.
    Account& Add(int index, const std::string& user, const std::string& host = std::string());
    void BindAccounts();

    // 1: a dial-up connection is up, 0: none, -1: no dial-up library.
    void SetDialUp(int state);

    // Update and offline requests the stand-in received (address checks left out).
    std::vector<std::string> UpdateRequests() const;
    // Whether a save of the settings began since the start.
    bool Saved() const;
    // The last flashing request: 1 on, 0 off, -1 none.
    int LastFlashing() const;
    // Intervals with which IDT_UPDATE was armed, in order.
    std::vector<uint32_t> UpdateTimerArms() const;

    ScratchRegistry scratch;
    ExchangeEnvironment env;
    RecordingHooks hooks;
    standin::UpdateServices services;
    standin::ScriptedServer server;
};
