// The properties window (dialog 102): start-up, address detection, update
// timing, proxy and logging preferences, written against the window layer.
#pragma once
#include <cstdint>

#include "ui/dialog_controls.h"

// Null while the window does not exist.
extern DialogControls* PropertiesWindow;

// Creates the window if needed, hides 1034 and shows it; an open window is
// only shown again, with what it shows.
void ShowPropertiesWindow();

void FillPropertiesLists(DialogControls& window);
void FillPropertiesForm(DialogControls& window);
// false when the window was closed while its box was up (nothing is read then).
bool ReadPropertiesForm(DialogControls& window);
// Empties the combo box and adds the dotted text of every usable interface address.
void FillInterfaceList(DialogControls& window, int32_t comboId);
void FillDetectionTargets(DialogControls& window, int32_t comboId);
void UpdateProxyFields(DialogControls& window);
void RestoreDefaults(DialogControls& window);

// The reply interpreter cleared IsDynDNSDonator (any thread); 1023 follows
// at the window's next paint.
void PropertiesDonatorCleared();

// The entries of combo box 1012.
struct CheckInterval {
    const char* Number;
    int32_t FormatId;
    int32_t Milliseconds;
};
constexpr int CheckIntervalCount = 16;
extern const CheckInterval CheckIntervals[CheckIntervalCount];
