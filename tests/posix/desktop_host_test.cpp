// The Linux main loop: requests over the instance socket, who may send them,
// a socket left by an instance that died, a full descriptor table, a machine
// root too long for a socket address, SIGTERM as the exit command, and the
// headless tray.
#include "os/desktop_host.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/pass_state.h"
#include "os/paths.h"
#include "os/process_services.h"
#include "os/tray_shell.h"
#include "resources/resource.h"
#include "support/scratch_registry.h"

namespace {
std::vector<std::string> g_seen;

std::string SocketPath() { return OsMachineRoot() + "/AmbrelApp-Ambrel.sock"; }

sockaddr_un SocketAddress() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = SocketPath();
    std::memcpy(address.sun_path, path.c_str(), std::min(path.size(), sizeof address.sun_path - 1));
    return address;
}

int Connect() {
    sockaddr_un address = SocketAddress();
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::vector<std::string> g_refused;

class DesktopHost : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen.clear();
        OsDesktopHandlers handlers;
        handlers.Command = [](int32_t id) {
            g_seen.push_back("command " + std::to_string(id));
            if (id == IDM_EXIT) OsDesktopPostQuit();
        };
        handlers.TrayNotify = [](uint32_t mouse) { g_seen.push_back("tray " + std::to_string(mouse)); };
        handlers.Timer = [](int32_t id) {
            g_seen.push_back("timer " + std::to_string(id));
            OsDesktopPostQuit();
        };
        handlers.Refused = [](const std::string& message) { g_refused.push_back(message); };
        OsDesktopSetHandlers(handlers);
        g_refused.clear();
    }
    void TearDown() override { OsDesktopDestroyMainWindow(); }
    ScratchRegistry scratch_;
};

TEST_F(DesktopHost, PeersSendCommandsAndTrayMessagesAndReadTheTray) {
    ASSERT_TRUE(OsDesktopCreateMainWindow());
    OsNotifyIconRecord record{};
    record.cbSize = sizeof record;
    record.hIcon = IDI_DISABLED;
    std::strcpy(record.szTip, "tip");
    ASSERT_EQ(OsShellNotifyIcon(OsNimAdd, record), 1);
    std::string reply;
    std::thread peer([&] {
        int fd = Connect();
        ASSERT_GE(fd, 0);
        // Unknown and malformed lines are ignored; the connection stays usable.
        const char lines[] = "hello\ncommand x\ncommand 40013\ntray 516\nstatus\n";
        ASSERT_EQ(send(fd, lines, sizeof lines - 1, 0), static_cast<ssize_t>(sizeof lines - 1));
        shutdown(fd, SHUT_WR);
        char buffer[256];
        ssize_t n;
        while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, static_cast<size_t>(n));
        close(fd);
        EXPECT_TRUE(OsDesktopPostToRunningInstance(IDM_EXIT));
    });
    OsDesktopArmTimer(9, 5000);
    OsDesktopRunMessageLoop();
    peer.join();
    EXPECT_EQ(g_seen, (std::vector<std::string>{"command 40013", "tray 516", "command 40005"}));
    EXPECT_EQ(reply.substr(0, reply.find('\n')), "icon 1 128 tip");
    OsShellNotifyIcon(OsNimDelete, record);
}

