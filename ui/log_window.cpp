// The log window's logic: creation, hiding, the 18 painted rows and the
// scroll bar rules.
#include "ui/log_window.h"

#include <atomic>
#include <mutex>

#include "core/event_log.h"
#include "resources/resource.h"

namespace {
constexpr char kNote[] = "note";
constexpr int32_t kCutAbove = 70;
constexpr int32_t kCutTo = 69;

std::atomic<DialogControls*> g_window{nullptr};
std::mutex g_createLock;
// Only the window's thread moves them; other threads only repaint.
std::atomic<int32_t> g_top{0};
std::atomic<int32_t> g_position{0};

void Move(DialogControls& d, int32_t delta) {
    g_top += delta;
    g_position += delta;
    d.Repaint();
}

class LogWindowLogic : public DialogLogic {
public:
    bool PaintsRowsOfText() const override { return true; }
    void Initialise(DialogControls& d) override {
        g_window = &d;
        fontReported_ = false;
        d.PrepareFont(LogRowFont);
        d.SetScrollBar(IDC_LOG_SCROLL, ScrollBarState{0, 1, 10, 0}, false);
        if (!d.ShowScrollBar(IDC_LOG_SCROLL, false)) d.ShowMessageBox("ShowScrollBar error", kNote);
    }

    void Command(DialogControls& d, int32_t id, int32_t) override {
        // Hidden, never destroyed: the lines and the scroll state stay.
        if (id == IDOK || id == IDCANCEL) d.ShowWindow(false);
    }

    void Scroll(DialogControls& d, int32_t id, ScrollRequest request) override {
        if (id != IDC_LOG_SCROLL) return;
        int32_t count = LogLineCount();
        int32_t top = g_top;
        switch (request) {
            case ScrollRequest::LineUp:
                if (top > 0) Move(d, -1);
                break;
            case ScrollRequest::LineDown:
                if (count - top > LogWindowRows) Move(d, 1);
                break;
            case ScrollRequest::PageUp:
                if (top > 0) Move(d, top >= LogPageStep ? -LogPageStep : -top);
                break;
            case ScrollRequest::PageDown:
                if (count - top > LogWindowRows) {
                    int32_t last = count - LogWindowRows;
                    Move(d, top + LogPageStep <= last ? LogPageStep : last - top);
                }
                break;
            case ScrollRequest::ThumbTrack:
            case ScrollRequest::ThumbPosition: {
                int32_t track = 0;
                if (!d.ScrollTrackPosition(IDC_LOG_SCROLL, track)) {
                    d.ShowMessageBox("GetScrollInfo error", kNote);
                    return;
                }
                g_top += track - g_position;
                g_position = track;
                d.Repaint();
                break;
            }
            default: break;
        }
    }

    bool PaintsItself() const override { return true; }

    void Paint(DialogControls& d, DialogCanvas& canvas) override {
        // Once per window, as the other drawing failures: before the box,
        // since painting goes on while it is open.
        if (!canvas.UseFont(LogRowFont) && !fontReported_) {
            fontReported_ = true;
            d.ShowMessageBox("CreateFont error", kNote);
        }
        int32_t top = g_top;
        LogView view = ReadLogView(top, LogWindowRows);
        bool scrolling = view.LineCount > LogWindowRows;
        // Wide enough to clear a row up to the scroll bar, or the whole width.
        const std::string blank(scrolling ? 71 : 74, ' ');
        bool colorFailed = false;
        canvas.SetTransparent(false);
        for (int32_t r = 0; r < LogWindowRows; ++r) {
            size_t k = static_cast<size_t>(r);
            bool marked = k < view.Marked.size() && view.Marked[k];
            // One box per paint is enough to tell the user.
            if (!canvas.SetTextColor(marked ? LogMarkedColor : LogNormalColor) && !colorFailed) {
                colorFailed = true;
                d.ShowMessageBox("SetTextColor error", kNote);
            }
            canvas.DrawText(1, LogRowHeight * r, blank);
            if (k < view.Lines.size()) canvas.DrawText(1, LogRowHeight * r, LogRowText(view.Lines[k]));
        }
        if (scrolling) {
            d.SetScrollBar(IDC_LOG_SCROLL, ScrollBarState{0, view.LineCount - 1, LogWindowRows, g_position}, true);
            if (!d.ShowScrollBar(IDC_LOG_SCROLL, true)) d.ShowMessageBox("ShowScrollBar error", kNote);
        }
    }

    void Destroyed() override { g_window = nullptr; }

private:
    bool fontReported_ = false;
};

LogWindowLogic g_logic;

}  // namespace

void RepaintLogWindow() {
    if (DialogControls* d = g_window.load()) d->Repaint();
}

void OpenLogWindow(bool show) {
    DialogControls* d;
    {
        std::lock_guard<std::mutex> hold(g_createLock);
        d = g_window.load();
        if (!d) d = CreateDialogWindow(IDD_LOG, g_logic);
    }
    if (d && show) d->ShowWindow(true);
}

DialogControls* LogWindow() { return g_window.load(); }
int32_t LogTopLine() { return g_top; }
int32_t LogScrollPosition() { return g_position; }

std::string LogRowText(const std::string& line) {
    if (line.size() <= static_cast<size_t>(kCutAbove)) return line;
    size_t end = kCutTo;
    // Walk the double-byte characters so that a lead byte left without its
    // trail byte is not drawn as a stray glyph.
    size_t i = 0;
    while (i < end) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (c >= 0x81 && c <= 0xFE) {
            if (i + 1 == end) break;
            i += 2;
        } else {
            ++i;
        }
    }
    return line.substr(0, i < end ? i : end);
}

void ResetLogWindowForTests() {
    if (DialogControls* d = g_window.load()) d->DestroyWindow();
    g_window = nullptr;
    g_top = 0;
    g_position = 0;
}
