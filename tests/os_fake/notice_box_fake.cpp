// Stands in for os/<system>/notice_box.cpp in the test programs that link
// the OS fakes: a notice is closed as soon as it is shown.
#include "os_fake/notice_box_fake.h"

#include <mutex>

#include "os/notice_box.h"

namespace {
std::mutex g_lock;
std::vector<std::string> g_notices;
int g_closes = 0;
}  // namespace

void OsShowNoticeBox(const char* text) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_notices.push_back(text ? text : "");
}

void OsCloseNoticeBoxes() {
    std::lock_guard<std::mutex> lock(g_lock);
    ++g_closes;
}

std::vector<std::string> FakeNoticesShown() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_notices;
}

int FakeNoticeCloses() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_closes;
}

void ResetFakeNoticeBoxes() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_notices.clear();
    g_closes = 0;
}