// The intruder: another user, as a separate process. 0 when it connected,
// 1 when the socket refused it (EACCES), 2 otherwise.
int ConnectAsOtherUser(const sockaddr_un& address, const char* line) {
    pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(4242, 4242, 4242) != 0 || setresuid(4242, 4242, 4242) != 0)
            _exit(3);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            _exit(errno == EACCES ? 1 : 2);
        ssize_t ignored = send(fd, line, strlen(line), MSG_NOSIGNAL);
        (void)ignored;
        timeval wait{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char byte;
        while (recv(fd, &byte, 1, 0) > 0) {
        }
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(DesktopHost, TheSocketIsPrivateAndOtherUsersAreRefusedAndReported) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    // A permissive umask and a machine root that others can reach.
    mode_t oldMask = umask(0);
    ASSERT_TRUE(OsDesktopCreateMainWindow());
    umask(oldMask);
    chmod(scratch_.Dir().c_str(), 0755);
    chmod(OsMachineRoot().c_str(), 0755);
    struct stat st{};
    ASSERT_EQ(stat(SocketPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    sockaddr_un address = SocketAddress();
    int denied = -1, refused = -1;
    std::thread peer([&] {
        denied = ConnectAsOtherUser(address, "command 40013\n");
        // Even where the mode lets the intruder in, its peer credentials do not.
        chmod(SocketPath().c_str(), 0666);
        refused = ConnectAsOtherUser(address, "command 40014\ncommand 40005\n");
        ConnectAsOtherUser(address, "command 40014\n");
        EXPECT_TRUE(OsDesktopPostToRunningInstance(IDM_EXIT));  // root and the owner still may
    });
    OsDesktopArmTimer(9, 10000);
    OsDesktopRunMessageLoop();
    peer.join();
    EXPECT_EQ(denied, 1);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"command 40005"}));
    ASSERT_EQ(g_refused.size(), 1u);  // the same intruder is reported once
    EXPECT_EQ(g_refused[0].rfind("Refused a connection to the instance socket from user id 4242 (process ", 0), 0u)
        << g_refused[0];
}

// A pending connection that cannot be accepted for lack of descriptors waits
// without the loop spinning, and is served once descriptors are free again.
TEST_F(DesktopHost, AFullDescriptorTableDoesNotSpinTheLoop) {
    ASSERT_TRUE(OsDesktopCreateMainWindow());
    int client = Connect();
    ASSERT_GE(client, 0);
    const char lines[] = "command 40012\ncommand 40005\n";
    ASSERT_EQ(send(client, lines, sizeof lines - 1, 0), static_cast<ssize_t>(sizeof lines - 1));
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 256);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> filler;
    for (int fd; (fd = dup(0)) >= 0;) filler.push_back(fd);
    ASSERT_EQ(errno, EMFILE);

    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    OsDesktopArmTimer(9, 1000);
    OsDesktopRunMessageLoop();
    getrusage(RUSAGE_THREAD, &after);
    OsDesktopStopTimer(9);
    auto micros = [](const rusage& r) {
        return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000000L + r.ru_utime.tv_usec + r.ru_stime.tv_usec;
    };
    long used = micros(after) - micros(before);
    for (int fd : filler) close(fd);
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_LT(used, 300000L) << "CPU microseconds used over one second of waiting";

    OsDesktopArmTimer(9, 10000);
    OsDesktopRunMessageLoop();
    close(client);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"timer 9", "command 40012", "command 40005"}));
}

