// The Yes/No question box and the plain box with an icon on Windows.
#include "os/question_box.h"

#include <windows.h>

namespace {
UINT IconStyle(OsBoxIcon icon) {
    switch (icon) {
    case OsBoxIcon::Warning:
        return MB_ICONWARNING;
    case OsBoxIcon::Information:
        return MB_ICONINFORMATION;
    case OsBoxIcon::Error:
        return MB_ICONERROR;
    default:
        return MB_ICONQUESTION;
    }
}
}  // namespace

bool OsAskYesNo(const char* text, const char* caption, OsBoxIcon icon) {
    return MessageBoxA(nullptr, text, caption, MB_YESNO | IconStyle(icon)) == IDYES;
}

void OsShowBox(const char* text, const char* caption, OsBoxIcon icon) {
    MessageBoxA(nullptr, text, caption, MB_OK | IconStyle(icon));
}
