// The pass test environment.
#include "support/pass_environment.h"

#include <cstring>
#include <mutex>

#include "core/pass_state.h"
#include "core/update_tables.h"
#include "engine/interface_detection.h"
#include "os/net.h"
#include "os_fake/dialup_fake.h"
#include "core/load_text.h"
#include "resources/resource.h"
#include "settings/registry_store.h"
#include "settings/settings_persistence.h"

namespace {
int OnePublicInterface(unsigned char* area, int size) {
    if (size < InterfaceEntrySize) return 0;
    MakeInterfaceEntry(area, 1, Address(InterfaceAddressText));
    return InterfaceEntrySize;
}
}  // namespace

PassEnvironment::PassEnvironment() {
    ForceNextUpdate = 0;
    OsSetInterfaceSourceForTests(OnePublicInterface);
    PreferenceStore.Clear();
    AccountStore.Clear();
    BindPreferences(PreferenceStore);
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        Prefs.AccountCount = 0;
        Prefs.AutoStart = 0;
    }
    // The responder is set before the server starts, so no request comes in without one. The port
    // is read after the start, when the server is running.
    server.SetResponder(services.Responder());
    server.Start();
    env.PointEndpointsAt(server.Port());
    BindAccounts();
}

PassEnvironment::~PassEnvironment() {
    server.Stop();
    UnloadDialUpLibrary();
    ResetFakeDialUp();
    OsSetInterfaceSourceForTests(nullptr);
    PreferenceStore.Clear();
    AccountStore.Clear();
    // As a local of the body, the lock is released before the members are destroyed.
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    Prefs.AccountCount = 0;
}

Account& PassEnvironment::Add(int index, const std::string& user, const std::string& host) {
    // Without a host the user name serves as label: user "r1" gets host "r1" and the full name
    // "r1." plus the domain.
    std::string label = host.empty() ? user : host;
    Account& a = MakeAccount(index, user.c_str(), "secret", label.c_str());
    services.AddAccount({user, "secret", FullHost(label.c_str()), true});
    BindAccounts();
    return a;
}

void PassEnvironment::BindAccounts() { ::BindAccounts(AccountStore, true); }

void PassEnvironment::SetDialUp(int state) {
    // Unloaded first, so that the load below meets the new script. A state of 2 scripts two
    // connections, 0 keeps the script's own default count, and -1 marks the library absent and
    // skips the load.
    UnloadDialUpLibrary();
    FakeDialUpScript ras;
    ras.Present = state >= 0;
    if (state > 0) ras.Connections = static_cast<uint32_t>(state);
    ScriptFakeDialUp(ras);
    if (state >= 0) LoadDialUpLibrary();
}

std::vector<std::string> PassEnvironment::UpdateRequests() const {
    std::vector<std::string> out;
    for (const std::string& r : server.Requests())
        if (r.find("/nic/") != std::string::npos) out.push_back(r);
    return out;
}

bool PassEnvironment::Saved() const {
    return env.LogFileText().find(LoadText(IDS_STORE_PREFS)) != std::string::npos;
}

int PassEnvironment::LastFlashing() const {
    // Later events override earlier ones: arm, stop, arm ends at 1. Arming this timer with an
    // interval other than 500 does not count.
    int last = -1;
    for (const std::string& e : hooks.Events()) {
        if (e == "arm " + std::to_string(IDT_FLASH) + " 500") last = 1;
        if (e == "stop " + std::to_string(IDT_FLASH)) last = 0;
    }
    return last;
}

std::vector<uint32_t> PassEnvironment::UpdateTimerArms() const {
    std::vector<uint32_t> out;
    // The space at the end keeps ids apart: with id 1, "arm 1 " does not match "arm 12 500", and
    // from "arm 1 30000" it leaves 30000.
    std::string prefix = "arm " + std::to_string(IDT_UPDATE) + " ";
    for (const std::string& e : hooks.Events())
        if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(static_cast<uint32_t>(std::stoul(e.substr(prefix.size()))));
    return out;
}
