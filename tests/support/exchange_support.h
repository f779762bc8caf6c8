// Test environment for exchanges with the stand-in services: fresh records,
// verbose logging into a temporary log file, short time-outs, notice boxes
// not suppressed (the fake box of tests/os_fake records them), a settable
// clock and endpoints moved to a local server.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"
#include "tools/standin/scripted_server.h"
#include "tools/standin/update_services.h"

class ExchangeEnvironment {
public:
    ExchangeEnvironment();
    ~ExchangeEnvironment();

    // Moves every compiled-in server host to 127.0.0.1:port.
    void PointEndpointsAt(uint16_t port);
    // Log list lines and the log file's text (GBK, as written).
    std::vector<std::string> LogLines() const;
    std::string LogFileText() const;
    bool LogHas(const std::string& text) const;
    // The log file holds this GBK text (on POSIX the file is UTF-8).
    bool LogFileHas(const std::string& gbk) const;
    std::string TempDir() const { return dir_; }

private:
    std::string dir_;
};

// true for the Windows build running under Wine.
bool RunningUnderWine();

// The wall clock seen by the program while a test runs.
void SetFakeNow(int32_t now);
void UseRealClock();

// A network-order address from dotted text.
uint32_t Address(const char* dotted);
// A fresh account on domain row 1 ("DynDNS") named user/secret/home.
Account& MakeAccount(int index, const char* user = "user", const char* password = "secret",
                     const char* host = "home");
// The full host name the stand-in sees for an account made as above.
std::string FullHost(const char* host = "home");
