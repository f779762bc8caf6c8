// The settings windows' look: a background picture with labels drawn on it,
// and the boxes that tell the user when the drawing cannot be done.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ui/dialog_controls.h"

struct DrawnLabel {
    int32_t X, Y;      // client pixels
    const char* Text;  // GBK
    int32_t Control;   // drawn only where the window has it; 0: always
};

extern const FontSpec LabelFont;

// Prepares the label font; a box tells the user when it cannot be made.
void PrepareLabelFont(DialogControls& window);
// Draws the bitmap at the client origin and the labels over it. A missing
// picture is reported once per window (reported remembers it).
void PaintBackground(DialogControls& window, DialogCanvas& canvas, int32_t bitmapId, const DrawnLabel* labels,
                     size_t count, bool& reported);
