// skyvane-reg as a user and a black-box test use it: preparing a machine
// root that the settings load reads, a password typed in without echo and
// stored sealed, import and export, and refusals that change nothing.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/update_tables.h"
#include "os/posix/hive_store.h"
#include "os/registry.h"
#include "os/seal.h"
#include "core/records.h"
#include "settings/registry_store.h"
#include "settings/settings_persistence.h"
#include "support/build_tree.h"
#include "support/scratch_registry.h"

namespace fs = std::filesystem;

namespace {
std::string Tool() { return BuiltProgram("tools/skyvane-reg"); }

// Wraps the text in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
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
    // The input is the format string of the shell's printf, so a caller's "n\\n" reaches the tool
    // as n and a newline. It is not passed through Quote, so it must hold no single quote and no
    // percent sign.
    if (!input.empty()) cmd = "printf '" + input + "' | " + cmd;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    std::string out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = pclose(p);
    if (output) *output = out;
    // A pipeline's status is that of its last command, the tool, even when input is piped in. -1
    // stands for a tool ended by a signal or a popen that failed, so neither can pass for exit
    // code 0 or 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Empties the in-memory stores and records, so that what a load fills in afterwards comes from the
// hive files. The test calls it again at its end so that alice's account does not stay behind in
// these globals.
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

// The tool writes the hive from its own process and LoadSettings reads it in this one, so the two
// must agree on key names, value types and sealing. Saving and querying again checks the way back.
TEST(RegTool, PreparesAMachineRootWithOneAccountThatTheLoadReadsBack) {
    ASSERT_TRUE(fs::exists(Tool())) << Tool();
    ScratchRegistry scratch;
    std::string a0 = std::string(Acc) + "\\0";
    ASSERT_EQ(0, Reg({"add", Acc, "/v", "Count", "/t", "REG_DWORD", "/d", "1", "/f"}));
    // The server is stored by name; the load must turn the name back into a pointer to the same
    // table entry, which is checked below.
    ASSERT_EQ(0, Reg({"add", a0, "/v", "Server", "/d", DomainTable[3].DomainName, "/f"}));
    ASSERT_EQ(0, Reg({"add", a0, "/v", "HostName", "/d", "myhost", "/f"}));
    ASSERT_EQ(0, Reg({"add", a0, "/v", "UserName", "/d", "alice", "/f"}));
    // From standard input, and sealed at once, as the program stores it.
    ASSERT_EQ(0, Reg({"add", a0, "/v", "Password", "/t", "REG_SZ", "/d", "-", "/f"}, nullptr, "Kx9-first-pass\\n"));
    // Checked before any SaveSettings, so it is the tool's own add that must have kept the plain
    // text out of the file.
    EXPECT_EQ(std::string::npos, ReadFile(HivePaths(0).File).find("Kx9-first-pass"));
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
    // No command above wrote an Update value, so this 1 is a default.
    EXPECT_EQ(1, a.Update);

    SaveSettings();
    EXPECT_EQ(std::string::npos, ReadFile(HivePaths(0).File).find("Kx9-first-pass"));
    std::string out;
    ASSERT_EQ(0, Reg({"query", a0, "/v", "Password"}, &out));
    // The password was added as REG_SZ, yet it is listed as REG_BINARY because the sealed bytes
    // are what is stored.
    EXPECT_NE(std::string::npos, out.find("REG_BINARY")) << out;
    ASSERT_EQ(0, Reg({"query", "HKLM\\Software\\Quillon Inc\\Skyvane", "/v", "SleepTime"}, &out));
    // No command set SleepTime, so it reached the hive through SaveSettings; 0xea60 is 60000.
    EXPECT_NE(std::string::npos, out.find("    SleepTime    REG_DWORD    0xea60")) << out;
    ResetRecords();
}

TEST(RegTool, ImportExportQueryAndDelete) {
    ScratchRegistry scratch;
    std::string file = scratch.Dir() + "/in.reg";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool opens it.
    std::ofstream(file) << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Quillon Inc\\Skyvane\\Servers]\n"
                           "\"MakerUpdateHost\"=\"127.0.0.1:8181\"\n"
                           "[HKEY_CURRENT_USER\\Software\\Quillon Inc\\Skyvane]\n\"Text\"=\"" + HostWord + "\"\n"
                           "\"Bin\"=hex:00,ff\n";
    std::string out;
    ASSERT_EQ(0, Reg({"import", file}, &out)) << out;
    // Asked in lower case for a key imported in mixed case: the lookup ignores case. The heading
    // spells out the root, hkcu becoming HKEY_CURRENT_USER, and keeps the rest as it was typed.
    ASSERT_EQ(0, Reg({"query", "hkcu\\software\\quillon inc\\skyvane"}, &out));
    EXPECT_NE(std::string::npos, out.find("HKEY_CURRENT_USER\\software\\quillon inc\\skyvane\n")) << out;
    EXPECT_NE(std::string::npos, out.find("    Text    REG_SZ    " + HostWord + "\n")) << out;
    EXPECT_NE(std::string::npos, out.find("    Bin    REG_BINARY    00FF\n")) << out;

