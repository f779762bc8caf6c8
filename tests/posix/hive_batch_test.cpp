// What the settings passes do to the hive files, watched with inotify: a save
// with nothing changed writes nothing, a load reads each hive once, a hive
// that failed to load is not saved over after its repair, and files that are
// no hive (a FIFO, a device, a huge file) are refused at once.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "os/posix/hive_store.h"
#include "os/registry.h"
#include "platform/event_log.h"
#include "settings/records.h"
#include "settings/registry_store.h"
#include "settings/settings_persistence.h"
#include "support/scratch_registry.h"

namespace fs = std::filesystem;

namespace {
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}
int AlertLines(const std::string& needle) {
    int n = 0;
    for (const std::string& line : LogLines()) {
        if (line.find("*** ") != std::string::npos && line.find(needle) != std::string::npos) ++n;
    }
    return n;
}

// What happened in the machine root meanwhile, by file name.
class RootWatch {
public:
    explicit RootWatch(const std::string& dir) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(fd_, dir.c_str(), IN_OPEN | IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE);
    }
    ~RootWatch() { close(fd_); }
    // Each event as "NAME:what" ("." for the directory itself).
    std::vector<std::string> Events() {
        std::vector<std::string> out;
        alignas(inotify_event) char buf[8192];
        for (;;) {
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            for (char* p = buf; p < buf + n;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                std::string name = e->len ? std::string(e->name) : std::string(".");
                if (e->mask & IN_OPEN) out.push_back(name + ":open");
                if (e->mask & IN_CREATE) out.push_back(name + ":create");
                if (e->mask & IN_MOVED_TO) out.push_back(name + ":moved");
                if (e->mask & IN_MODIFY) out.push_back(name + ":modify");
                if (e->mask & IN_CLOSE_WRITE) out.push_back(name + ":close-write");
                if (e->mask & IN_DELETE) out.push_back(name + ":delete");
                p += sizeof(inotify_event) + e->len;
            }
        }
        return out;
    }

private:
    int fd_ = -1;
};

int Count(const std::vector<std::string>& events, const std::string& event) {
    int n = 0;
    for (const std::string& e : events) n += e == event;
    return n;
}

// Two accounts with passwords and a proxy password, saved once.
void SaveTwoAccounts() {
    PreferenceStore.Clear();
    AccountStore.Clear();
    Prefs = Preferences{};
    BindPreferences(PreferenceStore);
    LoadSettings();
    Prefs.AccountCount = 2;
    for (int i = 0; i < 2; ++i) {
        SetAccountDefaults(AccountTable[i]);
        std::strcpy(AccountTable[i].Server, "dyn-home.example");
        std::snprintf(AccountTable[i].Password, sizeof AccountTable[i].Password, "pw-%d", i);
    }
    std::strcpy(Prefs.ProxyPassword, "proxy-pw");
    BindAccounts(AccountStore, true);
    SaveSettings();
}

void ForgetSettings() {
    PreferenceStore.Clear();
    AccountStore.Clear();
    Prefs = Preferences{};
    for (Account& a : AccountTable) a = Account{};
}
}  // namespace

TEST(HiveBatch, SavesWithNothingChangedWriteNothingAndLoadsReadEachHiveOnce) {
    ScratchRegistry scratch;
    std::string root = scratch.Dir() + "/root";
    SaveTwoAccounts();
    struct stat before {};
    ASSERT_EQ(0, stat(HivePaths(0).File.c_str(), &before));

    RootWatch watch(root);
    // Save, reload and save again: the stored text is already what a save writes.
    SaveSettings();
    LoadSettings();
    SaveSettings();
    std::vector<std::string> events = watch.Events();
    struct stat after {};
    ASSERT_EQ(0, stat(HivePaths(0).File.c_str(), &after));
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    for (const std::string& e : events) {
        // Only reads, and the writers' lock (opened for writing, never written).
        bool read = e.size() > 5 && e.compare(e.size() - 5, 5, ":open") == 0;
        bool lock = e.compare(0, 11, "system.reg.") == 0 || e.compare(0, 9, "user.reg.") == 0;
        EXPECT_TRUE(read || (lock && e.find(".lock:") != std::string::npos)) << e;
    }
    // No temporary file, no directory sync, and one read of each file per pass.
    EXPECT_EQ(0, Count(events, ".:open"));
    EXPECT_EQ(0, Count(events, "system.reg.new:create"));
    EXPECT_EQ(3, Count(events, "system.reg:open"));
    // The unchanged passwords are neither sealed again nor unsealed on save;
    // the load unseals three of them with one read of the key.
    EXPECT_LE(Count(events, "machine.key:open"), 1);

    // A change is written, once.
    AccountTable[1].LastIP = 0x0100007f;
    SaveSettings();
    events = watch.Events();
    EXPECT_EQ(1, Count(events, "system.reg:moved"));
    EXPECT_EQ(1, Count(events, "system.reg:open"));
    EXPECT_EQ(0, Count(events, "machine.key:open"));
    ForgetSettings();
}

