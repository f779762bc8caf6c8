// The desktop program's main loop on Linux: poll over a Unix socket in the
// machine root (named after the window class and title, so other processes
// reach a running instance), a wake-up pipe and the timers of the main window.
#include "os/desktop_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "os/charset.h"
#include "os/clock.h"
#include "os/paths.h"
#include "os/posix/console_host.h"
#include "os/posix/headless_tray.h"
#include "resources/resource.h"

namespace {
constexpr char kSocketName[] = "AmbrelApp-Ambrel.sock";
// What a peer may send before it must end a line.
constexpr size_t kMaxLine = 256;
// Peers served at once; a newcomer beyond that takes the place of the one
// silent longest, so that idle connections never lock the others out.
constexpr size_t kMaxPeers = 32;
// The loop never waits on a peer: one that has neither sent nor taken
// anything for this long is dropped, and so is one whose unread answers
// grow past the bound.
constexpr int64_t kPeerIdleMs = 3000;
constexpr size_t kMaxPeerOutput = 64 * 1024;
// How long another process waits for a running instance to take a request
// and answer it.
constexpr int kClientWaitMs = 5000;
// A failed accept (descriptor table full, no memory) pauses accepting for a
// while, doubled on each further failure, instead of polling again at once.
constexpr int64_t kFirstAcceptPauseMs = 50;
constexpr int64_t kLongestAcceptPauseMs = 2000;

struct Timer {
    uint32_t Interval;
    int64_t Deadline;
};

struct Peer {
    int Fd;
    std::string Input;
    std::string Output;  // not yet taken by the peer
    int64_t LastActive;
    bool Answered = false;  // a control request's answer ends the conversation
    bool WriteShut = false;
};

OsDesktopHandlers g_handlers;
std::mutex g_lock;  // timers, posted commands, quit
std::map<int32_t, Timer> g_timers;
std::deque<int32_t> g_posted;
bool g_quit = false;
// While the loop waits in poll: until when (-1 for good), and whether a
// wake-up byte is already on its way. Outside that wait the loop reads the
// timers and posted commands again before it waits, so no byte is needed.
bool g_waiting = false;
int64_t g_waitUntil = -1;
bool g_woken = false;
int g_wake[2] = {-1, -1};
// A timer armed by another thread while the loop waits sets this clock
// instead of waking the loop: it wakes at the deadline, not twice.
int g_wakeClock = -1;
int g_listen = -1;
std::atomic<bool> g_created{false};
volatile sig_atomic_t g_signalled = 0;
volatile sig_atomic_t g_hangup = 0;
volatile sig_atomic_t g_resized = 0;

// The socket's address in the machine root. A root too long for a socket
// address is reached through a descriptor of its directory, which stays open
// as long as the address is in use.
class SocketPlace {
public:
    SocketPlace() = default;
    SocketPlace(const SocketPlace&) = delete;
    SocketPlace& operator=(const SocketPlace&) = delete;
    ~SocketPlace() { Reset(); }

    bool Open(const std::string& root) {
        Reset();
        std::memset(&address_, 0, sizeof address_);
        address_.sun_family = AF_UNIX;
        std::string path = root + "/" + kSocketName;
        if (path.size() >= sizeof address_.sun_path) {
            dir_ = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (dir_ < 0) return false;
            path = "/proc/self/fd/" + std::to_string(dir_) + "/" + kSocketName;
            if (path.size() >= sizeof address_.sun_path) return false;
        }
        std::memcpy(address_.sun_path, path.c_str(), path.size());
        return true;
    }
    void Reset() {
        if (dir_ >= 0) close(dir_);
        dir_ = -1;
    }
    const char* Path() const { return address_.sun_path; }
    const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(&address_); }
    socklen_t Size() const { return sizeof address_; }

private:
    int dir_ = -1;
    sockaddr_un address_{};
};

SocketPlace g_place;  // of the socket this instance listens on

