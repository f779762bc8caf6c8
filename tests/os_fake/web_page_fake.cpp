// Stands in for os/<system>/web_page.cpp in the test programs that link the
// OS fakes.
#include "os_fake/web_page_fake.h"

#include <mutex>

#include "os/web_page.h"
#include "os_fake/fake_log.h"

namespace {
std::mutex g_lock;
std::vector<FakeWebPage> g_pages;
}  // namespace

void OsOpenWebPage(uint32_t owner, const std::string& url) {
    FakeOsLog("page " + std::to_string(owner) + " " + url);
    std::lock_guard<std::mutex> lock(g_lock);
    g_pages.push_back({owner, url});
}

std::vector<FakeWebPage> FakeWebPagesOpened() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_pages;
}

void ResetFakeWebPages() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_pages.clear();
}
