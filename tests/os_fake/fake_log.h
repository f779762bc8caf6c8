// What the OS fakes were asked, one line per call in the order of the calls
// across all of them, for tests that check an order across units. A test may
// add its own lines (its front end's calls) to see them in the same order.
#pragma once
#include <string>
#include <vector>

void FakeOsLog(const std::string& line);
std::vector<std::string> FakeOsLines();
void ClearFakeOsLines();