// -1: nobody listens there, or (errno EAGAIN) the instance did not take
// the connection within the client's wait. The socket comes back with that
// wait set for its sends and receives.
int ConnectTo(const SocketPlace& place) {
    // No socket file, nobody listening: the usual start, told without a socket.
    struct stat st;
    if (lstat(place.Path(), &st) != 0 && errno == ENOENT) return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // A stream connect on Linux waits for a place in the listen queue no
    // longer than the send time-out.
    timeval wait{kClientWaitMs / 1000, (kClientWaitMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    int rc;
    do {
        rc = connect(fd, place.Address(), place.Size());
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        int error = errno == EINPROGRESS || errno == ETIMEDOUT ? EAGAIN : errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool Stalled(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

void TellStalled(const SocketPlace& place) {
    std::fprintf(stderr, "%s: the running Skyvane Client (%s) did not answer within %d s\n",
                 program_invocation_short_name, place.Path(), kClientWaitMs / 1000);
}

// A client's send: bounded by the socket's send time-out.
bool SendAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Only the instance's own user and root may drive it: a command carries the
// owner's credentials to the update server. Each refused user is logged once.
bool PeerAllowed(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    if (peer.uid == geteuid() || peer.uid == 0) return true;
    static std::set<uid_t> reported;
    if (reported.insert(peer.uid).second) {
        std::string message = "Refused a connection to the instance socket from user id " +
                              std::to_string(peer.uid) + " (process " + std::to_string(peer.pid) + ").";
        if (g_handlers.Refused) g_handlers.Refused(message);
    }
    return false;
}

// Wakes the main loop's poll; only write(), so signal handlers may call it.
void WakeWith(char byte) {
    if (g_wake[1] >= 0) {
        ssize_t ignored = write(g_wake[1], &byte, 1);
        (void)ignored;
    }
}

// Called with g_lock held, so the pipe cannot close underneath. Only a loop
// that is waiting needs the byte, and one byte wakes it.
void Wake() {
    if (!g_waiting || g_woken) return;
    g_woken = true;
    WakeWith('w');
}

// Called with g_lock held while the loop waits.
bool SetWakeClock(int64_t deadlineMs) {
    if (g_wakeClock < 0) return false;
    itimerspec at{};
    // Never zero, which would disarm it.
    int64_t ms = std::max<int64_t>(deadlineMs, 1);
    at.it_value.tv_sec = static_cast<time_t>(ms / 1000);
    at.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000;
    return timerfd_settime(g_wakeClock, TFD_TIMER_ABSTIME, &at, nullptr) == 0;
}

void OnSignal(int) {
    g_signalled = 1;
    WakeWith('s');
}

void OnResize(int) {
    g_resized = 1;
    WakeWith('r');
}

// SIGHUP asks for a settings reload, as daemons do.
void OnHangup(int) {
    g_hangup = 1;
    WakeWith('h');
}

// Without SA_RESTART, so that the main loop's poll returns to see the flag.
void Catch(int sig, void (*handler)(int)) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

void CatchHangup(bool on) {
    if (!on) {
        signal(SIGHUP, SIG_DFL);
        return;
    }
    g_hangup = 0;
    Catch(SIGHUP, OnHangup);
}

// Sends what the peer will take now and keeps the rest; false when the
// peer is to be dropped (gone, or its unread answers past the bound).
bool Flush(Peer& peer) {
    while (!peer.Output.empty()) {
        ssize_t n = send(peer.Fd, peer.Output.data(), peer.Output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            peer.Output.erase(0, static_cast<size_t>(n));
            peer.LastActive = OsMonotonicMs();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        return false;
    }
    if (peer.Output.size() > kMaxPeerOutput) return false;
    if (peer.Output.empty() && peer.Answered && !peer.WriteShut) {
        shutdown(peer.Fd, SHUT_WR);
        peer.WriteShut = true;
    }
    return true;
}

bool Queue(Peer& peer, const std::string& text) {
    // Nothing more after the answer that ended the conversation.
    if (peer.Answered) return true;
    peer.Output += text;
    return Flush(peer);
}

// The terminal front end's side of the loop (main thread only).
OsConsoleHandlers g_console;
bool g_consoleOn = false;
int g_errorPipe = -1;    // read end of what standard error receives meanwhile
int g_savedError = -1;   // standard error as it was

void RestoreErrors() {
    if (g_savedError >= 0) {
        dup2(g_savedError, STDERR_FILENO);
        close(g_savedError);
        g_savedError = -1;
    }
    if (g_errorPipe >= 0) close(g_errorPipe);
    g_errorPipe = -1;
}

void StartConsole() {
    if (!g_console.Start || !OsConsoleIsTerminal()) return;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        g_savedError = dup(STDERR_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[1]);
        g_errorPipe = fds[0];
    }
    // Ours rather than the screen library's: a resize wakes the loop, which
    // draws it at once, whichever thread the signal reaches.
    g_resized = 0;
    Catch(SIGWINCH, OnResize);
    if (!g_console.Start()) {
        // Said on the real standard error; the loop runs without a terminal.
        signal(SIGWINCH, SIG_DFL);
        RestoreErrors();
        return;
    }
    g_consoleOn = true;
}

void DrainErrors() {
    if (g_errorPipe < 0) return;
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(g_errorPipe, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    if (!text.empty() && g_console.ErrorText) g_console.ErrorText(text);
}

void StopConsole() {
    if (!g_consoleOn) return;
    g_consoleOn = false;
    DrainErrors();
    if (g_console.Stop) g_console.Stop();
    signal(SIGWINCH, SIG_DFL);
    RestoreErrors();
}

// The control requests of `skyvane status|update|...`: one answer, then the
// connection ends, so the asker reads to its end.
bool AnswerRequest(Peer& peer, const std::string& line) {
    std::string answer = g_handlers.Request ? g_handlers.Request(line) : std::string();
    // Unknown lines are ignored, and the connection stays usable.
    if (answer.empty()) return true;
    std::string text = OsGbkToUtf8(answer);
    bool kept = Queue(peer, text.empty() ? answer : text);
    peer.Answered = true;
    return kept && Flush(peer);
}

// One request line of a peer: "command N", "tray N", "status" or a control
// request. false when the peer is to be dropped.
bool HandleLine(Peer& peer, const std::string& line) {
    auto number = [&](size_t from) -> long {
        const char* text = line.c_str() + from;
        char* end = nullptr;
        long value = std::strtol(text, &end, 10);
        return (end == text || *end != '\0') ? -1 : value;
    };
    if (line.rfind("command ", 0) == 0) {
        long id = number(8);
        if (id >= 0 && id <= 0xFFFF && g_handlers.Command) g_handlers.Command(static_cast<int32_t>(id));
    } else if (line.rfind("tray ", 0) == 0) {
        long message = number(5);
        if (message >= 0 && g_handlers.TrayNotify) g_handlers.TrayNotify(static_cast<uint32_t>(message));
    } else if (line == "status") {
        return Queue(peer, HeadlessTrayStatus());
    } else {
        return AnswerRequest(peer, line);
    }
    return true;
}

// false when the peer is done.
bool ReadPeer(Peer& peer) {
    char buffer[512];
    ssize_t n = recv(peer.Fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) return false;
    peer.LastActive = OsMonotonicMs();
    peer.Input.append(buffer, static_cast<size_t>(n));
    size_t end;
    while ((end = peer.Input.find('\n')) != std::string::npos) {
        std::string line = peer.Input.substr(0, end);
        peer.Input.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!HandleLine(peer, line)) return false;
    }
    return peer.Input.size() <= kMaxLine;
}

void DropPeer(std::vector<Peer>& peers, size_t at) {
    close(peers[at].Fd);
    peers.erase(peers.begin() + static_cast<long>(at));
}

void RunDueTimers() {
    std::vector<int32_t> due;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        int64_t now = OsMonotonicMs();
        for (auto& [id, timer] : g_timers) {
            if (timer.Deadline <= now) {
                due.push_back(id);
                timer.Deadline = now + timer.Interval;
            }
        }
    }
    for (int32_t id : due) {
        {
            // A handler before this one may have stopped it.
            std::lock_guard<std::mutex> lock(g_lock);
            if (!g_timers.count(id)) continue;
        }
        if (g_handlers.Timer) g_handlers.Timer(id);
    }
}
}  // namespace

void OsDesktopSetHandlers(const OsDesktopHandlers& handlers) { g_handlers = handlers; }

void OsDesktopSetConsole(const OsConsoleHandlers& handlers) { g_console = handlers; }

bool OsConsoleIsTerminal() {
    const char* term = std::getenv("TERM");
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && term && *term && std::strcmp(term, "dumb") != 0;
}

void OsDesktopWakeLoop() {
    std::lock_guard<std::mutex> lock(g_lock);
    Wake();
}

bool OsDesktopRegisterClass() { return true; }

namespace {
std::atomic<uint32_t> g_reachedProcess{0};
}  // namespace

bool OsDesktopPostToRunningInstance(int32_t command) {
    SocketPlace place;
    if (!place.Open(OsMachineRoot())) return false;
    int fd = ConnectTo(place);
    g_reachedProcess = 0;
    if (fd < 0) {
        // It runs, but does not take requests: said here, as the caller
        // cannot tell this from a command delivered.
        if (!Stalled(errno)) return false;
        TellStalled(place);
        return true;
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    g_reachedProcess = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 ? static_cast<uint32_t>(peer.pid) : 0;
    if (!SendAll(fd, "command " + std::to_string(command) + "\n")) TellStalled(place);
    close(fd);
    return true;
}

bool OsDesktopInstanceRunning() {
    SocketPlace place;
    if (!place.Open(OsMachineRoot())) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    int rc = connect(fd, place.Address(), place.Size());
    // A full listen queue (EAGAIN) still is a listener.
    bool running = rc == 0 || errno == EAGAIN || errno == EINPROGRESS;
    close(fd);
    return running;
}

uint32_t OsDesktopRunningInstanceProcess() { return g_reachedProcess; }

bool OsDesktopAskRunningInstance(const std::string& request, std::string& answer) {
    answer.clear();
    SocketPlace place;
    if (!place.Open(OsMachineRoot())) return false;
    int fd = ConnectTo(place);
    // A running instance that does not answer in time: an empty answer.
    if (fd < 0) return Stalled(errno);
    if (SendAll(fd, request + "\n")) {
        shutdown(fd, SHUT_WR);
        int64_t until = OsMonotonicMs() + kClientWaitMs;
        char buffer[4096];
        for (;;) {
            int64_t left = until - OsMonotonicMs();
            if (left <= 0) break;
            // Each receive waits at most what is left of the whole wait.
            timeval wait{static_cast<time_t>(left / 1000), static_cast<suseconds_t>((left % 1000) * 1000)};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    return true;
}

bool OsDesktopCreateMainWindow() {
    if (g_created) return true;
    if (!g_place.Open(OsMachineRoot())) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        g_place.Reset();
        return false;
    }
    if (bind(fd, g_place.Address(), g_place.Size()) != 0) {
        // A socket left by an instance that ended without its shutdown.
        int other = errno == EADDRINUSE ? ConnectTo(g_place) : -1;
        if (other >= 0 || errno != ECONNREFUSED) {
            if (other >= 0) close(other);
            close(fd);
            g_place.Reset();
            return false;
        }
        unlink(g_place.Path());
        if (bind(fd, g_place.Address(), g_place.Size()) != 0) {
            close(fd);
            g_place.Reset();
            return false;
        }
    }
    // Private whatever the umask; nobody can connect before listen.
    if (chmod(g_place.Path(), 0600) != 0 || listen(fd, 8) != 0 || pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(fd);
        unlink(g_place.Path());
        g_place.Reset();
        return false;
    }
    g_listen = fd;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_wakeClock = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
        g_quit = false;
        g_timers.clear();
        g_posted.clear();
    }
    g_signalled = 0;
    Catch(SIGINT, OnSignal);
    Catch(SIGTERM, OnSignal);
    CatchHangup(true);
    g_created = true;
    return true;
}

void OsDesktopDestroyMainWindow() {
    if (!g_created.exchange(false)) return;
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    CatchHangup(false);
    close(g_listen);
    g_listen = -1;
    unlink(g_place.Path());
    g_place.Reset();
    // Pass threads still running may ask for timers at any moment.
    std::lock_guard<std::mutex> lock(g_lock);
    for (int& fd : g_wake) {
        close(fd);
        fd = -1;
    }
    if (g_wakeClock >= 0) close(g_wakeClock);
    g_wakeClock = -1;
    g_timers.clear();
    g_posted.clear();
}

uint32_t OsDesktopMainWindow() { return g_created ? 1 : 0; }

void OsDesktopRunMessageLoop() {
    std::vector<Peer> peers;
    int64_t acceptPause = 0;
    int64_t acceptAgainAt = 0;
    StartConsole();
    for (;;) {
        {
            // The quit request is used up by the loop it ends, like the quit message.
            std::lock_guard<std::mutex> lock(g_lock);
            if (g_quit) {
                g_quit = false;
                break;
            }
        }
        if (g_signalled) {
            // Ends the program the way the exit command does.
            g_signalled = 0;
            if (g_handlers.Command) g_handlers.Command(IDM_EXIT);
            continue;
        }
        if (g_resized) {
            g_resized = 0;
            if (g_consoleOn && g_console.Resize) g_console.Resize();
        }
        if (g_hangup) {
            g_hangup = 0;
            if (g_handlers.Command) g_handlers.Command(IDM_RELOAD_SETTINGS);
            continue;
        }
        int32_t posted = -1;
        int timeout = -1;
        {
            std::lock_guard<std::mutex> lock(g_lock);
            if (!g_posted.empty()) {
                posted = g_posted.front();
                g_posted.pop_front();
            }
            int64_t now = OsMonotonicMs();
            for (const auto& [id, timer] : g_timers) {
                int64_t wait = timer.Deadline - now;
                if (wait < 0) wait = 0;
                if (timeout < 0 || wait < timeout) timeout = static_cast<int>(wait);
            }
            // The wait below ends no later than this (the accept pause may end it sooner).
            if (posted < 0) {
                g_waiting = true;
                g_woken = false;
                g_waitUntil = timeout < 0 ? -1 : now + timeout;
            }
        }
        if (posted >= 0) {
            if (g_handlers.Command) g_handlers.Command(posted);
            continue;
        }
        int64_t now = OsMonotonicMs();
        bool accepting = now >= acceptAgainAt;
        if (!accepting) {
            int64_t wait = acceptAgainAt - now;
            if (timeout < 0 || wait < timeout) timeout = static_cast<int>(wait);
        }
        for (const Peer& peer : peers) {
            int64_t wait = std::max<int64_t>(peer.LastActive + kPeerIdleMs - now, 0);
            if (timeout < 0 || wait < timeout) timeout = static_cast<int>(wait);
        }
        std::vector<pollfd> fds;
        fds.push_back({g_wake[0], POLLIN, 0});
        // A negative descriptor is left out of the poll.
        fds.push_back({accepting ? g_listen : -1, POLLIN, 0});
        for (const Peer& peer : peers)
            fds.push_back({peer.Fd, static_cast<short>(POLLIN | (peer.Output.empty() ? 0 : POLLOUT)), 0});
        const size_t peerEnd = fds.size();
        if (g_consoleOn) {
            fds.push_back({STDIN_FILENO, POLLIN, 0});
            fds.push_back({g_errorPipe, POLLIN, 0});
            if (g_console.Refresh) g_console.Refresh();
        }
        const size_t clockAt = fds.size();
        fds.push_back({g_wakeClock, POLLIN, 0});
        int ready = poll(fds.data(), fds.size(), timeout);
        {
            std::lock_guard<std::mutex> lock(g_lock);
            g_waiting = false;
        }
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0) {
            if (fds[0].revents & POLLIN) {
                char drain[64];
                while (read(g_wake[0], drain, sizeof drain) > 0) {
                }
            }
            if (fds[clockAt].revents & POLLIN) {
                uint64_t expiries;
                ssize_t ignored = read(g_wakeClock, &expiries, sizeof expiries);
                (void)ignored;
            }
            if (g_consoleOn) {
                if (fds[peerEnd + 1].revents & POLLIN) DrainErrors();
                short in = fds[peerEnd].revents;
                if (in & (POLLHUP | POLLERR | POLLNVAL)) {
                    // The terminal is gone (its SIGHUP only asked for a reload): end as the exit command does.
                    StopConsole();
                    if (g_handlers.Command) g_handlers.Command(IDM_EXIT);
                } else if ((in & POLLIN) && g_console.Input) {
                    g_console.Input();
                }
            }
            for (size_t i = peerEnd; i-- > 2;) {
                short events = fds[i].revents;
                if (!events) continue;
                Peer& peer = peers[i - 2];
                bool kept = !(events & (POLLERR | POLLNVAL));
                if (kept && (events & POLLOUT)) kept = Flush(peer);
                if (kept && (events & (POLLIN | POLLHUP))) kept = ReadPeer(peer);
                if (!kept) DropPeer(peers, i - 2);
            }
            if (fds[1].revents & POLLIN) {
                int peer = accept4(g_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (peer >= 0) {
                    acceptPause = 0;
                    if (PeerAllowed(peer)) {
                        if (peers.size() >= kMaxPeers) {
                            auto idlest = std::min_element(peers.begin(), peers.end(), [](const Peer& a, const Peer& b) {
                                return a.LastActive < b.LastActive;
                            });
                            DropPeer(peers, static_cast<size_t>(idlest - peers.begin()));
                        }
                        peers.push_back({peer, std::string(), std::string(), OsMonotonicMs()});
                    } else {
                        close(peer);
                    }
                } else if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) {
                    acceptPause = acceptPause ? std::min(acceptPause * 2, kLongestAcceptPauseMs) : kFirstAcceptPauseMs;
                    acceptAgainAt = OsMonotonicMs() + acceptPause;
                }
            }
        }
        // Peers silent past the bound.
        now = OsMonotonicMs();
        for (size_t i = peers.size(); i-- > 0;)
            if (now - peers[i].LastActive >= kPeerIdleMs) DropPeer(peers, i);
        RunDueTimers();
    }
    StopConsole();
    for (const Peer& peer : peers) close(peer.Fd);
}

void OsDesktopPostQuit() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_quit = true;
    Wake();
}

bool OsDesktopPostCommand(int32_t id) {
    if (!g_created) return false;
    std::lock_guard<std::mutex> lock(g_lock);
    g_posted.push_back(id);
    Wake();
    return true;
}

void OsDesktopArmTimer(int32_t id, uint32_t milliseconds) {
    if (!g_created) return;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        // Repeats keep the Windows minimum of 10 ms; a timer asked for 0 ms
        // (the first check right at start) is due at the loop's next turn.
        uint32_t interval = milliseconds < 10 ? 10 : milliseconds;
        int64_t deadline = OsMonotonicMs() + (milliseconds == 0 ? 0 : interval);
        g_timers[id] = {interval, deadline};
        // A wait that ends before this timer is due sees it then; a later
        // one ends at its deadline.
        if (g_waitUntil < 0 || deadline < g_waitUntil) {
            if (g_waiting && !g_woken && SetWakeClock(deadline))
                g_waitUntil = deadline;
            else
                Wake();
        }
    }
}

void OsDesktopStopTimer(int32_t id) {
    // A wait for this timer ends and finds nothing due.
    std::lock_guard<std::mutex> lock(g_lock);
    g_timers.erase(id);
}
