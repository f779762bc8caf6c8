// A registry of its own for one test: on Linux a fresh machine root (and
// HOME, XDG_CONFIG_HOME) in a temporary directory; on Windows the product's
// keys in both roots removed before and after, with a machine-wide mutex held
// meanwhile, since suites running side by side under Wine share one registry.
#pragma once
#include <string>
#include <vector>

class ScratchRegistry {
public:
    ScratchRegistry();
    ~ScratchRegistry();
    ScratchRegistry(const ScratchRegistry&) = delete;
    ScratchRegistry& operator=(const ScratchRegistry&) = delete;
    // The temporary directory (Linux: the machine root is Dir() + "/root").
    const std::string& Dir() const { return dir_; }

private:
    std::string dir_;
    void* turn_ = nullptr;
    std::vector<std::pair<std::string, std::string>> saved_;
};

// Sets or (value null) removes an environment variable on either system.
void SetEnvironment(const char* name, const char* value);
// Every log-file line since the path was set, without its time stamp.
std::vector<std::string> LogFileMessages(const std::string& path);
