// skyvane-reg as a user and a black-box test use it: preparing a machine
// root that the settings load reads, import and export, and its refusals.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/update_tables.h"
#include "os/posix/hive_store.h"
#include "os/registry.h"
#include "settings/records.h"
#include "settings/registry_store.h"
#include "settings/settings_persistence.h"
#include "support/scratch_registry.h"

namespace fs = std::filesystem;

namespace {
std::string Tool() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return fs::path(self).parent_path().parent_path().string() + "/tools/skyvane-reg";
}

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the tool with the given arguments; returns its exit code and output.
int Reg(const std::vector<std::string>& args, std::string* output = nullptr, const std::string& input = "") {
    std::string cmd = Quote(Tool());
    for (const std::string& a : args) cmd += " " + Quote(a);
    cmd += " 2>&1";
    if (!input.empty()) cmd = "printf '" + input + "' | " + cmd;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    std::string out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = pclose(p);
    if (output) *output = out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void ResetRecords() {
    PreferenceStore.Clear();
    AccountStore.Clear();
    Prefs = Preferences{};
    for (Account& a : AccountTable) a = Account{};
}

// "主机" as UTF-8, the way files and the terminal carry it (literals here are GBK).
const std::string HostWord = "\xE4\xB8\xBB\xE6\x9C\xBA";
const char Acc[] = "HKLM\\Software\\Quillon Inc\\Skyvane\\Accounts";
}  // namespace

TEST(RegTool, PreparesAMachineRootWithOneAccountThatTheLoadReadsBack) {
    ASSERT_TRUE(fs::exists(Tool())) << Tool();
    ScratchRegistry scratch;
    std::string a0 = std::string(Acc) + "\\0";
    ASSERT_EQ(0, Reg({"add", Acc, "/v", "Count", "/t", "REG_DWORD", "/d", "1", "/f"}));
    ASSERT_EQ(0, Reg({"add", a0, "/v", "Server", "/d", DomainTable[3].DomainName, "/f"}));
    ASSERT_EQ(0, Reg({"add", a0, "/v", "HostName", "/d", "myhost", "/f"}));
    ASSERT_EQ(0, Reg({"add", a0, "/v", "UserName", "/d", "alice", "/f"}));
    ASSERT_EQ(0, Reg({"add", a0, "/v", "Password", "/t", "REG_SZ", "/d", "Kx9-first-pass", "/f"}));
    ASSERT_EQ(0, Reg({"add", a0, "/v", "LastIP", "/t", "REG_DWORD", "/d", "0x0100000A", "/f"}));
    ASSERT_EQ(0, Reg({"add", "HKLM\\Software\\Quillon Inc\\Skyvane", "/v", "FirstCheck", "/t", "REG_DWORD", "/d", "7", "/f"}));

    ResetRecords();
    BindPreferences(PreferenceStore);
    EXPECT_TRUE(LoadSettings());  // the other preferences are new
    ASSERT_EQ(1, Prefs.AccountCount);
    EXPECT_EQ(7, Prefs.FirstCheck);
    const Account& a = AccountTable[0];
    EXPECT_STREQ("myhost", a.HostName);
    EXPECT_STREQ("alice", a.UserName);
    EXPECT_STREQ("Kx9-first-pass", a.Password);
    EXPECT_EQ(0x0100000Au, a.LastIP);
    EXPECT_EQ(&DomainTable[3], a.Domain);
    EXPECT_EQ(1, a.Update);

    // The first save seals the password that was typed in plain.
    SaveSettings();
    EXPECT_EQ(std::string::npos, ReadFile(HivePaths(0).File).find("Kx9-first-pass"));
    std::string out;
    ASSERT_EQ(0, Reg({"query", a0, "/v", "Password"}, &out));
    EXPECT_NE(std::string::npos, out.find("REG_BINARY")) << out;
    ASSERT_EQ(0, Reg({"query", "HKLM\\Software\\Quillon Inc\\Skyvane", "/v", "SleepTime"}, &out));
    EXPECT_NE(std::string::npos, out.find("    SleepTime    REG_DWORD    0xea60")) << out;
    ResetRecords();
}

