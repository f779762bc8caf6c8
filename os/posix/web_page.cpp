// Linux: the page goes to xdg-open when a desktop session is there; the
// address is also written to standard error for whoever watches the program.
#include "os/web_page.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

void OsOpenWebPage(uint32_t, const std::string& url) {
    fprintf(stderr, "open: %s\n", url.c_str());
    // Only an http address, handed over as one argument: nothing of it reaches a shell.
    if (url.rfind("http://", 0) != 0) return;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return;
    char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
    pid_t child;
    if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ) == 0) {
        // Reaped aside, so the main loop never waits for the browser.
        std::thread([child] { waitpid(child, nullptr, 0); }).detach();
    }
}
