// Every resource, command and timer id of the program. Plain macros, because
// the resource compiler reads this file too.
#pragma once

// Timers of the main window.
#define IDT_UPDATE 1
#define IDT_FLASH 2
#define IDT_VERSION 3
