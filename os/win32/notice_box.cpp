// Notice boxes on Windows: owner-less message boxes captioned "注意". Each box
// is known by the thread that shows it, so closing them reaches only this
// process's own notice boxes, never another box with the same caption.
#include "os/notice_box.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {
const char kCaption[] = "注意";
constexpr int kCloseWaitMs = 2000;

struct OpenBox {
    uint64_t Serial = 0;
    DWORD Thread = 0;
    HWND Window = nullptr;  // known once the box has been created
    bool CloseAsked = false;
};

std::mutex g_lock;
std::condition_variable g_changed;
std::vector<OpenBox*> g_open;  // guarded by g_lock
uint64_t g_lastSerial = 0;     // guarded by g_lock
thread_local OpenBox* t_box = nullptr;

// OK ends the box like the user's click; unlike a quit request it leaves
// nothing behind for a message loop that runs after the box.
void EndBox(const OpenBox& box) {
    DWORD process = 0;
    if (box.Window && IsWindow(box.Window) && GetWindowThreadProcessId(box.Window, &process) == box.Thread &&
        process == GetCurrentProcessId())
        PostMessageA(box.Window, WM_COMMAND, IDOK, 0);
}

// A message box is a dialog; the class name is read without sending the
// window a message, so it is safe while the lock is held.
bool IsDialogWindow(HWND window) {
    char cls[16] = {};
    GetClassNameA(window, cls, sizeof cls);
    return lstrcmpA(cls, "#32770") == 0;
}

// Sees the box window being created on the showing thread.
LRESULT CALLBACK WatchBoxCreation(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && t_box) {
        HWND window = reinterpret_cast<HWND>(wParam);
        const CREATESTRUCTA* create = reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs;
        // The box is the top-level dialog; its buttons are its children.
        if (create && !create->hwndParent && IsDialogWindow(window)) {
            std::lock_guard<std::mutex> lock(g_lock);
            if (!t_box->Window) {
                t_box->Window = window;
                if (t_box->CloseAsked) EndBox(*t_box);
            }
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Without the hook: a notice-box thread's only top-level dialog is its box.
BOOL CALLBACK FindBoxOfThread(HWND window, LPARAM found) {
    if (!IsDialogWindow(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}
}  // namespace

void OsShowNoticeBox(const char* text) {
    OpenBox box;
    box.Thread = GetCurrentThreadId();
    t_box = &box;
    HHOOK hook = SetWindowsHookExA(WH_CBT, WatchBoxCreation, nullptr, box.Thread);
    {
        std::lock_guard<std::mutex> lock(g_lock);
        box.Serial = ++g_lastSerial;
        g_open.push_back(&box);
    }
    MessageBoxA(nullptr, text, kCaption, MB_OK);
    if (hook) UnhookWindowsHookEx(hook);
    t_box = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_open.erase(std::find(g_open.begin(), g_open.end(), &box));
    }
    g_changed.notify_all();
}

void OsCloseNoticeBoxes() {
    DWORD self = GetCurrentThreadId();
    std::unique_lock<std::mutex> lock(g_lock);
    std::vector<uint64_t> closing;
    for (OpenBox* box : g_open) {
        if (box->Thread == self) continue;
        if (!box->Window) EnumThreadWindows(box->Thread, FindBoxOfThread, reinterpret_cast<LPARAM>(&box->Window));
        // A box not created yet is ended as soon as it is.
        box->CloseAsked = true;
        EndBox(*box);
        closing.push_back(box->Serial);
    }
    // The earlier box is gone before the caller opens the next one.
    auto gone = [&] {
        for (const OpenBox* box : g_open)
            if (std::find(closing.begin(), closing.end(), box->Serial) != closing.end()) return false;
        return true;
    };
    g_changed.wait_for(lock, std::chrono::milliseconds(kCloseWaitMs), gone);
}
