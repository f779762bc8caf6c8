// A failed pass reports on the tray while the user double-clicks the icon:
// whichever comes first, FailureShown, the tray and the flashing agree, so a
// failure left shown can still be acknowledged and an acknowledged one does
// not flash on.
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/update_pass.h"
#include "os/clock.h"
#include "resources/resource.h"
#include "support/pass_environment.h"
#include "tools/standin/scripted_server.h"
#include "ui_fixture.h"

namespace {
enum class DoubleClick { BeforeThePass, AtTheFailedState, AtTheFlashRequest };

std::atomic<DoubleClick> g_when{DoubleClick::BeforeThePass};
std::atomic<bool> g_injected{false};
std::unique_ptr<std::thread> g_mainThread;
std::mutex g_timerLock;
bool g_flashArmed = false;

// The main thread's double click, made while the pass is at that step; the
// pass goes on once the click has been handled or has waited a while (it
// waits for the report when that is made whole).
void InjectDoubleClick() {
    if (g_injected.exchange(true)) return;
    auto done = std::make_shared<std::atomic<bool>>(false);
    g_mainThread = std::make_unique<std::thread>([done] {
        MainWindowTrayNotify(TrayLeftDoubleClick);
        *done = true;
    });
    int64_t until = OsMonotonicMs() + 300;
    while (!*done && OsMonotonicMs() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The desktop program's tray hook: the pass's states go to the tray.
void PassTray(TrayState state, const char* tooltip) {
    SetTrayState(UiFixture::kWindow, state, tooltip);
    if (state == TrayFailed && g_when == DoubleClick::AtTheFailedState) InjectDoubleClick();
}

void Arm(TimerId id, uint32_t) {
    if (id != IDT_FLASH) return;
    if (g_when == DoubleClick::AtTheFlashRequest) InjectDoubleClick();
    std::lock_guard<std::mutex> lock(g_timerLock);
    g_flashArmed = true;
}

void Stop(TimerId id) {
    if (id != IDT_FLASH) return;
    std::lock_guard<std::mutex> lock(g_timerLock);
    g_flashArmed = false;
}

bool FlashArmed() {
    std::lock_guard<std::mutex> lock(g_timerLock);
    return g_flashArmed;
}

class FlashRace : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        pass = std::make_unique<PassEnvironment>();
        pass->hooks.OnTrayState = PassTray;
        pass->hooks.OnArmTimer = Arm;
        pass->hooks.OnStopTimer = Stop;
        pass->Add(0, "u0");
        g_injected = false;
        g_flashArmed = false;
    }
    void TearDown() override {
        if (g_mainThread) g_mainThread->join();
        g_mainThread.reset();
        pass.reset();
        UiFixture::TearDown();
    }

    std::string LastNotify() {
        std::vector<std::string> notifies = Only({"notify"});
        return notifies.empty() ? std::string() : notifies.back();
    }

    std::unique_ptr<PassEnvironment> pass;
};

const std::string kDefaultLook = "notify 1 icon=124 tip=";

TEST_F(FlashRace, AcknowledgementAndFailureReportAgreeInEitherOrder) {
    struct Row {
        DoubleClick When;
        int FailureShownBefore;  // 1: the failed state is latched from an earlier pass
    } rows[] = {
        {DoubleClick::BeforeThePass, 0},     {DoubleClick::BeforeThePass, 1},
        {DoubleClick::AtTheFailedState, 0},  {DoubleClick::AtTheFailedState, 1},
        {DoubleClick::AtTheFlashRequest, 0}, {DoubleClick::AtTheFlashRequest, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "double click " << static_cast<int>(row.When) << ", failure shown "
                                          << row.FailureShownBefore);
        if (g_mainThread) g_mainThread->join();
        g_mainThread.reset();
        g_injected = false;
        g_when = row.When;
        FailureShown = row.FailureShownBefore;
        FlashIcon = IDI_FAILED;
        {
            std::lock_guard<std::recursive_mutex> lock(RecordsLock());
            AccountTable[0].RetryDelay = 0;  // due again after the last row's failure
        }
        pass->server.Queue(standin::HttpReply(500, "Internal Server Error", "oops\r\n"));
        if (row.When == DoubleClick::BeforeThePass) {
            InjectDoubleClick();
            g_mainThread->join();
            g_mainThread.reset();
        }
        ClearEvents();
        RunUpdatePass(Automatic);
        if (g_mainThread) g_mainThread->join();
        g_mainThread.reset();
        ASSERT_TRUE(g_injected.load());

        if (FailureShown) {
            // The failure is still shown: it flashes, and a double click ends it.
            EXPECT_TRUE(FlashArmed());
            EXPECT_EQ(LastNotify(), "notify 1 icon=126 tip=" + Text(IDS_PASS_FAILED_TIP));
            MainWindowTrayNotify(TrayLeftDoubleClick);
            EXPECT_EQ(FailureShown, 0);
        }
        // Acknowledged: the tray shows the normal state and nothing flashes.
        EXPECT_EQ(LastNotify(), kDefaultLook + Text(IDS_TRAY_ENABLED));
        EXPECT_FALSE(FlashArmed());
        // Where the pass's flash request is posted and the stop is made at
        // once, the request can still arrive: its first tick ends it unseen.
        ClearEvents();
        Arm(IDT_FLASH, 500);
        MainWindowTimer(IDT_FLASH);
        EXPECT_FALSE(FlashArmed());
        EXPECT_TRUE(Only({"notify"}).empty());
    }
}
}  // namespace
