// The main window and tray logic over the OS fakes (tests/os_fake) and a
// test front end: the fakes' calls and the front end's timers and tray
// states land in one event list, the fakes' log.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/pass_state.h"
#include "core/event_log.h"
#include "core/records.h"
#include "ui/main_window.h"
#include "ui/tray.h"
#include "os_fake/desktop_host_fake.h"
#include "support/test_front_end.h"

class UiFixture : public ::testing::Test {
public:
    // The main window, as the desktop host fake creates it.
    static constexpr uint32_t kWindow = FakeMainWindow;

    void SetUp() override;
    void TearDown() override;

    // Events whose text starts with one of the prefixes, in order.
    static std::vector<std::string> Only(std::initializer_list<const char*> prefixes);
    static std::vector<std::string> Events();
    static void ClearEvents();
private:
    std::unique_ptr<TestFrontEnd> frontEnd_;
};

// The GBK text of a string-table entry (the test sources are UTF-8 and so
// are these literals; the build turns them into GBK).
std::string Text(int id);
