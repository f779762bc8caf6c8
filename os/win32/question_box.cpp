// The Yes/No question box on Windows.
#include "os/question_box.h"

#include <windows.h>

bool OsAskYesNo(const char* text, const char* caption) {
    return MessageBoxA(nullptr, text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}
