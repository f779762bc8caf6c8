// The log-on entry on Linux: the Run value in the user's hive and the XDG
// autostart file, both following AutoStart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "os/logon_entry.h"
#include "os/paths.h"
#include "os/registry.h"
#include "settings/auto_start.h"
#include "support/scratch_registry.h"

namespace fs = std::filesystem;

// Checks the autostart file through a full cycle: on, off, and off again with the file already
// gone, then its place without XDG_CONFIG_HOME.
TEST(AutoStartEntry, XdgEntryStartsThisProgramAndGoesWhenOff) {
    ScratchRegistry scratch;
    std::string entry = scratch.Dir() + "/config/autostart/skyvane.desktop";
    EXPECT_EQ(entry, OsLogonEntryPath());
    SetAutoStart(1);
    std::ifstream in(entry);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(std::string::npos, text.str().find("\nExec=\"" + OsModulePath() + "\"\n")) << text.str();
    EXPECT_NE(std::string::npos, text.str().find("Type=Application\n"));
    SetAutoStart(0);
    EXPECT_FALSE(fs::exists(entry));
    SetAutoStart(0);
    EXPECT_FALSE(fs::exists(entry));

    // Without XDG_CONFIG_HOME the entry goes below HOME.
    SetEnvironment("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(scratch.Dir() + "/.config/autostart/skyvane.desktop", OsLogonEntryPath());
}

TEST(AutoStartEntry, ExecQuotesAPathWithSpacesAndSpecialCharacters) {
    ScratchRegistry scratch;
    ASSERT_TRUE(OsSetLogonEntry(true, "/opt/my apps/sky\"vane$1%\\x"));
    std::ifstream in(OsLogonEntryPath());
    std::stringstream text;
    text << in.rdbuf();
    // Escaped twice, for the quoted argument and then for the file's string value: without the C++
    // escapes, sky"vane becomes sky\\"vane, $1 becomes \\$1 and \x becomes \\\\x. The percent sign
    // is doubled because a single one starts a field code.
    EXPECT_NE(std::string::npos, text.str().find("\nExec=\"/opt/my apps/sky\\\\\"vane\\\\$1%%\\\\\\\\x\"\n")) << text.str();
    // A line break would end the Exec line and let the rest of the path pass as another line of
    // the file, so such a path is refused.
    EXPECT_FALSE(OsSetLogonEntry(true, "/bad\npath"));
}
