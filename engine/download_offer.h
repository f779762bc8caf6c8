// The version check's offer of a newer client: the question to the user and
// the download page a Yes opens, through the system's box and browser.
#pragma once
#include <string>

// true when the user wants the download. Blocks the calling thread until
// answered (the system's box) or returns No at once (POSIX).
bool AskToDownload(const char* text, const char* caption);
// Opens the download page in the default browser, the main window as owner;
// a failure is ignored.
void OpenDownloadPageForNewVersion();
// http://<maker web server>/skyvane/download.net, the port of a moved server
// included.
std::string DownloadPageAddress();
