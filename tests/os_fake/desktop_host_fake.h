// Test programs that link the OS fakes have no main window and no other
// instance to reach. The main window is a handle, FakeMainWindow, from
// OsDesktopCreateMainWindow to OsDesktopDestroyMainWindow; what is posted
// waits in a queue that OsDesktopRunMessageLoop hands to the handlers. Lines
// of the fakes' log (os_fake/fake_log.h):
//   post <id>   quit   loop   post-to-instance <id>
//   timer-arm <id> <ms>   timer-stop <id>
#pragma once
#include <cstdint>

constexpr uint32_t FakeMainWindow = 0x1234;
// The process id a post to the running instance reached.
constexpr uint32_t FakeInstanceProcess = 4242;

// Whether another instance runs (and takes posts); false until changed.
void SetFakeRunningInstance(bool running);
// Run by the message loop when it starts, before it hands out what was
// posted; null: none. The loop ends once nothing is left to hand out.
void SetFakeMessageLoopBody(void (*body)());
// No window, no instance, no loop body, nothing queued, no handlers.
void ResetFakeDesktop();
