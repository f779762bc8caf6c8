// Stands in for os/<system>/question_box.cpp in the test programs that link
// the OS fakes.
#include "os_fake/question_box_fake.h"

#include <mutex>

namespace {
// Records each question and plain box in one list and answers questions from a flag the test sets.
// The public functions all take this lock, so code under test may show boxes on one thread while
// the test reads on another.
std::mutex g_lock;
std::vector<FakeBox> g_boxes;
bool g_answer = false;

// The caller holds g_lock; locking it again here would deadlock. Null text is stored as an empty
// string.
void Record(const char* text, const char* caption, OsBoxIcon icon, bool question) {
    g_boxes.push_back({text ? text : "", caption ? caption : "", icon, question});
}
}  // namespace

bool OsAskYesNo(const char* text, const char* caption, OsBoxIcon icon) {
    std::lock_guard<std::mutex> lock(g_lock);
    Record(text, caption, icon, true);
    return g_answer;
}

void OsShowBox(const char* text, const char* caption, OsBoxIcon icon) {
    std::lock_guard<std::mutex> lock(g_lock);
    Record(text, caption, icon, false);
}

void SetFakeQuestionAnswer(bool yes) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_answer = yes;
}

std::vector<FakeBox> FakeBoxesShown() {
    std::lock_guard<std::mutex> lock(g_lock);
    // A copy made under the lock, so later boxes do not change it.
    return g_boxes;
}

void ResetFakeQuestionBoxes() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_boxes.clear();
    g_answer = false;
}
