// The usage and help texts of skyvane-reg.
#pragma once

extern const char RegUsageText[];
// Prints the verbs and the product's keys and values to standard output; 0.
int PrintRegHelp();
