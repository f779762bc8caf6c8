// CPU and wall time of whole update passes over 1, 8 and 32 accounts against
// the stand-in services on 127.0.0.1: every account sending its request, and
// the same accounts when none is due. The settings save at the end of each
// pass is part of what is measured.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "core/pass_state.h"
#include "engine/update_pass.h"
#include "core/update_tables.h"
#include "os/clock.h"
#include "os/net.h"
#include "bench/bench_root.h"
#include "core/event_log.h"
#include "engine/interface_detection.h"
#include "core/notice_box.h"
#include "core/records.h"
#include "settings/registry_store.h"
#include "settings/settings_persistence.h"
#include "tools/standin/scripted_server.h"
#include "tools/standin/update_services.h"

namespace {

// An address from the range reserved for documentation, so it belongs to no real host. The faked
// interface and the accounts' LastIP both derive from it through InterfaceAddress, which is what
// makes them compare equal.
const char kAddress[] = "203.0.113.7";

uint32_t InterfaceAddress() {
    uint32_t a = 0;
    OsParseDottedAddress(kAddress, a);
    return a;
}

// Takes the place of the real interface query: fills one entry and returns the bytes used, or 0
// when the area cannot hold an entry.
int OnePublicInterface(unsigned char* area, int size) {
    if (size < InterfaceEntrySize) return 0;
    MakeInterfaceEntry(area, 1, InterfaceAddress());
    return InterfaceEntrySize;
}

// Everything a pass needs, on this machine only: a private machine root, the
// stand-in, every server host moved there.
class PassBench {
public:
    // root_ is declared first, so the environment already points at the private directory when
    // this body runs. It is also destroyed last, after server_ and the services_ that answer for
    // it.
    explicit PassBench(int accounts) : root_("skyvane-bench") {
        VerboseLogging = false;
        SetNoticeBoxesSuppressed(true);
        OsSetInterfaceSourceForTests(OnePublicInterface);
        ResetPassFlags();
        ForceNextUpdate = 0;

        server_.SetResponder(services_.Responder());
        server_.Start();
        // Read after Start, since the port goes into the target that all four roles share.
        std::string target = "127.0.0.1:" + std::to_string(server_.Port());
        for (EndpointRole role : {EndpointRole::MakerUpdate, EndpointRole::MakerWeb, EndpointRole::DslReports,
                                  EndpointRole::IpCheck})
            SetEndpoint(role, target.c_str());

        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        SetPreferenceDefaults(Prefs);
        Prefs.Connection = 1;
        Prefs.AutoStart = 0;
        Prefs.AccountCount = accounts;
        for (int i = 0; i < accounts; ++i) {
            Account& a = AccountTable[i];
            SetAccountDefaults(a);
            std::string user = "bench" + std::to_string(i);
            std::snprintf(a.UserName, sizeof a.UserName, "%s", user.c_str());
            std::snprintf(a.Password, sizeof a.Password, "secret");
            std::snprintf(a.HostName, sizeof a.HostName, "%s", user.c_str());
            a.DomainIndex = 1;
            a.Domain = &DomainTable[1];
            std::snprintf(a.Server, sizeof a.Server, "%s", DomainTable[1].DomainName);
            services_.AddAccount({user, "secret", user + "." + DomainTable[1].DomainName, true});
        }
        PreferenceStore.Clear();
        BindPreferences(PreferenceStore);
        BindAccounts(AccountStore, true);
    }

    // Runs before the members are destroyed, so the global hooks, endpoints and stores are reset
    // while the private root still exists. The next run in this process builds its own PassBench
    // on the same globals.
    ~PassBench() {
        server_.Stop();
        OsSetInterfaceSourceForTests(nullptr);
        ResetEndpoints();
        PreferenceStore.Clear();
        AccountStore.Clear();
    }

    // Registered a moment ago with the current address: nothing is due.
    void MarkAllRegistered() {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        for (int i = 0; i < Prefs.AccountCount; ++i) {
            AccountTable[i].LastIP = InterfaceAddress();
            AccountTable[i].LastUpdate = OsNow();
            AccountTable[i].RetryDelay = 0;
        }
    }

    size_t Requests() const { return server_.Requests().size(); }

private:
    BenchRoot root_;
    standin::UpdateServices services_;
    standin::ScriptedServer server_;
};

void BM_PassEveryAccountSends(benchmark::State& state) {
    PassBench bench(static_cast<int>(state.range(0)));
    for (auto _ : state) RunUpdatePass(Forced);
    // kAvgIterations divides the total by the iteration count: 320 requests over 10 passes show as
    // 32. Each run has its own server, so earlier runs add nothing.
    state.counters["requests/pass"] =
        benchmark::Counter(static_cast<double>(bench.Requests()), benchmark::Counter::kAvgIterations);
}

void BM_PassNothingDue(benchmark::State& state) {
    PassBench bench(static_cast<int>(state.range(0)));
    // Must follow the constructor, which resets every account to its defaults, and stays outside
    // the timed loop.
    bench.MarkAllRegistered();
    for (auto _ : state) RunUpdatePass(Automatic);
    state.counters["requests/pass"] =
        benchmark::Counter(static_cast<double>(bench.Requests()), benchmark::Counter::kAvgIterations);
}
}  // namespace

// Arg is the account count and indexes AccountTable unchecked, so it must not exceed that table.
// UseRealTime bases the iteration count on wall time, which includes waiting for the server.
BENCHMARK(BM_PassEveryAccountSends)->Arg(1)->Arg(8)->Arg(32)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassNothingDue)->Arg(1)->Arg(8)->Arg(32)->UseRealTime()->Unit(benchmark::kMillisecond);
