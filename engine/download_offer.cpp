// The question box and the download page of the version check.
#include "engine/download_offer.h"

#include "core/hook_slot.h"
#include "core/update_tables.h"
#include "os/desktop_host.h"
#include "os/question_box.h"
#include "os/web_page.h"
#include "core/load_text.h"

namespace {
HookSlot<DownloadOfferHooks> g_hooks;
}  // namespace

void SetDownloadOfferHooks(const DownloadOfferHooks& hooks) { g_hooks.Set(hooks); }

bool AskToDownload(const char* text, const char* caption) {
    DownloadOfferHooks h = g_hooks.Get();
    if (h.Ask) return h.Ask(text, caption);
    return OsAskYesNo(text, caption);
}

std::string DownloadPageAddress() { return MakerWebAddress("/skyvane/download.net"); }

void OpenDownloadPageForNewVersion() {
    DownloadOfferHooks h = g_hooks.Get();
    if (h.OpenPage) {
        h.OpenPage();
        return;
    }
    OsOpenWebPage(OsDesktopMainWindow(), DownloadPageAddress());
}
