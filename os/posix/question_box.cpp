// The Yes/No question of the headless Linux program: told, never waited for.
#include "os/question_box.h"

#include <cstdio>
#include <string>

#include "os/charset.h"

bool OsAskYesNo(const char* text, const char* caption) {
    std::string line = OsGbkToUtf8(caption ? caption : "") + ": " + OsGbkToUtf8(text ? text : "") + "\n";
    fputs(line.c_str(), stderr);
    return false;
}
