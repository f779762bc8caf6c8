// Web pages opened for the user in the default browser.
#pragma once
#include <cstdint>
#include <string>

// Opens an http address in the user's browser; owner 0 for none. Failures
// are ignored.
void OsOpenWebPage(uint32_t owner, const std::string& url);