    std::string exported = scratch.Dir() + "/out.reg";
    ASSERT_EQ(0, Reg({"export", "HKCU\\Software\\Quillon Inc", exported, "/y"}, &out)) << out;
    std::string text = ReadFile(exported);
    EXPECT_EQ(0u, text.find("REGEDIT4\n"));
    // Both values in one string also checks their order: Text comes before Bin, as imported.
    EXPECT_NE(std::string::npos, text.find("\"Text\"=\"" + HostWord + "\"\n\"Bin\"=hex:00,ff\n")) << text;
    EXPECT_EQ(std::string::npos, text.find("HKEY_LOCAL_MACHINE")) << text;

    ASSERT_EQ(0, Reg({"delete", "HKCU\\Software\\Quillon Inc\\Skyvane", "/v", "Bin", "/f"}));
    EXPECT_EQ(1, Reg({"query", "HKCU\\Software\\Quillon Inc\\Skyvane", "/v", "Bin"}));
    // Without /f the tool asks, and "n" keeps the key.
    EXPECT_EQ(0, Reg({"delete", "HKCU\\Software\\Quillon Inc"}, &out, "n\\n"));
    // The declined delete exits with 0 just like one carried out, so only this query shows that
    // the key is still there. A declined overwrite by add is different: the next test expects 1
    // from it.
    EXPECT_EQ(0, Reg({"query", "HKCU\\Software\\Quillon Inc\\Skyvane", "/v", "Text"}));
    ASSERT_EQ(0, Reg({"delete", "HKCU\\Software\\Quillon Inc", "/f"}));
    EXPECT_EQ(1, Reg({"query", "HKCU\\Software\\Quillon Inc"}));
    ASSERT_EQ(0, Reg({"import", exported}));
    // The comma operator runs the export to its end before the file is read. After delete and
    // import, the new export must match the first one byte for byte.
    EXPECT_EQ(text, (Reg({"export", "HKCU\\Software\\Quillon Inc", exported, "/y"}), ReadFile(exported)));
}

