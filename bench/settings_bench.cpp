// CPU time of the settings passes over 1 and 32 accounts in a private
// machine root: the save at the end of a pass when nothing changed (it
// writes nothing), the same when one account's address changed (one hive
// replacement), and the load of a reload or a start.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>

#include "platform/event_log.h"
#include "settings/records.h"
#include "settings/registry_store.h"
#include "settings/settings_persistence.h"

namespace {
namespace fs = std::filesystem;

class SettingsBench {
public:
    explicit SettingsBench(int accounts) {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("skyvane-settings-bench-" + std::to_string(rd()));
        fs::create_directories(dir_);
        setenv("SKYVANE_ROOT", (dir_ / "root").c_str(), 1);
        setenv("HOME", dir_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        unsetenv("XDG_STATE_HOME");
        SetLogFilePath((dir_ / "skyvane.log").string());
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
    ~SettingsBench() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

private:
    fs::path dir_;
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
