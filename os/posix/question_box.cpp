// The Yes/No question and the plain box of the headless Linux program: told,
// never waited for.
#include "os/question_box.h"

#include <cstdio>
#include <string>

#include "os/charset.h"

namespace {
void Tell(const char* text, const char* caption) {
    std::string line = OsGbkToUtf8(caption ? caption : "") + ": " + OsGbkToUtf8(text ? text : "") + "\n";
    fputs(line.c_str(), stderr);
}
}  // namespace

bool OsAskYesNo(const char* text, const char* caption, OsBoxIcon) {
    Tell(text, caption);
    return false;
}

void OsShowBox(const char* text, const char* caption, OsBoxIcon) { Tell(text, caption); }