TEST(HiveBatch, LargeHiveLoadsWithOneRead) {
    ScratchRegistry scratch;
    std::string text = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Quillon Inc\\Skyvane]\n\"FirstCheck\"=dword:00000007\n";
    for (int k = 0; k < 20; ++k) {
        text += "\n[HKEY_LOCAL_MACHINE\\Software\\Bulk\\K" + std::to_string(k) + "]\n";
        for (int i = 0; i < 1000; ++i) text += "\"Value" + std::to_string(i) + "\"=\"some text of a value\"\n";
    }
    WriteFile(HivePaths(0).File, text);
    RootWatch watch(scratch.Dir() + "/root");
    PreferenceStore.Clear();
    Prefs = Preferences{};
    BindPreferences(PreferenceStore);
    LoadSettings();
    EXPECT_EQ(7, Prefs.FirstCheck);
    EXPECT_EQ(1, Count(watch.Events(), "system.reg:open"));
    // The values outside the product's key are kept by a save.
    Prefs.FirstCheck = 8;
    SaveSettings();
    OsRegKey key = nullptr;
    ASSERT_EQ(OsRegOk, OsRegOpenKey(OsRegLocalMachine(), "Software\\Bulk\\K19", OsRegAccess::Read, key));
    std::vector<OsRegValue> values;
    EXPECT_EQ(OsRegOk, OsRegListValues(key, values));
    OsRegCloseKey(key);
    EXPECT_EQ(1000u, values.size());
    ForgetSettings();
}

// A hive unreadable at start and repaired while the program runs: the saves
// that follow must not store the zero settings of the failed load over it.
TEST(HiveBatch, RepairedHiveIsNotSavedOverUntilItHasBeenLoaded) {
    ScratchRegistry scratch;
    ResetEventLogForTests();
    SaveTwoAccounts();
    std::string file = HivePaths(0).File;
    std::string good = ReadFile(file);
    ForgetSettings();

    WriteFile(file, good + "garbage line\n");
    BindPreferences(PreferenceStore);
    LoadSettings();
    EXPECT_EQ(0, Prefs.AccountCount);
    EXPECT_TRUE(PreferenceStore.SaveBlocked());
    WriteFile(file, good);
    SaveSettings();
    SaveSettings();
    EXPECT_EQ(good, ReadFile(file));
    EXPECT_EQ(1, AlertLines("Settings are not saved"));

    // Once it has been read, saves go through again.
    LoadSettings();
    EXPECT_EQ(2, Prefs.AccountCount);
    EXPECT_STREQ("pw-1", AccountTable[1].Password);
    EXPECT_FALSE(PreferenceStore.SaveBlocked());
    AccountTable[0].LastUpdate = 12345;
    SaveSettings();
    EXPECT_NE(good, ReadFile(file));
    ForgetSettings();
    BindPreferences(PreferenceStore);
    LoadSettings();
    EXPECT_EQ(12345, AccountTable[0].LastUpdate);
    ForgetSettings();
    ResetEventLogForTests();
}

TEST(HiveBatch, FilesThatAreNoHiveAreRefusedAtOnceWithAnAlert) {
    ScratchRegistry scratch;
    std::string file = HivePaths(0).File;
    struct Case {
        const char* what;
        void (*make)(const std::string& file);
    } cases[] = {
        {"fifo", [](const std::string& f) { ASSERT_EQ(0, mkfifo(f.c_str(), 0600)); }},
        {"device", [](const std::string& f) { fs::create_symlink("/dev/zero", f); }},
        {"huge", [](const std::string& f) {
             WriteFile(f, "REGEDIT4\n");
             ASSERT_EQ(0, truncate(f.c_str(), off_t(17) << 20));
         }},
    };
    for (const Case& c : cases) {
        // A readable file in between, so that each refusal is reported anew.
        fs::remove(file);
        WriteFile(file, "REGEDIT4\n");
        OsRegKey key = nullptr;
        ASSERT_EQ(OsRegOk, OsRegOpenKey(OsRegLocalMachine(), "", OsRegAccess::Read, key));
        OsRegCloseKey(key);
        ResetEventLogForTests();
        fs::remove(file);
        c.make(file);
        EXPECT_EQ(OsRegBadStore, OsRegOpenKey(OsRegLocalMachine(), "Software", OsRegAccess::Read, key)) << c.what;
        EXPECT_EQ(OsRegBadStore, OsRegCreateKey(OsRegLocalMachine(), "Software\\X", key)) << c.what;
        int32_t n = 5;
        RegistryStore store(OsRegLocalMachine(), "Quillon Inc", "Skyvane");
        store.BindNumber("FirstCheck", &n, 1);
        EXPECT_EQ(-1, store.Load()) << c.what;
        store.Save();
        EXPECT_EQ(5, n);
        EXPECT_EQ(1, AlertLines(file)) << c.what;
        // Left as it was.
        EXPECT_FALSE(fs::exists(file + ".new")) << c.what;
        EXPECT_EQ(std::string(c.what) == "device", fs::is_symlink(file)) << c.what;
    }
    fs::remove(file);
    ResetEventLogForTests();
}
