// Notice boxes on POSIX: no desktop to show them on, so the text goes to
// standard error (as UTF-8) and nothing waits.
#include "os/notice_box.h"

#include <cstdio>
#include <string>

#include "os/charset.h"

void OsShowNoticeBox(const char* text) {
    std::string line = OsGbkToUtf8(text ? text : "");
    line += '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void OsCloseNoticeBoxes() {}
