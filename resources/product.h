// The product's identity in one place, for the program and for the resource
// script (plain macros, as windres reads this through the C preprocessor).
#pragma once

#define SKYVANE_COMPANY "Quillon Inc"
#define SKYVANE_PRODUCT "Skyvane"
#define SKYVANE_PRODUCT_TITLE "Skyvane Client"
// The client's own version: the start-up line, the about window, the file.
#define SKYVANE_VERSION "2.7.0"
#define SKYVANE_VERSION_NUMBERS 2, 7, 0, 0
// The version the update protocol and the version check speak.
#define SKYVANE_AGENT_VERSION "2.6.0"
