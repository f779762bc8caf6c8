// Cost of account updates against the stand-in update server on 127.0.0.1:
// one whole round trip (address, request, exchange, reply), and a pass-sized
// batch of 32 accounts, and the round trip over TLS (the session of the last
// exchange taken up again, or a server's first exchange). Wall and CPU time
// per iteration.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "engine/account_update.h"
#include "core/update_tables.h"
#include "os/net.h"
#include "core/event_log.h"
#include "engine/interface_detection.h"
#include "core/notice_box.h"
#include "core/records.h"
#include "tools/standin/scripted_server.h"
#include "tools/standin/test_ca.h"
#include "tools/standin/tls_front.h"
#include "tools/standin/update_services.h"

namespace {

int OnePublicInterface(unsigned char* area, int size) {
    if (size < InterfaceEntrySize) return 0;
    uint32_t address = 0;
    OsParseDottedAddress("203.0.113.7", address);
    MakeInterfaceEntry(area, 1, address);
    return InterfaceEntrySize;
}

// The stand-in with 32 accounts, every endpoint moved to it.
struct Setting {
    standin::UpdateServices services;
    standin::ScriptedServer server;

    Setting() {
        for (int i = 0; i < MaxAccounts; ++i)
            services.AddAccount({"user" + std::to_string(i), "secret", "host" + std::to_string(i) + "." +
                                                                        DomainTable[1].DomainName, false});
        server.SetResponder(services.Responder());
        server.Start();
        std::string target = "127.0.0.1:" + std::to_string(server.Port());
        SetEndpoint(EndpointRole::MakerUpdate, target.c_str());
        OsSetInterfaceSourceForTests(OnePublicInterface);
        SetNoticeBoxesSuppressed(true);
        VerboseLogging = false;
        std::lock_guard<std::recursive_mutex> l(RecordsLock());
        SetPreferenceDefaults(Prefs);
        Prefs.Connection = 1;
        Prefs.AccountCount = MaxAccounts;
        for (int i = 0; i < MaxAccounts; ++i) {
            Account& a = AccountTable[i];
            SetAccountDefaults(a);
            std::snprintf(a.UserName, sizeof a.UserName, "user%d", i);
            std::strcpy(a.Password, "secret");
            std::snprintf(a.HostName, sizeof a.HostName, "host%d", i);
            a.DomainIndex = 1;
            a.Domain = &DomainTable[1];
        }
    }
    ~Setting() {
        server.Stop();
        OsSetInterfaceSourceForTests(nullptr);
        ResetEndpoints();
    }
};

// A forced update is always sent, so every iteration is a whole exchange.
void Prepare(Account& a) {
    a.Update = 1;
    a.RetryDelay = 0;
}

void BM_AccountUpdateRoundTrip(benchmark::State& state) {
    Setting setting;
    for (auto _ : state) {
        Prepare(AccountTable[0]);
        UpdateAccount(AccountTable[0], Forced);
        if (AccountTable[0].LastResult != 0) state.SkipWithError("the update failed");
    }
    ResetEventLogForTests();
}
BENCHMARK(BM_AccountUpdateRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ThirtyTwoAccountUpdates(benchmark::State& state) {
    Setting setting;
    for (auto _ : state) {
        for (int i = 0; i < MaxAccounts; ++i) {
            Prepare(AccountTable[i]);
            UpdateAccount(AccountTable[i], Forced);
        }
        if (AccountTable[MaxAccounts - 1].LastResult != 0) state.SkipWithError("an update failed");
    }
    ResetEventLogForTests();
}
BENCHMARK(BM_ThirtyTwoAccountUpdates)->UseRealTime()->Unit(benchmark::kMillisecond);

// fresh: every exchange the first with its server (the bundle touched, so
// that the kept session and roots are forgotten): a full handshake, the
// bundle read for the server's roots. Otherwise the session is taken up again.
void TlsRoundTrip(benchmark::State& state, bool fresh) {
    Setting setting;
    std::string dir = (std::filesystem::temp_directory_path() / "skyvane-bench-ca").string();
    std::filesystem::create_directories(dir);
    standin::TlsFront front;
    if (!MakeTestCertificates(dir) ||
        !front.Start(setting.server.Port(), dir + "/good.crt", dir + "/good.key")) {
        state.SkipWithError("no test CA (openssl) or no TLS front");
        return;
    }
    // The system's roots and the test root, as a machine with a private CA has them.
    std::string bundle = dir + "/bundle.pem";
    std::filesystem::copy_file("/etc/ssl/certs/ca-certificates.crt", bundle,
                               std::filesystem::copy_options::overwrite_existing);
    if (FILE* f = std::fopen(bundle.c_str(), "ab")) {
        std::string ca = dir + "/ca.crt";
        if (FILE* in = std::fopen(ca.c_str(), "rb")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) std::fwrite(buffer, 1, n, f);
            std::fclose(in);
        }
        std::fclose(f);
    }
    setenv("SSL_CERT_FILE", bundle.c_str(), 1);
    std::string target = "https://localhost:" + std::to_string(front.Port());
    SetEndpoint(EndpointRole::MakerUpdate, target.c_str());
    int tick = 0;
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            std::filesystem::last_write_time(bundle, std::filesystem::file_time_type::clock::now() +
                                                         std::chrono::seconds(++tick));
            state.ResumeTiming();
        }
        Prepare(AccountTable[0]);
        UpdateAccount(AccountTable[0], Forced);
        if (AccountTable[0].LastResult != 0) state.SkipWithError("the update failed");
    }
    front.Stop();
    unsetenv("SSL_CERT_FILE");
    std::filesystem::remove_all(dir);
    ResetEventLogForTests();
}
void BM_AccountUpdateRoundTripTls(benchmark::State& state) { TlsRoundTrip(state, false); }
void BM_AccountUpdateRoundTripTlsFirst(benchmark::State& state) { TlsRoundTrip(state, true); }
BENCHMARK(BM_AccountUpdateRoundTripTls)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AccountUpdateRoundTripTlsFirst)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
