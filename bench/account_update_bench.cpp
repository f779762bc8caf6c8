// Cost of account updates against the stand-in update server on 127.0.0.1:
// one whole round trip (address, request, exchange, reply), and a pass-sized
// batch of 32 accounts. Wall and CPU time per iteration.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/account_update.h"
#include "core/update_tables.h"
#include "os/net.h"
#include "core/event_log.h"
#include "engine/interface_detection.h"
#include "core/notice_box.h"
#include "core/records.h"
#include "tools/standin/scripted_server.h"
#include "tools/standin/update_services.h"

namespace {

int OnePublicInterface(unsigned char* area, int size) {
    if (size < InterfaceEntrySize) return 0;
    uint32_t address = 0;
    OsParseDottedAddress("203.0.113.7", address);
    MakeInterfaceEntry(area, 1, address);
    return InterfaceEntrySize;
}

// The stand-in with 32 accounts, every endpoint moved to it.
struct Setting {
    standin::UpdateServices services;
    standin::ScriptedServer server;

    Setting() {
        for (int i = 0; i < MaxAccounts; ++i)
            services.AddAccount({"user" + std::to_string(i), "secret", "host" + std::to_string(i) + "." +
                                                                        DomainTable[1].DomainName, false});
        server.SetResponder(services.Responder());
        server.Start();
        std::string target = "127.0.0.1:" + std::to_string(server.Port());
        SetEndpoint(EndpointRole::MakerUpdate, target.c_str());
        SetInterfaceSourceForTests(OnePublicInterface);
        SetNoticeBoxesSuppressed(true);
        VerboseLogging = false;
        std::lock_guard<std::recursive_mutex> l(RecordsLock());
        SetPreferenceDefaults(Prefs);
        Prefs.Connection = 1;
        Prefs.AccountCount = MaxAccounts;
        for (int i = 0; i < MaxAccounts; ++i) {
            Account& a = AccountTable[i];
            SetAccountDefaults(a);
            std::snprintf(a.UserName, sizeof a.UserName, "user%d", i);
            std::strcpy(a.Password, "secret");
            std::snprintf(a.HostName, sizeof a.HostName, "host%d", i);
            a.DomainIndex = 1;
            a.Domain = &DomainTable[1];
        }
    }
    ~Setting() {
        server.Stop();
        SetInterfaceSourceForTests(nullptr);
        ResetEndpoints();
    }
};

// A forced update is always sent, so every iteration is a whole exchange.
void Prepare(Account& a) {
    a.Update = 1;
    a.RetryDelay = 0;
}

void BM_AccountUpdateRoundTrip(benchmark::State& state) {
    Setting setting;
    for (auto _ : state) {
        Prepare(AccountTable[0]);
        UpdateAccount(AccountTable[0], Forced);
        if (AccountTable[0].LastResult != 0) state.SkipWithError("the update failed");
    }
    ResetEventLogForTests();
}
BENCHMARK(BM_AccountUpdateRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ThirtyTwoAccountUpdates(benchmark::State& state) {
    Setting setting;
    for (auto _ : state) {
        for (int i = 0; i < MaxAccounts; ++i) {
            Prepare(AccountTable[i]);
            UpdateAccount(AccountTable[i], Forced);
        }
        if (AccountTable[MaxAccounts - 1].LastResult != 0) state.SkipWithError("an update failed");
    }
    ResetEventLogForTests();
}
BENCHMARK(BM_ThirtyTwoAccountUpdates)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
