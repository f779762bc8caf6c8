// Test programs that link the OS fakes show no notice boxes: each notice the
// system's box would show is recorded here, as is each request to close them.
#pragma once
#include <string>
#include <vector>

// Texts of the notices shown since the last reset, oldest first.
std::vector<std::string> FakeNoticesShown();
// Requests to close the open notices since the last reset.
int FakeNoticeCloses();
void ResetFakeNoticeBoxes();
