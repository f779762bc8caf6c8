// The state of the headless tray, for whoever asks a running instance.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "os/tray_shell.h"

// "icon <shown 0/1> <icon id> <tooltip>\nmenu <last menu shown>\n", UTF-8.
std::string HeadlessTrayStatus();

// Writes "tray: <state> - <tooltip>" to standard error when it differs from
// the last such line. state: the tray state's number (0 disabled, 1 enabled,
// 3 connecting, 4 failed), -1 removed; the tooltip is GBK.
void HeadlessTrayLine(int32_t state, const char* tooltip);

// The items of a loaded tray menu as they would be shown (separators: id 0).
struct HeadlessMenuItem {
    int32_t Id;
    std::string Text;  // GBK
    bool Enabled;
    bool Default;
};
std::vector<HeadlessMenuItem> HeadlessMenuItems(OsMenu menu);
