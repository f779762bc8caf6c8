// Reloads asked for from outside: made at once when quiet, put off while a
// pass runs or a window holds unsaved edits, and never inside a pass (the
// passes here run on their own threads; run under ThreadSanitizer too).
#include "engine/settings_reload.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "engine/pass_gate.h"
#include "engine/update_pass.h"
#include "os/charset.h"
#include "os/process_services.h"
#include "os/registry.h"
#include "core/event_log.h"
#include "core/load_text.h"
#include "resources/resource.h"
#include "core/records.h"
#include "settings/settings_persistence.h"
#include "support/pass_environment.h"
#include "support/scratch_registry.h"

namespace {
const char AccountKey[] = "Software\\Quillon Inc\\Skyvane\\Accounts\\0";

// What skyvane-reg does: one value written from outside.
void WriteOutside(const char* name, const std::string& text) {
    OsRegKey key = nullptr;
    ASSERT_EQ(OsRegOk, OsRegCreateKey(OsRegLocalMachine(), AccountKey, key));
    OsRegKeyHandle holder(key);
    ASSERT_EQ(OsRegOk, OsRegSetValue(key, name, OsRegTypeText, text.c_str(), static_cast<uint32_t>(text.size() + 1)));
}

std::string Password() {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    return AccountTable[0].Password;
}


class SettingsReload : public ::testing::Test {
protected:
    void SetUp() override {
        env_.Add(0, "alice");
        {
            std::lock_guard<std::recursive_mutex> lock(RecordsLock());
            Prefs.Connection = 1;
        }
        SaveSettings();
    }
    void TearDown() override {
        EndSettingsEdit(EditSession::Accounts, false);
        EndSettingsEdit(EditSession::Preferences, false);
        VerboseLogging = false;
        while (SettingsReloadPending()) RetrySettingsReload();
    }
    PassEnvironment env_;
};
}  // namespace

TEST_F(SettingsReload, WaitsForAPassAndForUnsavedEditsThenTakesTheNewValues) {
    WriteOutside("Password", "changed-1");
    // A pass holds its turn: the reload waits and asks to be retried.
    PassTurnId pass = RequestPassTurn();
    AwaitPassTurn(pass);
    env_.hooks.Clear();
    RequestSettingsReload();
    EXPECT_TRUE(SettingsReloadPending());
    EXPECT_EQ("secret", Password());
    bool retryArmed = false;
    for (const std::string& e : env_.hooks.Events()) retryArmed |= e.rfind("arm 4 ", 0) == 0;
    EXPECT_TRUE(retryArmed);
    RetrySettingsReload();
    EXPECT_EQ("secret", Password());
    EndPassTurn(pass);

    // A settings window with unsaved edits holds it off as well.
    BeginSettingsEdit(EditSession::Accounts);
    RetrySettingsReload();
    EXPECT_EQ("secret", Password());
    EndSettingsEdit(EditSession::Accounts, true);
    RetrySettingsReload();
    EXPECT_FALSE(SettingsReloadPending());
    EXPECT_EQ("changed-1", Password());
    EXPECT_EQ(1, PassIdle.load());

    // Quiet from the start: at once.
    WriteOutside("Password", "changed-2");
    RequestSettingsReload();
    EXPECT_FALSE(SettingsReloadPending());
    EXPECT_EQ("changed-2", Password());
}

TEST_F(SettingsReload, NeverRunsInsideAPass) {
    VerboseLogging = true;
    std::atomic<bool> done{false};
    std::thread passes([&] {
        for (int i = 0; i < 20; ++i) RunUpdatePass(Forced);
        done = true;
    });
    int requested = 0;
    while (!done) {
        WriteOutside("HostName", "host" + std::to_string(requested % 3));
        RequestSettingsReload();
        ++requested;
        for (int i = 0; i < 20 && SettingsReloadPending(); ++i) {
            OsSleepMs(2);
            RetrySettingsReload();
        }
    }
    passes.join();
    while (SettingsReloadPending()) RetrySettingsReload();
    ASSERT_GT(requested, 0);

    // In the log file a reload line never falls between a pass's first line
    // and the end of its save.
    std::vector<std::string> lines = LogFileMessages(env_.env.TempDir() + "/skyvane.log");
    auto is = [](std::string line, int id) {
        line.erase(0, line.find_first_not_of(' '));
        return line == LoadText(id) || line == OsGbkToUtf8(LoadText(id));
    };
    bool inPass = false;
    int reloads = 0, passesSeen = 0;
    for (const std::string& line : lines) {
        if (is(line, IDS_CHECKING)) {
            EXPECT_FALSE(inPass);
            inPass = true;
            ++passesSeen;
        } else if (inPass && is(line, 225)) {  // "Stored.": the pass's save, its last line
            inPass = false;
        } else if (line == "Settings reloaded from the registry.") {
            EXPECT_FALSE(inPass) << "a reload inside a pass";
            ++reloads;
        }
    }
    EXPECT_EQ(20, passesSeen);
    EXPECT_GT(reloads, 0);
}
