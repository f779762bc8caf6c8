// Background pictures and drawn labels of the accounts and properties windows.
#include "ui/drawn_labels.h"

// Draws a bitmap at the client origin and text labels over it, with one font for preparing,
// placing and drawing. PaintBackground puts each label it draws through PlaceLabel, which moves it
// to where its control really lies. The caller keeps the flag that limits a drawing failure to one
// message box.
const FontSpec LabelFont{"宋体", 13, 400};

namespace {
constexpr int32_t kGapAbove = 4;
constexpr int32_t kGapRight = 4;
}  // namespace

DrawnLabel PlaceLabel(const DialogControls& window, const DrawnLabel& label) {
    int32_t x, y, width, height;
    if ((label.Row == LabelRow::Fixed && label.Column == LabelColumn::Fixed) || !window.ControlBounds(label.Control, x, y, width, height)) return label;
    DrawnLabel placed = label;
    // For a control at y 100 and 21 high, a label centred on its row gets 100 + (21 - 13) / 2 =
    // 104, and one above it 100 - 13 - 4 = 83.
    placed.Y = label.Row == LabelRow::Control ? y + (height - LabelFont.Height) / 2 : y - LabelFont.Height - kGapAbove;
    if (label.Column == LabelColumn::RightOfControl) placed.X = x + width + kGapRight;
    if (label.Column == LabelColumn::InsideCheckBox) placed.X = x + CheckBoxLabelOffset;
    return placed;
}

void PrepareLabelFont(DialogControls& window) {
    if (!window.PrepareFont(LabelFont)) window.ShowMessageBox("CreateFont error", "note");
}

void PaintBackground(DialogControls& window, DialogCanvas& canvas, int32_t bitmapId, const DrawnLabel* labels,
                     size_t count, bool& reported) {
    DialogCanvas::BitmapStep step = canvas.DrawBitmapSteps(bitmapId, 0, 0);
    if (step != DialogCanvas::BitmapStep::Drawn && !reported) {
        // Before the box: painting goes on while it is open.
        reported = true;
        switch (step) {
            case DialogCanvas::BitmapStep::NoInfo: window.ShowMessageBox("GetObject error", "note!"); break;
            case DialogCanvas::BitmapStep::NoMemoryDc: window.ShowMessageBox("CreateCompatibleDC error", "note!"); break;
            case DialogCanvas::BitmapStep::NotSelected: window.ShowMessageBox("SelectObject error", "note!"); break;
            case DialogCanvas::BitmapStep::NotCopied: window.ShowMessageBox("BitBlt error", "note!"); break;
            default: window.ShowMessageBox("加载指定的位图文件出错", "程序错误!"); break;
        }
    }
    canvas.UseFont(LabelFont);
    canvas.SetTransparent(true);
    canvas.SetTextColor(Rgb(0, 0, 0));
    for (size_t i = 0; i < count; ++i) {
        // A table of labels may name controls that only some windows have.
        if (labels[i].Control != 0 && !window.HasControl(labels[i].Control)) continue;
        DrawnLabel label = PlaceLabel(window, labels[i]);
        canvas.DrawText(label.X, label.Y, label.Text);
    }
}
