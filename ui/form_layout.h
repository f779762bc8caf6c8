// A window laid out as rows of text, for front ends without a window system
// of their own: the bands of the template's geometry, each control with the
// labels that belong to it, the focus order, and what each control shows.
// Texts stay GBK, where a character's width on a terminal is its byte count.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialog_templates.h"
#include "ui/memory_dialog.h"

constexpr int FormBandUnits = 6;      // controls this close in y share a row
constexpr int FormUnitsPerColumn = 4; // dialog units per text column
constexpr int FormListRows = 6;       // rows a list box takes

struct FormItem {
    const ControlTemplate* Control;  // null: a text of its own
    int X, Y;                        // dialog units
    std::string Before, After;       // labels beside it
    std::string Text;                // a text of its own
};
using FormRows = std::vector<std::vector<FormItem>>;

bool Focusable(ControlKind kind);
// A window whose client area is rows of text it paints itself (the log):
// shown as those rows, not as a form.
bool ShowsPaintedRows(const MemoryDialog& d);
// A window of pictures only: nothing a text screen can show.
bool PicturesOnly(const DialogTemplate& dialog);

// The visible controls and labels, band by band, each band left to right.
// Labels the Windows window draws itself (hidden in the template, or painted
// over its picture) go beside the nearest control on their line.
FormRows LayOutForm(MemoryDialog& d);
// The enabled focusable controls in reading order.
std::vector<int32_t> FormFocusOrder(MemoryDialog& d, const FormRows& rows);

// What a control shows (not a list box, which shows its entries): "[x]" for
// a ticked box, "[text____]" for an edit field, "<choice v>", "< button >".
std::string FormControlText(MemoryDialog& d, const ControlTemplate& c);
// The text columns a GBK text takes, and the text cut to at most columns
// without splitting a character.
int FormWidth(const std::string& gbk);
std::string FormCut(const std::string& gbk, int columns);

// The whole form as plain rows of text within width columns, as the terminal
// draws it without its attributes; "> " marks a list's selected entry.
std::vector<std::string> FormRowTexts(MemoryDialog& d, int width);
