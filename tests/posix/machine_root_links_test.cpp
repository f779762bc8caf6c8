// Links and odd files planted in the machine root in place of the log and
// the lock files: nothing is written through them, and the refusal is said.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "os/log_file.h"
#include "os/named_mutex.h"
#include "os/paths.h"
#include "os/registry.h"
#include "support/scratch_registry.h"

namespace {
// Opens in binary so the comparison is byte for byte; a file that cannot be opened reads as an
// empty string.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Returns the first code that is not OsRegOk, from creating the key or from setting the value, so
// one comparison covers the whole write.
int32_t WriteSetting() {
    OsRegKey key = nullptr;
    int32_t r = OsRegCreateKey(OsRegLocalMachine(), "Software\\Quillon Inc\\Skyvane", key);
    if (r != OsRegOk) return r;
    OsRegKeyHandle holder(key);
    uint32_t n = 5;
    return OsRegSetValue(key, "FirstCheck", OsRegTypeNumber, &n, sizeof n);
}
}  // namespace

TEST(MachineRootLinks, LogAndLockFilesAreNeverFollowedNorAnythingButRegularFiles) {
    ScratchRegistry scratch;
    const std::string root = OsMachineRoot();
    const std::string target = scratch.Dir() + "/elsewhere";
    std::ofstream(target) << "precious\n";
    const std::string log = root + "/skyvane.log";
    const std::string hiveLock = root + "/system.reg.lock";
    const std::string mutexLock = root + "/AmbrelVersionCheck.lock";

    // A link would lead a writer to the target file. A FIFO has no reader here, so a plain
    // blocking open for writing would hang the test instead of failing.
    enum Plant { Link, Fifo };
    for (Plant plant : {Link, Fifo}) {
        SCOPED_TRACE(plant == Link ? "symbolic link" : "FIFO");
        for (const std::string& path : {log, hiveLock, mutexLock}) {
            // symlink and mkfifo both fail when the name exists, and in the second round each path
            // still holds the link from the first.
            unlink(path.c_str());
            if (plant == Link)
                ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
            else
                ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        }
        EXPECT_FALSE(OsAppendLogFileLine(log, "a line"));
        EXPECT_NE(WriteSetting(), OsRegOk);
        EXPECT_EQ(OsCreateNamedMutex("AmbrelVersionCheck"), nullptr);
        EXPECT_EQ(Read(target), "precious\n");
    }
    // Each lock file refused is said once.
    int hiveLockLines = 0;
    // The reports are taken only after both rounds, so the two refused writes, one per kind of
    // plant, must add up to a single line naming this lock.
    for (const std::string& line : OsRegTakeDamageReports())
        if (line.find(hiveLock) != std::string::npos) ++hiveLockLines;
    EXPECT_EQ(hiveLockLines, 1);

    // Regular files again: everything works.
    for (const std::string& path : {log, hiveLock, mutexLock}) unlink(path.c_str());
    EXPECT_TRUE(OsAppendLogFileLine(log, "a line"));
    EXPECT_EQ(WriteSetting(), OsRegOk);
    OsNamedMutex mutex = OsCreateNamedMutex("AmbrelVersionCheck");
    EXPECT_NE(mutex, nullptr);
    OsCloseNamedMutex(mutex);
}
