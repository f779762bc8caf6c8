// The hive files on disk: their place and modes, damaged files kept and
// reported, unwritable roots, secrets never in the clear, writers of several
// processes that lose nothing, saves killed at random moments; and, watched
// with inotify, saves that change nothing write nothing and a load reads each
// hive once; a hive that failed to load is not saved over after its repair,
// and files that are no hive (a FIFO, a device, a huge file) are refused.
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "core/update_tables.h"
#include "os/posix/hive_file.h"
#include "os/posix/hive_store.h"
#include "os/registry.h"
#include "core/event_log.h"
#include "core/records.h"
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
mode_t Mode(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}
int AlertLines(const std::string& needle) {
    int n = 0;
    for (const std::string& line : LogLines()) {
        if (line.find("*** ") != std::string::npos && line.find(needle) != std::string::npos) ++n;
    }
    return n;
}
}  // namespace

TEST(HiveStore, HivesLiveInTheMachineRootWithPrivateModes) {
    ScratchRegistry scratch;
    std::string root = scratch.Dir() + "/root";
    OsRegKey key = nullptr;
    ASSERT_EQ(OsRegOk, OsRegCreateKey(OsRegLocalMachine(), "Software\\Quillon Inc\\Skyvane", key));
    OsRegKeyHandle holder(key);
    ASSERT_EQ(OsRegOk, OsRegSetValue(key, "OfflineIP", OsRegTypeText, "1.2.3.4", 8));
    OsRegKey user = nullptr;
    ASSERT_EQ(OsRegOk, OsRegCreateKey(OsRegCurrentUser(), "Software\\Other", user));
    OsRegCloseKey(user);

    EXPECT_EQ(root + "/system.reg", HivePaths(0).File);
    EXPECT_EQ(root + "/user.reg", HivePaths(1).File);
    EXPECT_EQ(0700u, Mode(root));
    EXPECT_EQ(0600u, Mode(root + "/system.reg"));
    EXPECT_EQ(0600u, Mode(root + "/user.reg"));
    EXPECT_EQ(0600u, Mode(root + "/system.reg.lock"));
    std::string text = ReadFile(root + "/system.reg");
    EXPECT_EQ(0u, text.find("REGEDIT4\n"));
    EXPECT_NE(std::string::npos, text.find("[HKEY_LOCAL_MACHINE\\Software\\Quillon Inc\\Skyvane]\n\"OfflineIP\"=\"1.2.3.4\"\n"));
    EXPECT_EQ(std::string::npos, ReadFile(root + "/user.reg").find("Quillon"));
    EXPECT_FALSE(fs::exists(root + "/system.reg.new"));

    // A key deleted under an open handle.
    ASSERT_EQ(OsRegOk, OsRegDeleteTree(OsRegLocalMachine(), "Software\\Quillon Inc"));
    EXPECT_EQ(OsRegKeyDeleted, OsRegSetValue(key, "X", OsRegTypeText, "", 1));
}

TEST(HiveStore, DamagedHiveIsKeptAndReportedOnce) {
    ScratchRegistry scratch;
    ResetEventLogForTests();
    std::string file = HivePaths(0).File;
    const std::string damaged = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Quillon Inc\\Skyvane]\n\"Count\"=dword:zz\n";
    WriteFile(file, damaged);

    int32_t n = 5;
    char t[16] = "keep";
    RegistryStore store(OsRegLocalMachine(), "Quillon Inc", "Skyvane");
    store.BindNumber("FirstCheck", &n, 1);
    store.BindText("OfflineIP", t, sizeof t, "x");
    EXPECT_FALSE(store.KeyExists());
    EXPECT_EQ(-1, store.Load());
    EXPECT_EQ(5, n);
    EXPECT_STREQ("keep", t);
    store.Save();
    OsRegKey key = nullptr;
    EXPECT_EQ(OsRegBadStore, OsRegCreateKey(OsRegLocalMachine(), "Software\\Other", key));
    EXPECT_EQ(OsRegBadStore, OsRegOpenKey(OsRegLocalMachine(), "Software", OsRegAccess::Read, key));
    EXPECT_EQ(damaged, ReadFile(file));
    EXPECT_EQ(1, AlertLines(file));
    // The other hive goes on working.
    ASSERT_EQ(OsRegOk, OsRegCreateKey(OsRegCurrentUser(), "Software\\Other", key));
    OsRegCloseKey(key);

    // Mended by hand, it works again; damaged anew, it is reported anew.
    WriteFile(file, "REGEDIT4\n");
    EXPECT_EQ(1, store.Load());
    EXPECT_EQ(1, n);
    WriteFile(file, "not a hive");
    EXPECT_EQ(-1, store.Load());
    EXPECT_EQ(2, AlertLines(file));
    ResetEventLogForTests();
}

