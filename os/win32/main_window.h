// The hidden main window on Windows: its procedure, its handle and the
// modeless window that the message loop routes dialog keys through.
#pragma once
#include <windows.h>

// Set on activation and cleared on deactivation by the modeless windows.
extern HWND ActiveDialog;

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Private messages that carry timer requests of other threads to the
// window's own thread (wParam: timer id, lParam: interval).
constexpr UINT WM_ARM_TIMER = WM_USER + 2;
constexpr UINT WM_STOP_TIMER = WM_USER + 3;
