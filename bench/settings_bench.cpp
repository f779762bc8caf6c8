// CPU time of the settings passes over 1 and 32 accounts in a private
// machine root: the save at the end of a pass when nothing changed (it
// writes nothing), the same when one account's address changed (one hive
// replacement), and the load of a reload or a start.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "bench/bench_root.h"
#include "core/event_log.h"
#include "core/records.h"
#include "settings/registry_store.h"
#include "settings/settings_persistence.h"

namespace {

class SettingsBench {
public:
    explicit SettingsBench(int accounts) : root_("skyvane-settings-bench") {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        PreferenceStore.Clear();
        SetPreferenceDefaults(Prefs);
        Prefs.AutoStart = 0;
        BindPreferences(PreferenceStore);
        Prefs.AccountCount = accounts;
        for (int i = 0; i < accounts; ++i) {
            Account& a = AccountTable[i];
            SetAccountDefaults(a);
            std::snprintf(a.UserName, sizeof a.UserName, "bench%d", i);
            std::snprintf(a.Password, sizeof a.Password, "secret-%d", i);
            std::snprintf(a.HostName, sizeof a.HostName, "h%03d", i);
            std::strcpy(a.Server, "dyn-home.example");
        }
        BindAccounts(AccountStore, true);
        SaveSettings();
    }
private:
    BenchRoot root_;
};

void SaveUnchanged(benchmark::State& state) {
    SettingsBench bench(static_cast<int>(state.range(0)));
    for (auto _ : state) SaveSettings();
}

void SaveOneChange(benchmark::State& state) {
    SettingsBench bench(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ++AccountTable[0].LastUpdate;
        SaveSettings();
    }
}

void Load(benchmark::State& state) {
    SettingsBench bench(static_cast<int>(state.range(0)));
    for (auto _ : state) LoadSettings();
}
}  // namespace

BENCHMARK(SaveUnchanged)->Arg(1)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(SaveOneChange)->Arg(1)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(Load)->Arg(1)->Arg(32)->Unit(benchmark::kMicrosecond);
