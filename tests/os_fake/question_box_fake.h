// Test programs that link the OS fakes show no boxes: each question and
// each plain box is recorded here, and a question gets the answer the test
// set (No unless told otherwise, as nobody is there to answer).
#pragma once
#include <string>
#include <vector>

#include "os/question_box.h"

struct FakeBox {
    std::string Text;
    std::string Caption;
    OsBoxIcon Icon;
    bool Question;  // Yes and No (OsAskYesNo), not only OK
};

void SetFakeQuestionAnswer(bool yes);
// Every box shown since the last reset, oldest first.
std::vector<FakeBox> FakeBoxesShown();
// No boxes recorded, the answer No again.
void ResetFakeQuestionBoxes();
