// The Linux program as a process: it cannot be dumped, so no core file and no
// other process of its user can read the passwords it holds.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "os/paths.h"
#include "support/build_tree.h"
#include "support/scratch_registry.h"

namespace fs = std::filesystem;

namespace {
std::string Program() { return BuiltProgram("skyvane"); }
}  // namespace

TEST(RunningProgram, IsNotDumpable) {
    ASSERT_TRUE(fs::exists(Program())) << Program();
    ScratchRegistry scratch;
    // As root the program runs as another user, whose own processes are
    // otherwise dumpable: the owner of /proc/PID/fd then tells.
    uid_t user = geteuid() == 0 ? 4242 : geteuid();
    std::string root = OsMachineRoot();
    for (const auto& entry : fs::recursive_directory_iterator(scratch.Dir()))
        (void)chown(entry.path().c_str(), user, user);
    (void)chown(scratch.Dir().c_str(), user, user);
    std::string program = Program();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (user != geteuid() &&
            (setgroups(0, nullptr) != 0 || setresgid(user, user, user) != 0 || setresuid(user, user, user) != 0))
            _exit(126);
        execl(program.c_str(), program.c_str(), nullptr);
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    std::string socket = root + "/AmbrelApp-Ambrel.sock";
    struct stat st{};
    for (int i = 0; i < 200 && stat(socket.c_str(), &st) != 0; ++i) usleep(50000);
    EXPECT_EQ(stat(socket.c_str(), &st), 0) << "the program did not start";
    struct stat fds{};
    std::string proc = "/proc/" + std::to_string(pid);
    ASSERT_EQ(stat(proc.c_str(), &st), 0);
    ASSERT_EQ(stat((proc + "/fd").c_str(), &fds), 0);
    EXPECT_EQ(st.st_uid, user);  // the process itself
    EXPECT_EQ(fds.st_uid, 0u) << "its descriptors are its user's: the process is dumpable";
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << status;
}