TEST(HiveStore, UnwritableRootsFailTheLoadAndTouchNothing) {
    ScratchRegistry scratch;
    int32_t a = 11;
    char t[8] = "keep";
    auto check = [&](OsRegKey root) {
        RegistryStore store(root, "Quillon Inc", "Skyvane");
        store.BindNumber("A", &a, 1);
        store.BindText("T", t, sizeof t, "dflt");
        EXPECT_EQ(-1, store.Load());
        EXPECT_EQ(11, a);
        EXPECT_STREQ("keep", t);
    };
    // A root handle opened for reading only.
    OsRegKey readOnly = nullptr;
    ASSERT_EQ(OsRegOk, OsRegOpenKey(OsRegCurrentUser(), "", OsRegAccess::Read, readOnly));
    check(readOnly);
    OsRegCloseKey(readOnly);
    // A machine root that cannot be created (its parent is a file).
    std::string blocker = scratch.Dir() + "/file";
    WriteFile(blocker, "x");
    std::string root = blocker + "/root";
    SetEnvironment("SKYVANE_ROOT", root.c_str());
    check(OsRegLocalMachine());
    OsRegKey key = nullptr;
    EXPECT_NE(OsRegOk, OsRegCreateKey(OsRegCurrentUser(), "Software", key));
}

TEST(HiveStore, SealedPasswordsAreNowhereInTheClearOnDisk) {
    ScratchRegistry scratch;
    PreferenceStore.Clear();
    AccountStore.Clear();
    Prefs = Preferences{};
    BindPreferences(PreferenceStore);
    LoadSettings();
    Prefs.AccountCount = 1;
    SetAccountDefaults(AccountTable[0]);
    const char password[] = "Zq7-unique-password";
    std::strcpy(AccountTable[0].Password, password);
    std::strcpy(Prefs.ProxyPassword, "Zq7-proxy-secret");
    BindAccounts(AccountStore, true);
    SaveSettings();

    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(scratch.Dir())) {
        if (!entry.is_regular_file()) continue;
        ++files;
        std::string bytes = ReadFile(entry.path().string());
        EXPECT_EQ(std::string::npos, bytes.find("Zq7-")) << entry.path();
    }
    EXPECT_GE(files, 3);
    std::string keyFile = scratch.Dir() + "/root/machine.key";
    EXPECT_EQ(0600u, Mode(keyFile));
    EXPECT_EQ(32u, fs::file_size(keyFile));

    // Another key (a copied hive on another machine) cannot unseal it.
    AccountTable[0] = Account{};
    fs::remove(keyFile);
    LoadSettings();
    EXPECT_STREQ("", AccountTable[0].Password);
    PreferenceStore.Clear();
    AccountStore.Clear();
    Prefs = Preferences{};
    AccountTable[0] = Account{};
}

