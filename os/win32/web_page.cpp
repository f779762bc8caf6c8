// Windows: the shell opens the page in the default browser.
#include "os/web_page.h"

#include <windows.h>
#include <shellapi.h>

void OsOpenWebPage(uint32_t owner, const std::string& url) {
    ShellExecuteA(reinterpret_cast<HWND>(static_cast<uintptr_t>(owner)), "open", url.c_str(), nullptr, nullptr,
                  SW_SHOWNORMAL);
}
