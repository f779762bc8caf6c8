// The main window's commands, timers and tray notifications, independent of
// the window system that delivers them.
#pragma once
#include <cstdint>
#include <string>


// Handlers for what the main window receives.
void MainWindowCommand(int32_t id);
void MainWindowTimer(int32_t id);
void MainWindowTrayNotify(uint32_t mouseMessage);
// The shell restarted: the icon is added again.
void MainWindowShellRestarted();

void EnableClient();
void DisableClient();
void ResetTimers();
void ResumeAutoUpdate();
void ForceUpdateCommand();
void OfflineCommand();
void UpgradeCommand();

void PropertiesCommand();
void AccountsCommand();
void AboutCommand();
void OpenLogWindowCommand();

std::string DownloadPageUrl();
std::string SupportPageUrl();
void OpenDownloadPage();
void OpenSupportPage();

// Mouse messages of the tray callback.
constexpr uint32_t TrayLeftDoubleClick = 515;  // WM_LBUTTONDBLCLK
constexpr uint32_t TrayRightButtonDown = 516;  // WM_RBUTTONDOWN
