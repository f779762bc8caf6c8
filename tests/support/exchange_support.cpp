// The exchange test environment.
#include "support/exchange_support.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/http_exchange.h"
#include "core/pass_state.h"
#include "engine/reply_interpreter.h"
#include "core/update_tables.h"
#include "os/charset.h"
#include "os/clock.h"
#include "os/net.h"
#include "core/event_log.h"
#include "core/notice_box.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {
// Puts the program's global state into a known start for one test and clears up after it. The
// constructor resets records, flags, endpoints and event log, then sends the log to a file in a
// new temporary directory; the destructor brings back the real clock, the time-outs and the
// endpoints and removes that directory. Log queries read the list in memory or that file. The fake
// clock is a plain function over one atomic, so a test can move the time while other threads read
// it.
std::atomic<int32_t> g_now{0};

int32_t FakeNow() { return g_now.load(); }
}  // namespace

ExchangeEnvironment::ExchangeEnvironment() {
    {
        // Prefs and the account table are shared with other threads. The lock covers just this
        // block and is free again when the resets below run.
        std::lock_guard<std::recursive_mutex> l(RecordsLock());
        SetPreferenceDefaults(Prefs);
        Prefs.Connection = 1;
        for (Account& a : AccountTable) SetAccountDefaults(a);
    }
    ResetPassFlags();
    ResetEndpoints();
    DonatorNoticeToggle = 0;
    ResetEventLogForTests();
    ResetOutagesForTests();
    std::random_device rd;
    // Two random numbers in the name keep test programs that run side by side out of each other's
    // directory.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("skyvane-net-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    dir_ = dir.string();
    SetLogFilePath((dir / "skyvane.log").string());
    VerboseLogging = true;
    SetExchangeTimeoutsForTests({1000, 1000, 1500});
    SetNoticeBoxesSuppressed(false);
    OsFailNetStartupForTests(0);
}

ExchangeEnvironment::~ExchangeEnvironment() {
    ResetExchangeTimeouts();
    ResetEndpoints();
    UseRealClock();
    OsFailNetStartupForTests(0);
    VerboseLogging = false;
    ResetEventLogForTests();
    std::error_code ec;
    // The error code overload reports a failed removal instead of throwing, which would end the
    // program from a destructor.
    std::filesystem::remove_all(dir_, ec);
}

void ExchangeEnvironment::PointEndpointsAt(uint16_t port) {
    std::string target = "127.0.0.1:" + std::to_string(port);
    for (EndpointRole role : {EndpointRole::MakerUpdate, EndpointRole::MakerWeb, EndpointRole::DslReports,
                              EndpointRole::IpCheck})
        SetEndpoint(role, target.c_str());
}

std::vector<std::string> ExchangeEnvironment::LogLines() const { return ::LogLines(); }

std::string ExchangeEnvironment::LogFileText() const {
    // Binary mode keeps the line ends as written. A log file that cannot be opened gives an empty
    // text.
    std::ifstream in(std::filesystem::path(dir_) / "skyvane.log", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool ExchangeEnvironment::LogHas(const std::string& text) const {
    for (const std::string& line : ::LogLines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

bool ExchangeEnvironment::LogFileHas(const std::string& gbk) const {
    std::string file = LogFileText();
    return file.find(gbk) != std::string::npos || file.find(OsGbkToUtf8(gbk)) != std::string::npos;
}

bool RunningUnderWine() {
#ifdef _WIN32
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    // Wine's ntdll exports this function and the one of Windows does not.
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

void SetFakeNow(int32_t now) {
    // The time is stored before the function is installed, so the first read through FakeNow
    // already sees it.
    g_now = now;
    OsSetNowForTests(FakeNow);
}

void UseRealClock() { OsSetNowForTests(nullptr); }

uint32_t Address(const char* dotted) {
    uint32_t a = 0;
    OsParseDottedAddress(dotted, a);
    return a;
}

Account& MakeAccount(int index, const char* user, const char* password, const char* host) {
    std::lock_guard<std::recursive_mutex> l(RecordsLock());
    Account& a = AccountTable[index];
    SetAccountDefaults(a);
    // A longer name is cut. strncpy does not reach the last byte here, so the text is terminated
    // only if SetAccountDefaults left that byte zero.
    std::strncpy(a.UserName, user, sizeof a.UserName - 1);
    std::strncpy(a.Password, password, sizeof a.Password - 1);
    std::strncpy(a.HostName, host, sizeof a.HostName - 1);
    a.DomainIndex = 1;
    a.Domain = &DomainTable[1];
    std::strncpy(a.Server, DomainTable[1].DomainName, sizeof a.Server - 1);
    // The count only grows: filling row 2 first makes it 3, so rows 0 and 1 count as well, and
    // filling row 0 later leaves it at 3.
    if (Prefs.AccountCount < index + 1) Prefs.AccountCount = index + 1;
    // The reference outlives the lock; a caller with passes running must lock again before using
    // it.
    return a;
}

std::string FullHost(const char* host) { return std::string(host) + "." + DomainTable[1].DomainName; }
