// The running instance's answers to the control commands of the Linux
// program (skyvane status, update, enable, disable, log, quit).
#pragma once
#include <string>

// Main thread. The answer in GBK: a first line "ok" or "fail", then the
// text for the user; empty for an unknown request (left unanswered).
std::string AnswerControlRequest(const std::string& request);
