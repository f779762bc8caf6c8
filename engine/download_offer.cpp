// The question box and the download page of the version check.
#include "engine/download_offer.h"

#include "core/update_tables.h"
#include "os/desktop_host.h"
#include "os/question_box.h"
#include "os/web_page.h"

bool AskToDownload(const char* text, const char* caption) { return OsAskYesNo(text, caption); }

std::string DownloadPageAddress() { return MakerWebAddress("/skyvane/download.net"); }

void OpenDownloadPageForNewVersion() { OsOpenWebPage(OsDesktopMainWindow(), DownloadPageAddress()); }
