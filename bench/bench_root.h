// A private machine root for one benchmark: settings, hives, login entry and
// log in a temporary directory, removed again at the end.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "core/event_log.h"

class BenchRoot {
public:
    explicit BenchRoot(const char* name) {
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
        setenv("SKYVANE_ROOT", (dir_ / "root").c_str(), 1);
        setenv("HOME", dir_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        unsetenv("XDG_STATE_HOME");
        SetLogFilePath((dir_ / "skyvane.log").string());
    }
    ~BenchRoot() {
        SetLogFilePath(std::string());
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    BenchRoot(const BenchRoot&) = delete;
    BenchRoot& operator=(const BenchRoot&) = delete;

private:
    std::filesystem::path dir_;
};