// The machine key deleted or replaced while the program runs: the next save
// seals the unchanged passwords anew, so a later start still opens them.
TEST(HiveStore, APasswordOutlivesAMachineKeyReplacedWhileRunning) {
    ScratchRegistry scratch;
    std::string keyFile = scratch.Dir() + "/root/machine.key";
    char password[33] = "kept-secret";
    RegistryStore store(OsRegLocalMachine(), "Quillon Inc", "Skyvane");
    store.BindProtectedText("Accounts\\0", "Password", password, sizeof password, "");
    store.Save();
    ASSERT_TRUE(fs::exists(keyFile));
    for (const char* how : {"deleted", "replaced"}) {
        SCOPED_TRACE(how);
        if (std::string(how) == "deleted") {
            fs::remove(keyFile);
        } else {
            std::string other = keyFile + ".new";
            std::ofstream(other, std::ios::binary) << std::string(32, '\x42');
            fs::permissions(other, fs::perms::owner_read | fs::perms::owner_write);
            fs::rename(other, keyFile);
        }
        store.Save();
        char loaded[33] = "";
        RegistryStore later(OsRegLocalMachine(), "Quillon Inc", "Skyvane");
        later.BindProtectedText("Accounts\\0", "Password", loaded, sizeof loaded, "");
        EXPECT_EQ(0, later.Load());
        EXPECT_STREQ("kept-secret", loaded);
    }

    // The same through the program's save, which skips a save with nothing
    // changed: a new key is a change.
    PreferenceStore.Clear();
    AccountStore.Clear();
    Prefs = Preferences{};
    BindPreferences(PreferenceStore);
    LoadSettings();
    Prefs.AccountCount = 1;
    SetAccountDefaults(AccountTable[0]);
    std::strcpy(AccountTable[0].Password, "kept-secret");
    std::strcpy(AccountTable[0].Server, DomainTable[1].DomainName);
    BindAccounts(AccountStore, true);
    SaveSettings();
    LoadSettings();
    fs::remove(keyFile);
    SaveSettings();
    AccountTable[0] = Account{};
    LoadSettings();
    EXPECT_STREQ("kept-secret", AccountTable[0].Password);
    PreferenceStore.Clear();
    AccountStore.Clear();
    Prefs = Preferences{};
    AccountTable[0] = Account{};
}

TEST(HiveStore, WritersInSeveralProcessesLoseNothing) {
    ScratchRegistry scratch;
    constexpr int Writers = 3, Values = 60;
    pid_t children[Writers];
    for (int w = 0; w < Writers; ++w) {
        children[w] = fork();
        ASSERT_GE(children[w], 0);
        if (children[w] == 0) {
            for (int i = 0; i < Values; ++i) {
                OsRegKey key = nullptr;
                if (OsRegCreateKey(OsRegLocalMachine(), "Software\\Shared", key) != OsRegOk) _exit(2);
                std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
                if (OsRegSetValue(key, name, OsRegTypeText, "x", 2) != OsRegOk) _exit(3);
                OsRegCloseKey(key);
            }
            _exit(0);
        }
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    OsRegKey key = nullptr;
    ASSERT_EQ(OsRegOk, OsRegOpenKey(OsRegLocalMachine(), "Software\\Shared", OsRegAccess::Read, key));
    std::vector<OsRegValue> values;
    EXPECT_EQ(OsRegOk, OsRegListValues(key, values));
    OsRegCloseKey(key);
    EXPECT_EQ(static_cast<size_t>(Writers * Values), values.size());
}

// A child saves in a loop, each save giving every value the same new number;
// it is killed at a random moment. The hive must always parse and hold one
// save whole, never part of two.
TEST(HiveStore, SavesKilledAtRandomMomentsNeverLeaveAMixedOrBrokenHive) {
    ScratchRegistry scratch;
    constexpr int Keys = 3, PerKey = 8;
    struct Vars {
        int32_t Numbers[Keys][PerKey];
        char Texts[Keys][16];
    };
    auto bind = [](RegistryStore& store, Vars& v) {
        for (int k = 0; k < Keys; ++k) {
            std::string sub = k == 0 ? std::string() : "Accounts\\" + std::to_string(k);
            for (int i = 0; i < PerKey; ++i)
                store.BindNumber(sub.c_str(), ("N" + std::to_string(i)).c_str(), &v.Numbers[k][i], -1);
            store.BindText(sub.c_str(), "T", v.Texts[k], sizeof v.Texts[k], "none");
        }
    };
    std::mt19937 rng(12345);
    std::string file = HivePaths(0).File;
    int32_t last = 0;
    int sawSaves = 0;
    // <chrono> does not build with the GBK execution character set.
    auto now = [] {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    };
    double start = now();
    // The longest wait before the kill grows while no save gets through
    // (slow builds such as the sanitizer ones), so that kills still land
    // both between and inside saves.
    int maxDelay = 4000;
    for (int round = 0; round < 300 && now() - start < 15.0; ++round) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Vars v{};
            RegistryStore store(OsRegLocalMachine(), "Skyvane Test", "Kill");
            bind(store, v);
            for (int32_t n = last + 1;; ++n) {
                for (auto& row : v.Numbers)
                    for (int32_t& x : row) x = n;
                for (auto& t : v.Texts) std::snprintf(t, sizeof t, "v%d", static_cast<int>(n));
                store.Save();
            }
        }
        usleep(std::uniform_int_distribution<int>(0, maxDelay)(rng));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));

        if (!fs::exists(file)) {
            if (maxDelay < 200000) maxDelay = maxDelay * 3 / 2;
            continue;
        }
        HiveData data;
        std::string error;
        ASSERT_TRUE(ParseHive(ReadFile(file), "HKEY_LOCAL_MACHINE", data, &error)) << "round " << round << ": " << error;
        Vars v{};
        RegistryStore store(OsRegLocalMachine(), "Skyvane Test", "Kill");
        bind(store, v);
        if (store.Load() != 0) {
            // Only before the first save landed may values be missing, and then all of them.
            ASSERT_EQ(0, last) << "round " << round;
            if (maxDelay < 200000) maxDelay = maxDelay * 3 / 2;
            continue;
        }
        int32_t n = v.Numbers[0][0];
        for (int k = 0; k < Keys; ++k) {
            for (int i = 0; i < PerKey; ++i) ASSERT_EQ(n, v.Numbers[k][i]) << "round " << round;
            ASSERT_EQ("v" + std::to_string(n), v.Texts[k]) << "round " << round;
        }
        ASSERT_GE(n, last);
        if (n > last) {
            ++sawSaves;
            if (maxDelay > 4000) maxDelay = maxDelay * 4 / 5;
        } else if (maxDelay < 200000) {
            maxDelay = maxDelay * 3 / 2;
        }
        last = n;
    }
    double seconds = now() - start;
    EXPECT_GT(sawSaves, 30);
    EXPECT_LT(seconds, 20.0);
}

