// The Linux main loop: requests over the instance socket, a socket left by an
// instance that died, SIGTERM as the exit command, and the headless tray.
#include "os/desktop_host.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/pass_state.h"
#include "os/paths.h"
#include "os/tray_shell.h"
#include "resources/resource.h"
#include "support/scratch_registry.h"

namespace {
std::vector<std::string> g_seen;

std::string SocketPath() { return OsMachineRoot() + "/AmbrelApp-Ambrel.sock"; }

int Connect() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = SocketPath();
    std::memcpy(address.sun_path, path.c_str(), path.size());
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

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
        OsDesktopSetHandlers(handlers);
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

TEST_F(DesktopHost, ASocketLeftByADeadInstanceIsTakenOver) {
    // Bound, then closed without removing the file: nobody listens there.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = SocketPath();
    std::memcpy(address.sun_path, path.c_str(), path.size());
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

TEST_F(DesktopHost, TimersRepeatUntilStoppedAndPassTimersWaitWhileDisabled) {
    ASSERT_TRUE(OsDesktopCreateMainWindow());
    OsDesktopArmTimer(IDT_FLASH, 10);
    OsDesktopRunMessageLoop();
    OsDesktopRunMessageLoop();
    EXPECT_EQ(g_seen, (std::vector<std::string>{"timer 2", "timer 2"}));
    OsDesktopStopTimer(IDT_FLASH);

    // A request of a pass thread that raced a disable arms nothing.
    g_seen.clear();
    Disabled = 1;
    OsDesktopArmTimer(IDT_UPDATE, 10);
    OsDesktopArmTimer(9, 200);
    OsDesktopRunMessageLoop();
    Disabled = 0;
    EXPECT_EQ(g_seen, (std::vector<std::string>{"timer 9"}));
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