int64_t NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// No peer holds the loop up: one that floods it with requests and never
// reads the answers, and more silent ones than it serves at once, while
// `skyvane status` and a forced update are answered at once; the silent
// ones are dropped after a few seconds.
TEST_F(DesktopHost, PeersThatNeverReadOrStaySilentHoldNothingUp) {
    OsDesktopHandlers handlers;
    handlers.Command = [](int32_t id) {
        g_seen.push_back("command " + std::to_string(id));
        if (id == IDM_EXIT) OsDesktopPostQuit();
    };
    handlers.Timer = [](int32_t id) {
        g_seen.push_back("timer " + std::to_string(id));
        OsDesktopPostQuit();
    };
    handlers.Request = [](const std::string& request) -> std::string {
        if (request == "report") return "ok\nall well\n";
        if (request == "update") return "ok\nforced update started\n";
        return std::string();
    };
    OsDesktopSetHandlers(handlers);
    ASSERT_TRUE(OsDesktopCreateMainWindow());
    std::vector<int> silent;
    int flooder = -1;
    std::string report, update;
    bool reportReached = false, updateReached = false;
    int64_t askMs = -1, droppedMs = -1;
    std::thread peers([&] {
        flooder = Connect();
        ASSERT_GE(flooder, 0);
        ASSERT_EQ(fcntl(flooder, F_SETFL, O_NONBLOCK), 0);
        std::string lines;
        for (int i = 0; i < 1000; ++i) lines += "status\n";
        // Until its own buffer is full or the loop has dropped it.
        for (int64_t until = NowMs() + 3000; NowMs() < until;) {
            ssize_t n = send(flooder, lines.data(), lines.size(), MSG_NOSIGNAL);
            if (n < 0 && errno != EINTR) break;
        }
        for (int i = 0; i < 40; ++i) silent.push_back(Connect());
        int64_t asked = NowMs();
        reportReached = OsDesktopAskRunningInstance("report", report);
        updateReached = OsDesktopAskRunningInstance("update", update);
        askMs = NowMs() - asked;
        timeval wait{15, 0};
        setsockopt(silent.back(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char byte;
        if (recv(silent.back(), &byte, 1, 0) == 0) droppedMs = NowMs() - asked;
        EXPECT_TRUE(OsDesktopPostToRunningInstance(IDM_EXIT));
    });
    OsDesktopArmTimer(9, 30000);
    OsDesktopRunMessageLoop();
    OsDesktopStopTimer(9);
    peers.join();
    EXPECT_EQ(std::count(silent.begin(), silent.end(), -1), 0);
    EXPECT_TRUE(reportReached && updateReached);
    EXPECT_EQ(report, "ok\nall well\n");
    EXPECT_EQ(update, "ok\nforced update started\n");
    EXPECT_LT(askMs, 1000) << "milliseconds for both requests";
    EXPECT_GE(droppedMs, 0) << "a silent peer is dropped";
    EXPECT_EQ(g_seen, (std::vector<std::string>{"command 40005"}));
    for (int fd : silent) close(fd);
    close(flooder);
}

// The other side: an instance that does not take the connection (its queue
// is full) or takes it and never answers costs a client a bounded wait.
TEST_F(DesktopHost, ClientsOfAStalledInstanceGiveUpInTime) {
    sockaddr_un address = SocketAddress();
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    std::vector<int> queued;
    for (;;) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            break;
        }
        queued.push_back(fd);
    }
    int64_t start = NowMs();
    std::string answer = "x";
    EXPECT_TRUE(OsDesktopAskRunningInstance("report", answer));
    EXPECT_EQ(answer, "");
    EXPECT_TRUE(OsDesktopPostToRunningInstance(IDM_LOG));  // it runs; a line says it does not answer
    int64_t full = NowMs() - start;

    // Room in the queue, but nobody reads or answers.
    for (int fd : queued) close(fd);
    ASSERT_EQ(fcntl(listener, F_SETFL, O_NONBLOCK), 0);
    for (int taken; (taken = accept(listener, nullptr, nullptr)) >= 0;) close(taken);
    start = NowMs();
    EXPECT_TRUE(OsDesktopAskRunningInstance("report", answer));
    EXPECT_EQ(answer, "");
    int64_t silent = NowMs() - start;
    close(listener);
    EXPECT_LT(full, 15000);
    EXPECT_LT(silent, 10000);
}

