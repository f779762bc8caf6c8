// The state of the headless tray, for whoever asks a running instance.
#pragma once
#include <cstdint>
#include <string>

// "icon <shown 0/1> <icon id> <tooltip>\nmenu <last menu shown>\n", UTF-8.
std::string HeadlessTrayStatus();

// Writes "tray: <state> - <tooltip>" to standard error when it differs from
// the last such line. state: the tray state's number (0 disabled, 1 enabled,
// 3 connecting, 4 failed), -1 removed; the tooltip is GBK.
void HeadlessTrayLine(int32_t state, const char* tooltip);
