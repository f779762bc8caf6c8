// The settings windows' look: a background picture with labels drawn on it,
// and the boxes that tell the user when the drawing cannot be done.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ui/dialog_controls.h"

// Where a label's height comes from: its own Y, the row of its control
// (centred on it), or just above its control. The front end tells where a
// control lies; where it cannot, Y is used, so that labels stay beside their
// controls whatever font the dialogs get.
enum class LabelRow { Fixed, Control, AboveControl };

// Where X comes from: its own value, just right of its control (a unit
// after its edit box), or past the box of a check box that spans its label
// and does not stand at the left edge; where the front end tells where the
// control lies.
enum class LabelColumn { Fixed, RightOfControl, InsideCheckBox };

struct DrawnLabel {
    int32_t X, Y;      // client pixels
    const char* Text;  // GBK
    int32_t Control;   // drawn only where the window has it; 0: always
    LabelRow Row = LabelRow::Fixed;
    LabelColumn Column = LabelColumn::Fixed;
};

// A check box spans its drawn label, which starts this far right of the
// control's left edge, past the box.
constexpr int32_t CheckBoxLabelOffset = 14;

// The label where it is drawn in this window.
DrawnLabel PlaceLabel(const DialogControls& window, const DrawnLabel& label);

extern const FontSpec LabelFont;

// Prepares the label font; a box tells the user when it cannot be made.
void PrepareLabelFont(DialogControls& window);
// Draws the bitmap at the client origin and the labels over it. A missing
// picture is reported once per window (reported remembers it).
void PaintBackground(DialogControls& window, DialogCanvas& canvas, int32_t bitmapId, const DrawnLabel* labels,
                     size_t count, bool& reported);