// Every failing or cancelled command leaves both hives byte for byte as they were.
TEST(RegTool, FailingAndCancelledCommandsChangeNothing) {
    ScratchRegistry scratch;
    const char Key[] = "HKLM\\Software\\Quillon Inc\\Skyvane";
    // Seeds both hives, so each file has contents that an unwanted write would change.
    ASSERT_EQ(0, Reg({"add", Key, "/v", "Kept", "/d", "before", "/f"}));
    ASSERT_EQ(0, Reg({"add", "HKCU\\Software\\Quillon Inc", "/v", "Kept", "/d", "before", "/f"}));
    auto import = [&](const std::string& name, const std::string& text) {
        std::string file = scratch.Dir() + "/" + name;
        std::ofstream(file) << "REGEDIT4\n\n" << text;
        return file;
    };
    // Good sections first; the failing one comes last.
    std::string rootDelete = import("root.reg",
                                    "[HKEY_LOCAL_MACHINE\\Software\\Quillon Inc\\Skyvane]\n\"Kept\"=\"after\"\n"
                                    "[HKEY_LOCAL_MACHINE\\Software\\Imported]\n\"X\"=\"1\"\n"
                                    "[HKEY_CURRENT_USER\\Software\\Imported]\n\"X\"=\"1\"\n"
                                    "[-HKEY_LOCAL_MACHINE]\n");
    // The bytes of hex(1) spell a string: h, carriage return, line feed, i and the closing zero.
    // This brings a line break into HostName by way of hex data, which must be refused just as the
    // typed text is.
    std::string split = import("split.reg", "[HKEY_LOCAL_MACHINE\\Software\\Imported]\n\"X\"=\"1\"\n"
                                            "[HKEY_LOCAL_MACHINE\\Software\\Quillon Inc\\Skyvane\\Accounts\\0]\n"
                                            "\"HostName\"=hex(1):68,0d,0a,69,00\n");
    std::string broken = import("broken.reg", "[HKEY_LOCAL_MACHINE\\Software\\Imported]\n\"X\"=\"1\"\n"
                                              "[HKEY_LOCAL_MACHINE\\Software\n");
    // Among the data refused below, 4294967296 is one more than a DWORD can hold, 12x has a stray
    // letter, and abc has an odd number of digits and so makes no whole bytes. Each case must exit
    // with 1.
    struct {
        std::vector<std::string> args;
        std::string input;
    } bad[] = {
        {{"query", "HKLM\\Software\\Nothing"}, ""},
        {{"add", "HKXX\\Software", "/f"}, ""},
        {{"add", "HKLM\\Software\\A", "/v", "N", "/t", "REG_DWORD", "/d", "12x", "/f"}, ""},
        {{"add", "HKLM\\Software\\A", "/v", "N", "/t", "REG_DWORD", "/d", "4294967296", "/f"}, ""},
        {{"add", "HKLM\\Software\\A", "/v", "N", "/t", "REG_BINARY", "/d", "abc", "/f"}, ""},
        {{"add", "HKLM\\Software\\A", "/v", "N", "/t", "REG_QWORD", "/d", "1", "/f"}, ""},
        {{"add", "HKLM\\Software\\A", "/v", "N\x01", "/d", "1", "/f"}, ""},
        {{"add", "HKLM\\Software\\A", "/v", "N", "/d", "-", "/f"}, ""},  // nothing on standard input
        {{"add", Key, "/v", "Kept", "/d", "after"}, "n\\n"},            // cancelled at the prompt
        {{"delete", "HKLM", "/f"}, ""},
        // Texts that go into update requests take no control characters.
        {{"add", std::string(Acc) + "\\0", "/v", "HostName", "/d", "home\r\nX-Injected: 1", "/f"}, ""},
        {{"add", std::string(Acc) + "\\3", "/v", "username", "/d", "bob\n", "/f"}, ""},
        {{"add", Key, "/v", "OfflineIP", "/d", "1.2.3.4\r", "/f"}, ""},
        {{"frobnicate"}, ""},
        {{"import", "/nonexistent/file.reg"}, ""},
        {{"import", rootDelete}, ""},
        {{"import", broken}, ""},
        {{"import", split}, ""},
    };
    // Index 0 is the machine's hive and index 1 the user's; both are compared after every command,
    // even one that names a single root.
    std::string system = HivePaths(0).File, user = HivePaths(1).File;
    const std::string systemBefore = ReadFile(system), userBefore = ReadFile(user);
    std::string out;
    for (const auto& b : bad) {
        SCOPED_TRACE(b.args[0] + " " + (b.args.size() > 1 ? b.args[1] : "") + " " + b.input);
        EXPECT_EQ(1, Reg(b.args, &out, b.input)) << out;
        EXPECT_EQ(systemBefore, ReadFile(system));
        EXPECT_EQ(userBefore, ReadFile(user));
    }
    // Runs the broken import once more, because out by now holds the output of the last case in
    // the table.
    EXPECT_NE(std::string::npos, (Reg({"import", broken}, &out), out).find("line 5")) << out;

    // One damaged hive: an import into both writes neither, and nothing
    // writes over the damaged one.
    const std::string damaged = "REGEDIT4\n[HKEY_CURRENT_USER\\Software]\n\"A\"=dword:xyz\n";
    std::ofstream(user, std::ios::trunc) << damaged;
    std::string both = import("both.reg", "[HKEY_LOCAL_MACHINE\\Software\\Imported]\n\"X\"=\"1\"\n"
                                          "[HKEY_CURRENT_USER\\Software\\Imported]\n\"X\"=\"1\"\n");
    EXPECT_EQ(1, Reg({"import", both}, &out)) << out;
    EXPECT_EQ(1, Reg({"add", "HKCU\\Software\\B", "/v", "N", "/d", "1", "/f"}, &out));
    // Even reading fails on the damaged hive, so the tool reports it instead of showing an empty
    // or partial one.
    EXPECT_EQ(1, Reg({"query", "HKCU\\Software"}));
    EXPECT_EQ(systemBefore, ReadFile(system));
    EXPECT_EQ(damaged, ReadFile(user));
}

