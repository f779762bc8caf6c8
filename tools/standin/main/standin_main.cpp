// skyvane-standin: the stand-in services on 127.0.0.1 as a program, for the
// demo. Prints its port, then every request it receives, until SIGINT or
// SIGTERM (or --requests N have arrived).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tools/standin/scripted_server.h"
#include "tools/standin/tls_front.h"
#include "tools/standin/update_services.h"

namespace {
// Set in the signal handler and polled by the main loop. A handler may portably write this type,
// while printing or stopping servers is not allowed there, so that work waits until the loop ends.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

void Usage() {
    std::fprintf(stderr,
                 "usage: skyvane-standin [--port N] [--account user:password:host[:donator]]...\n"
                 "                       [--answer host=line]... [--address A] [--version V [--remark R]]\n"
                 "                       [--chunked] [--keep-alive] [--requests N] [--record FILE]\n"
                 "                       [--tls CERT.pem KEY.pem [--tls-port N]]\n");
}
}  // namespace

int main(int argc, char** argv) {
    standin::UpdateServices services;
    int port = 0;
    long wanted = -1;
    std::string record, version = "2.6.0", remark, tlsCert, tlsKey;
    int tlsPort = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the option's value and moves i past it, so that the loop does
        // not parse it as an option. With nothing left it prints the usage and exits with 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--port") port = std::atoi(value().c_str());
        else if (a == "--account") {
            std::string v = value();
            standin::ServiceAccount acc;
            // c2 stays npos when the first colon is missing, so one check covers both.
            // "u:p:h:donator" gives c1 = 1 and c2 = 3, hence password "p" and host "h:donator",
            // which is split again below.
            size_t c1 = v.find(':'), c2 = c1 == std::string::npos ? c1 : v.find(':', c1 + 1);
            if (c2 == std::string::npos) {
                Usage();
                return 2;
            }
            acc.User = v.substr(0, c1);
            acc.Password = v.substr(c1 + 1, c2 - c1 - 1);
            acc.Host = v.substr(c2 + 1);
            size_t c3 = acc.Host.find(':');
            if (c3 != std::string::npos) {
                // Has to read the suffix before resize cuts it off. Another suffix is dropped and
                // does not set the flag.
                acc.Donator = acc.Host.substr(c3 + 1) == "donator";
                acc.Host.resize(c3);
            }
            services.AddAccount(acc);
        } else if (a == "--answer") {
            std::string v = value();
            // Only the first '=' separates, so "h=a=b" gives host "h" and line "a=b".
            size_t eq = v.find('=');
            if (eq == std::string::npos) {
                Usage();
                return 2;
            }
            services.SetAnswer(v.substr(0, eq), v.substr(eq + 1));
        } else if (a == "--address") services.SetCheckAddress(value());
        else if (a == "--version") version = value();
        else if (a == "--remark") remark = value();
        else if (a == "--chunked") services.SetChunked(true);
        else if (a == "--keep-alive") services.SetKeepAlive(true);
        else if (a == "--requests") wanted = std::atol(value().c_str());
        else if (a == "--record") record = value();
        else if (a == "--tls") {
            tlsCert = value();
            tlsKey = value();
        } else if (a == "--tls-port") tlsPort = std::atoi(value().c_str());
        else {
            Usage();
            return 2;
        }
    }
    // Done after the loop because --version and --remark may come in either order.
    services.SetVersionPage(version, remark);

    standin::ScriptedServer server;
    // Installed before Start, so that the first connection already finds a responder.
    server.SetResponder(services.Responder());
    // The range is checked before the cast, which would turn 65536 into 0 and so into "any free
    // port".
    if (port < 0 || port > 65535 || !server.Start(static_cast<uint16_t>(port))) {
        std::fprintf(stderr, "skyvane-standin: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    // With --tls the services are reached through a TLS front on a port of its own.
    standin::TlsFront front;
    // Needs the server's real port, which is known only once Start has succeeded.
    if (!tlsCert.empty() && !front.Start(server.Port(), tlsCert, tlsKey, static_cast<uint16_t>(tlsPort))) {
        std::fprintf(stderr, "skyvane-standin: cannot serve TLS with %s and %s\n", tlsCert.c_str(), tlsKey.c_str());
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("listening on 127.0.0.1:%u\n", server.Port());
    if (!tlsCert.empty()) std::printf("TLS on 127.0.0.1:%u\n", front.Port());
    // Output to a pipe is buffered, so a program waiting for the port would not see it without
    // this flush.
    std::fflush(stdout);

    // Requests already printed. Each pass fetches the whole list and prints only what follows this
    // index.
    size_t shown = 0;
    while (!g_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        auto requests = server.Requests();
        auto answers = services.Answers();
        for (; shown < requests.size(); ++shown) {
            std::printf("--- request %zu ---\n%s", shown + 1, requests[shown].c_str());
            std::fflush(stdout);
        }
        // Tested after printing, so the last wanted request is still shown. A negative count means
        // no limit; 0 ends after the first pass.
        if (wanted >= 0 && static_cast<long>(requests.size()) >= wanted) break;
    }
    // The front goes first, while the server behind it is still running.
    front.Stop();
    server.Stop();
    if (!record.empty()) {
        if (FILE* f = std::fopen(record.c_str(), "wb")) {
            // Read again after Stop, so requests that came in since the last pass are included.
            // The bytes follow each other without a separator.
            for (const std::string& r : server.Requests()) std::fwrite(r.data(), 1, r.size(), f);
            std::fclose(f);
        }
    }
    for (const std::string& a : services.Answers()) std::printf("answered: %s\n", a.c_str());
    return 0;
}