TEST(RegTool, ImportExportQueryAndDelete) {
    ScratchRegistry scratch;
    std::string file = scratch.Dir() + "/in.reg";
    std::ofstream(file) << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Quillon Inc\\Skyvane\\Servers]\n"
                           "\"MakerUpdateHost\"=\"127.0.0.1:8181\"\n"
                           "[HKEY_CURRENT_USER\\Software\\Quillon Inc\\Skyvane]\n\"Text\"=\"" + HostWord + "\"\n"
                           "\"Bin\"=hex:00,ff\n";
    std::string out;
    ASSERT_EQ(0, Reg({"import", file}, &out)) << out;
    ASSERT_EQ(0, Reg({"query", "hkcu\\software\\quillon inc\\skyvane"}, &out));
    EXPECT_NE(std::string::npos, out.find("HKEY_CURRENT_USER\\software\\quillon inc\\skyvane\n")) << out;
    EXPECT_NE(std::string::npos, out.find("    Text    REG_SZ    " + HostWord + "\n")) << out;
    EXPECT_NE(std::string::npos, out.find("    Bin    REG_BINARY    00FF\n")) << out;

    std::string exported = scratch.Dir() + "/out.reg";
    ASSERT_EQ(0, Reg({"export", "HKCU\\Software\\Quillon Inc", exported, "/y"}, &out)) << out;
    std::string text = ReadFile(exported);
    EXPECT_EQ(0u, text.find("REGEDIT4\n"));
    EXPECT_NE(std::string::npos, text.find("\"Text\"=\"" + HostWord + "\"\n\"Bin\"=hex:00,ff\n")) << text;
    EXPECT_EQ(std::string::npos, text.find("HKEY_LOCAL_MACHINE")) << text;

    ASSERT_EQ(0, Reg({"delete", "HKCU\\Software\\Quillon Inc\\Skyvane", "/v", "Bin", "/f"}));
    EXPECT_EQ(1, Reg({"query", "HKCU\\Software\\Quillon Inc\\Skyvane", "/v", "Bin"}));
    // Without /f the tool asks, and "n" keeps the key.
    EXPECT_EQ(0, Reg({"delete", "HKCU\\Software\\Quillon Inc"}, &out, "n\\n"));
    EXPECT_EQ(0, Reg({"query", "HKCU\\Software\\Quillon Inc\\Skyvane", "/v", "Text"}));
    ASSERT_EQ(0, Reg({"delete", "HKCU\\Software\\Quillon Inc", "/f"}));
    EXPECT_EQ(1, Reg({"query", "HKCU\\Software\\Quillon Inc"}));
    ASSERT_EQ(0, Reg({"import", exported}));
    EXPECT_EQ(text, (Reg({"export", "HKCU\\Software\\Quillon Inc", exported, "/y"}), ReadFile(exported)));
}

TEST(RegTool, RefusesBadArgumentsAndLeavesADamagedHiveAlone) {
    ScratchRegistry scratch;
    struct {
        std::vector<std::string> args;
    } bad[] = {
        {{"query", "HKLM\\Software\\Nothing"}},
        {{"add", "HKXX\\Software", "/f"}},
        {{"add", "HKLM\\Software\\A", "/v", "N", "/t", "REG_DWORD", "/d", "12x", "/f"}},
        {{"add", "HKLM\\Software\\A", "/v", "N", "/t", "REG_DWORD", "/d", "4294967296", "/f"}},
        {{"add", "HKLM\\Software\\A", "/v", "N", "/t", "REG_BINARY", "/d", "abc", "/f"}},
        {{"add", "HKLM\\Software\\A", "/v", "N", "/t", "REG_QWORD", "/d", "1", "/f"}},
        {{"delete", "HKLM", "/f"}},
        {{"frobnicate"}},
        {{"import", "/nonexistent/file.reg"}},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.args[0] + " " + (b.args.size() > 1 ? b.args[1] : ""));
        EXPECT_EQ(1, Reg(b.args));
    }
    std::string hive = HivePaths(0).File;
    const std::string damaged = "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software]\n\"A\"=dword:xyz\n";
    std::ofstream(hive) << damaged;
    std::string out;
    EXPECT_EQ(1, Reg({"add", "HKLM\\Software\\B", "/v", "N", "/d", "1", "/f"}, &out));
    EXPECT_EQ(1, Reg({"query", "HKLM\\Software"}));
    EXPECT_EQ(damaged, ReadFile(hive));
    std::string file = scratch.Dir() + "/broken.reg";
    std::ofstream(file) << "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\n";
    EXPECT_EQ(1, Reg({"import", file}, &out));
    EXPECT_NE(std::string::npos, out.find("line 2")) << out;
}

TEST(RegTool, HelpExitsZeroAndNamesEveryValueOfTheProduct) {
    std::string out;
    ASSERT_EQ(0, Reg({"--help"}, &out));
    for (const char* key : {"HKLM\\Software\\Quillon Inc\\Skyvane (", "Skyvane\\Accounts:", "Skyvane\\Accounts\\N",
                            "Skyvane\\Servers", "MakerUpdateHost", "IpCheckHost"})
        EXPECT_NE(out.find(key), std::string::npos) << key;
    // Every value the client loads and saves, and every domain Server can name.
    ScratchRegistry scratch;
    ResetRecords();
    Prefs.AccountCount = 1;
    RegistryStore prefs(OsRegLocalMachine(), "Quillon Inc", "Skyvane");
    BindPreferences(prefs);
    BindAccounts(AccountStore, true);
    for (const RegistryStore* store : {&prefs, &AccountStore})
        for (const BoundValue& b : store->Bindings())
            EXPECT_NE(out.find("    " + b.ValueName + " "), std::string::npos) << b.ValueName;
    for (const DomainEntry* d = DomainTable; d->DomainName; ++d)
        EXPECT_NE(out.find(std::string("    ") + d->DomainName + "\n"), std::string::npos) << d->DomainName;
    ResetRecords();
    // A usage error still fails.
    EXPECT_EQ(1, Reg({"frobnicate"}, &out));
    EXPECT_NE(out.find("Usage:"), std::string::npos);
}
