// The front end that makes the program's windows, and window creation through it.
#include "ui/dialog_controls.h"

#include <atomic>

namespace {
std::atomic<DialogFrontEnd*> g_frontEnd{nullptr};
}

void SetDialogFrontEnd(DialogFrontEnd* frontEnd) { g_frontEnd = frontEnd; }
DialogFrontEnd* CurrentDialogFrontEnd() { return g_frontEnd.load(); }

DialogControls* CreateDialogWindow(int32_t templateId, DialogLogic& logic) {
    DialogFrontEnd* frontEnd = g_frontEnd.load();
    const DialogTemplate* dialog = FindDialogTemplate(templateId);
    if (!frontEnd || !dialog) return nullptr;
    return frontEnd->Create(*dialog, logic);
}