// A hive that cannot be written (here: a file size limit, as a full disk
// does) is an error for every writing verb, and nothing changes.
TEST(RegTool, AFailedHiveWriteIsAnError) {
    ScratchRegistry scratch;
    const char Key[] = "HKLM\\Software\\Quillon Inc\\Skyvane";
    // Whatever each verb leaves, the hive stays larger than the limit below.
    ASSERT_EQ(0, Reg({"add", "HKLM\\Software\\Other", "/v", "Big", "/d", std::string(3000, 'b'), "/f"}));
    ASSERT_EQ(0, Reg({"add", Key, "/v", "Kept", "/d", "before", "/f"}));
    std::string file = scratch.Dir() + "/one.reg";
    std::ofstream(file) << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Imported]\n\"X\"=\"1\"\n";
    // One command for each way of changing a hive. The key named Other is left alone by them all,
    // so its 3000 bytes are still part of whatever has to be written.
    const std::vector<std::string> writes[] = {
        {"add", Key, "/v", "Kept", "/d", "after", "/f"},
        {"add", std::string(Key) + "\\New", "/f"},
        {"delete", Key, "/v", "Kept", "/f"},
        {"delete", Key, "/va", "/f"},
        {"delete", Key, "/f"},
        {"import", file},
    };
    std::string system = HivePaths(0).File;
    const std::string before = ReadFile(system);
    for (const auto& args : writes) {
        SCOPED_TRACE(args[0] + " " + args.back());
        std::string out;
        // (ulimit -f counts blocks of 1024 bytes)
        std::vector<std::string> limited = {"-c", "trap '' XFSZ; ulimit -f 2; exec \"$0\" \"$@\"", Tool()};
        // After sh -c and the script, the tool's path becomes $0 and these arguments become $@,
        // which exec passes on unchanged. The limit of 2 blocks is 2048 bytes, less than the 3000
        // of the value Big. Ignoring XFSZ carries over exec, so a write past the limit returns an
        // error to the tool instead of killing it.
        limited.insert(limited.end(), args.begin(), args.end());
        std::string cmd = "sh";
        for (const std::string& a : limited) cmd += " " + Quote(a);
        FILE* p = popen((cmd + " 2>&1").c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        int status = pclose(p);
        // An end by signal does not count: the tool has to notice the failed write and exit with 1
        // itself.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << out;
        EXPECT_EQ(out.find("completed successfully"), std::string::npos) << out;
        EXPECT_EQ(before, ReadFile(system));
    }
}

// An import is refused whole where the readers would not read the result
// back quickly: keys nested too deep, parents that add up past the bound a
// reader accepts, a hive grown past its size bound. A hive file written so
// by hand is refused by the readers, at once.
TEST(RegTool, ImportsTheReadersWouldNotReadBackAreRefusedWhole) {
    ScratchRegistry scratch;
    ASSERT_EQ(0, Reg({"add", "HKLM\\Software\\Quillon Inc\\Skyvane", "/v", "Kept", "/d", "before", "/f"}));
    // Builds one section with the given number of keys below Software. The names run through the
    // alphabet, so nested(3, 1) ends in Software\a\b\c; Software itself is one more level.
    auto nested = [](size_t levels, size_t nameBytes) {
        std::string path = "HKEY_LOCAL_MACHINE\\Software";
        for (size_t i = 0; i < levels; ++i) path += "\\" + std::string(nameBytes, 'a' + static_cast<char>(i % 26));
        return "[" + path + "]\n";
    };
    // Each case passes one bound. The third keeps within the other two: 510 keys and Software make
    // 511 levels, and 250 bytes fit in a name. But at 251 bytes a level with the backslash, the
    // paths of all levels sum to 251 * 510 * 511 / 2, about 32.7 million bytes. In the last, 17 <<
    // 20 is 17825792 bytes in one value.
    const struct {
        const char* what;
        std::string text;
        const char* says;
    } refused[] = {
        {"600 levels", nested(600, 1), "512 levels"},
        {"a name of 300 bytes", nested(1, 300), "255 bytes"},
        {"parents that add up past 16 MB", nested(510, 250), "16 MB"},
        {"a value that takes the hive past 16 MB",
         "[HKEY_LOCAL_MACHINE\\Software\\Big]\n\"V\"=\"" + std::string(17 << 20, 'v') + "\"\n", "16 MB"},
    };
    std::string system = HivePaths(0).File;
    const std::string before = ReadFile(system);
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        std::string file = scratch.Dir() + "/import.reg";
        // The section Fine is valid and comes first, so an import that wrote as it read would
        // leave it in the hive and fail the comparison below.
        std::ofstream(file, std::ios::trunc) << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Fine]\n" << r.text;
        std::string out;
        EXPECT_EQ(1, Reg({"import", file}, &out));
        EXPECT_NE(out.find(r.says), std::string::npos) << out.substr(0, 300);
        EXPECT_EQ(before, ReadFile(system));
    }
    // As deep as the registry allows, with short names: taken and read back.
    std::string deep = scratch.Dir() + "/deep.reg";
    // 511 keys below Software make 512 levels, exactly the limit that the 600-level case runs
    // past.
    std::ofstream(deep) << "REGEDIT4\n\n" << nested(511, 1);
    EXPECT_EQ(0, Reg({"import", deep}));
    EXPECT_EQ(0, Reg({"query", "HKLM\\Software\\a\\b\\c"}));

    // The same shapes written into the hive file by hand: refused as damaged.
    for (const auto& r : refused) {
        SCOPED_TRACE(std::string("by hand: ") + r.what);
        // This overwrites the machine hive itself, so it has to come after every check that relies
        // on the earlier contents.
        std::ofstream(system, std::ios::trunc) << "REGEDIT4\n\n" << r.text;
        // Each text has a key under Software, so exit code 1 means the hive was refused, not that
        // the key was absent.
        EXPECT_EQ(1, Reg({"query", "HKLM\\Software"}));
    }
}