namespace {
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

TEST(HiveStore, SavesWithNothingChangedWriteNothingAndLoadsReadEachHiveOnce) {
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
    // No temporary file, no directory sync; the load reads the file once and
    // the saves, with nothing to write, not at all.
    EXPECT_EQ(0, Count(events, ".:open"));
    EXPECT_EQ(0, Count(events, "system.reg.new:create"));
    EXPECT_EQ(1, Count(events, "system.reg:open"));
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

TEST(HiveStore, LargeHiveLoadsWithOneRead) {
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
TEST(HiveStore, RepairedHiveIsNotSavedOverUntilItHasBeenLoaded) {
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

TEST(HiveStore, FilesThatAreNoHiveAreRefusedAtOnceWithAnAlert) {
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

// A hand edit in place, of the same size and within one timestamp tick of
// the last read, leaves the file's stamp as it was: it must still be seen.
TEST(HiveStore, InPlaceEditWithTheSameStampIsSeen) {
    ScratchRegistry scratch;
    std::string file = HivePaths(0).File;
    auto put = [&](const char* digit) {
        std::string text = std::string("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\T]\n\"N\"=dword:0000000") + digit + "\n";
        int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(static_cast<ssize_t>(text.size()), write(fd, text.data(), text.size()));
        timespec times[2] = {{1800000000, 5}, {1800000000, 5}};
        futimens(fd, times);
        close(fd);
    };
    auto get = [] {
        OsRegKey key = nullptr;
        if (OsRegOpenKey(OsRegLocalMachine(), "Software\\T", OsRegAccess::Read, key) != OsRegOk) return -1;
        uint32_t n = 0, size = sizeof n, type = 0;
        int32_t r = OsRegQueryValue(key, "N", &type, &n, &size);
        OsRegCloseKey(key);
        return r == OsRegOk ? static_cast<int>(n) : -1;
    };
    put("1");
    EXPECT_EQ(1, get());
    put("2");
    EXPECT_EQ(2, get());
}
