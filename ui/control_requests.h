// The running instance's answers to the control commands of the Linux
// program (skyvane status, update, enable, disable, log, quit).
#pragma once
#include <string>

// Main thread. The answer in GBK: a first line "ok" or "fail", then the
// text for the user; empty for an unknown request (left unanswered).
std::string AnswerControlRequest(const std::string& request);
// The accounts part of the report: per account its names, last address and
// update, and status.
std::string AccountsReport();
// "ok" and two numbers: the update passes asked for and ended so far, so
// that the asker of an update can wait for its end.
std::string PassesAnswer();