TEST(RegTool, APasswordTypedOnATerminalIsNotEchoedNorOnTheCommandLine) {
    ScratchRegistry scratch;
    const std::string secret = "Zq7-typed-secret";
    std::string a0 = std::string(Acc) + "\\0";
    std::string tool = Tool();
    int master = -1;
    // The child gets a new terminal as its standard input, output and error; the parent types and
    // reads at the master end.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(tool.c_str(), tool.c_str(), "add", a0.c_str(), "/v", "Password", "/d", "-", "/f", nullptr);
        // Reached only if execl fails. _exit ends the child at once, without running the exit
        // handlers it copied from the test process.
        _exit(127);
    }
    // Everything the terminal shows, until the tool asks or ends.
    std::string shown;
    // Adds to shown until the wanted text is in it. It also stops when nothing arrives for ten
    // seconds, or when read returns 0 or an error, as it does on Linux once the child's side of
    // the terminal is closed.
    auto readUntil = [&](const std::string& what) {
        char buf[256];
        pollfd p{master, POLLIN, 0};
        while (shown.find(what) == std::string::npos && poll(&p, 1, 10000) > 0) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) return;
            shown.append(buf, static_cast<size_t>(n));
        }
    };
    readUntil("Data: ");
    EXPECT_NE(std::string::npos, shown.find("Data: ")) << shown;
    // Read while the tool waits at its prompt, since the command line can be read from /proc only
    // as long as the process lives.
    std::string cmdline = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    EXPECT_EQ(std::string::npos, cmdline.find(secret));
    std::string typed = secret + "\n";
    // Typed only after the prompt has appeared: a terminal echoes input that arrives while echo is
    // still on, and the secret would then turn up in shown.
    EXPECT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    readUntil("\x01");  // to the end
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    EXPECT_NE(std::string::npos, shown.find("The operation completed successfully.")) << shown;
    // The terminal's echo would come back through the master, so shown would hold the secret if
    // echo had been left on.
    EXPECT_EQ(std::string::npos, shown.find(secret)) << shown;

    EXPECT_EQ(std::string::npos, ReadFile(HivePaths(0).File).find(secret));
    OsRegKey raw = nullptr;
    ASSERT_EQ(OsRegOk, OsRegOpenKey(OsRegLocalMachine(), "Software\\Quillon Inc\\Skyvane\\Accounts\\0",
                                    OsRegAccess::Read, raw));
    OsRegKeyHandle key(raw);
    char data[512];
    // size goes in as the room in data and comes back as the length stored.
    uint32_t size = sizeof data, type = 0;
    ASSERT_EQ(OsRegOk, OsRegQueryValue(key.Get(), "Password", &type, data, &size));
    EXPECT_EQ(OsRegTypeBinary, type);
    std::string plain;
    // The length is given explicitly because sealed bytes may contain zeros. Unsealing to the
    // typed text shows that the newline was not stored with it.
    ASSERT_TRUE(OsUnseal(std::string(data, size), plain));
    EXPECT_EQ(secret, plain);
}
