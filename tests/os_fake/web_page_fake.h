// Test programs that link the OS fakes open no browser: each page asked for
// is recorded here instead, and as "page <owner> <url>" in the fakes' log
// (os_fake/fake_log.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct FakeWebPage {
    uint32_t Owner;
    std::string Url;
};

// Every page opened since the last reset, oldest first.
std::vector<FakeWebPage> FakeWebPagesOpened();
void ResetFakeWebPages();
