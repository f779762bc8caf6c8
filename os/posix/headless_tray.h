// The state of the headless tray, for whoever asks a running instance.
#pragma once
#include <string>

// "icon <shown 0/1> <icon id> <tooltip>\nmenu <last menu shown>\n", UTF-8.
std::string HeadlessTrayStatus();