// Longer than a socket address can hold.
TEST_F(DesktopHost, AMachineRootTooLongForASocketAddressWorks) {
    std::string root = scratch_.Dir() + "/" + std::string(60, 'r') + "/" + std::string(60, 'o') + "/root";
    ASSERT_GT(root.size() + sizeof "/AmbrelApp-Ambrel.sock", sizeof(sockaddr_un::sun_path));
    SetEnvironment("SKYVANE_ROOT", root.c_str());
    ASSERT_EQ(OsMachineRoot(), root);
    EXPECT_FALSE(OsDesktopPostToRunningInstance(IDM_LOG));
    ASSERT_TRUE(OsDesktopCreateMainWindow());
    struct stat st{};
    ASSERT_EQ(stat(SocketPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(OsDesktopPostToRunningInstance(IDM_LOG));
    EXPECT_TRUE(OsDesktopPostToRunningInstance(IDM_EXIT));
    OsDesktopArmTimer(9, 10000);
    OsDesktopRunMessageLoop();
    EXPECT_EQ(g_seen, (std::vector<std::string>{"command 40012", "command 40005"}));
    OsDesktopDestroyMainWindow();
    EXPECT_NE(stat(SocketPath().c_str(), &st), 0);  // removed at the end
}

TEST_F(DesktopHost, ASocketLeftByADeadInstanceIsTakenOver) {
    // Bound, then closed without removing the file: nobody listens there.
    sockaddr_un address = SocketAddress();
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
    EXPECT_FALSE(OsDesktopPostToRunningInstance(IDM_LOG));
    ASSERT_TRUE(OsDesktopCreateMainWindow());
    EXPECT_TRUE(OsDesktopPostToRunningInstance(IDM_EXIT));
    OsDesktopArmTimer(9, 5000);
    OsDesktopRunMessageLoop();
    EXPECT_EQ(g_seen, (std::vector<std::string>{"command 40005"}));
}

TEST_F(DesktopHost, TerminationSignalEndsTheLoopAsTheExitCommand) {
    ASSERT_TRUE(OsDesktopCreateMainWindow());
    OsDesktopArmTimer(9, 5000);
    std::thread([] { kill(getpid(), SIGTERM); }).join();
    OsDesktopRunMessageLoop();
    EXPECT_EQ(g_seen, (std::vector<std::string>{"command 40005"}));
}

TEST_F(DesktopHost, TimersRepeatUntilStopped) {
    ASSERT_TRUE(OsDesktopCreateMainWindow());
    // 0 ms (a first check at start): due at once, then repeated as any other.
    for (uint32_t ms : {10u, 0u}) {
        g_seen.clear();
        OsDesktopArmTimer(IDT_FLASH, ms);
        OsDesktopRunMessageLoop();
        OsDesktopRunMessageLoop();
        EXPECT_EQ(g_seen, (std::vector<std::string>{"timer 2", "timer 2"})) << ms << " ms";
        OsDesktopStopTimer(IDT_FLASH);
    }
}

// A pass thread arms the next pass while the loop waits with nothing due:
// the loop sees it at its deadline, whether it waits for good or for longer.
TEST_F(DesktopHost, TimerArmedByAnotherThreadWhileTheLoopWaits) {
    ASSERT_TRUE(OsDesktopCreateMainWindow());
    for (bool another : {false, true}) {
        g_seen.clear();
        if (another) OsDesktopArmTimer(9, 60000);
        std::thread pass([] {
            OsSleepMs(50);
            OsDesktopArmTimer(IDT_FLASH, 20);
        });
        OsDesktopRunMessageLoop();
        pass.join();
        EXPECT_EQ(g_seen, (std::vector<std::string>{"timer 2"})) << another;
        OsDesktopStopTimer(IDT_FLASH);
        OsDesktopStopTimer(9);
    }
}

TEST(HeadlessTray, BehavesLikeTheShell) {
    OsNotifyIconRecord record{};
    record.hIcon = IDI_ENABLED;
    EXPECT_EQ(OsShellNotifyIcon(OsNimModify, record), 0);  // not added yet
    EXPECT_EQ(OsShellNotifyIcon(OsNimAdd, record), 1);
    EXPECT_EQ(OsShellNotifyIcon(OsNimAdd, record), 0);  // already there
    EXPECT_EQ(OsShellNotifyIcon(OsNimModify, record), 1);
    EXPECT_EQ(OsShellNotifyIcon(OsNimDelete, record), 1);
    EXPECT_EQ(OsShellNotifyIcon(OsNimDelete, record), 0);
    EXPECT_EQ(OsLoadTrayIcon(0), 0u);
    EXPECT_EQ(OsLoadTrayIcon(IDI_FAILED), static_cast<uint32_t>(IDI_FAILED));
}
}  // namespace
