// The window layer: every window of the program (log, about, splash, accounts,
// properties) is logic written against DialogControls, never a window-system type.
//
// Usage. A window's logic derives from DialogLogic and opens itself with
// CreateDialogWindow(templateId, logic). The front end that was installed with
// SetDialogFrontEnd (Win32 dialogs in ui/win32/, the in-memory dialog of
// ui/memory_dialog.h for tests, a terminal front end) creates the window from
// the template of that id (ui/dialog_templates.h), calls logic.Initialise with
// its controls before returning them, and later delivers the window's events
// (Command, Scroll, Paint, FocusReceived) on the window's thread. The controls
// stay valid until logic.Destroyed() has been called; after it, forget them.
//
// Controls are named by their resource ids. A request to a control that the
// window does not have does nothing; reading one yields the empty text, an
// unchecked box, a disabled and hidden control, no entries, or the list
// position 0 (as the Windows dialog calls do).
#pragma once
#include <cstdint>
#include <string>

#include "ui/dialog_templates.h"

// A list position meaning "nothing selected" (of a control that exists).
constexpr int32_t NoSelection = -1;

struct ScrollBarState {
    int32_t Min = 0;
    int32_t Max = 0;
    int32_t Page = 0;
    int32_t Position = 0;
};

// The scroll bar notifications, with the values Windows gives them.
enum class ScrollRequest : int32_t {
    LineUp = 0,
    LineDown = 1,
    PageUp = 2,
    PageDown = 3,
    ThumbPosition = 4,
    ThumbTrack = 5,
    Top = 6,
    Bottom = 7,
    EndScroll = 8,
};

// A font a window draws its own texts in; Height in pixels, Weight 400 normal.
struct FontSpec {
    const char* Face;  // GBK
    int32_t Height;
    int32_t Weight;
};

constexpr uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}

// Drawing inside a window's client area, for windows that paint themselves;
// coordinates in pixels. Texts are drawn on an opaque white background unless
// SetTransparent(true).
class DialogCanvas {
public:
    virtual ~DialogCanvas() = default;
    // Selects a font prepared with DialogControls::PrepareFont; false when it
    // is missing (the default font stays selected).
    virtual bool UseFont(const FontSpec& font) = 0;
    virtual bool SetTextColor(uint32_t rgb) = 0;
    virtual void SetTransparent(bool transparent) = 0;
    virtual void DrawText(int32_t x, int32_t y, const std::string& text) = 0;
    // A bitmap resource at its own size; false when it cannot be drawn.
    virtual bool DrawBitmap(int32_t bitmapId, int32_t x, int32_t y) = 0;
    // The same, telling which step failed, for windows that report it; a
    // front end that cannot tell says NotLoaded.
    enum class BitmapStep { Drawn, NotLoaded, NoInfo, NoMemoryDc, NotSelected, NotCopied };
    virtual BitmapStep DrawBitmapSteps(int32_t bitmapId, int32_t x, int32_t y) {
        return DrawBitmap(bitmapId, x, y) ? BitmapStep::Drawn : BitmapStep::NotLoaded;
    }
};

class DialogControls {
public:
    virtual ~DialogControls() = default;

    // The template the window was made from: its controls' ids, kinds and
    // geometry.
    virtual const DialogTemplate& Template() const = 0;
    virtual bool HasControl(int32_t id) const = 0;

    // Texts (GBK). A limit caps what the user can type into an edit control.
    virtual void SetText(int32_t id, const std::string& text) = 0;
    virtual std::string Text(int32_t id) const = 0;
    virtual void SetTextLimit(int32_t id, int32_t characters) = 0;

    virtual void SetChecked(int32_t id, bool checked) = 0;
    virtual bool Checked(int32_t id) const = 0;
    virtual void SetEnabled(int32_t id, bool enabled) = 0;
    virtual bool Enabled(int32_t id) const = 0;
    virtual void SetVisible(int32_t id, bool visible) = 0;
    virtual bool Visible(int32_t id) const = 0;

    // List and combo boxes: entries in order, each with a number attached.
    virtual void ClearEntries(int32_t id) = 0;
    // The new entry's position, or -1 when the control has none.
    virtual int32_t AddEntry(int32_t id, const std::string& text, int32_t data) = 0;
    virtual int32_t EntryCount(int32_t id) const = 0;
    virtual std::string EntryText(int32_t id, int32_t position) const = 0;
    virtual int32_t EntryData(int32_t id, int32_t position) const = 0;
    // NoSelection clears it.
    virtual void Select(int32_t id, int32_t position) = 0;
    virtual int32_t Selection(int32_t id) const = 0;

    // Scroll bar controls. The bool results report the window system's own
    // success, which some windows tell the user about.
    virtual bool SetScrollBar(int32_t id, const ScrollBarState& state, bool redraw) = 0;
    virtual ScrollBarState ScrollBar(int32_t id) const = 0;
    virtual bool ShowScrollBar(int32_t id, bool show) = 0;
    // Where the user is dragging the thumb; false when it cannot be read.
    virtual bool ScrollTrackPosition(int32_t id, int32_t& position) const = 0;

    // A font kept with the window for its Paint; false when it cannot be made.
    virtual bool PrepareFont(const FontSpec& font) = 0;

    // The window itself. Repaint may be asked from any thread; the paint
    // happens later on the window's thread.
    virtual void Repaint() = 0;
    virtual void ShowWindow(bool show) = 0;
    virtual bool WindowVisible() const = 0;
    virtual void BringToForeground() = 0;
    // Moves and sizes the window in screen pixels, and repaints it.
    virtual void MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    // Where a control lies in the client area, in pixels, so that a window
    // can draw beside it; false for an absent control or a front end that
    // cannot tell.
    virtual bool ControlBounds(int32_t, int32_t& x, int32_t& y, int32_t& width, int32_t& height) const {
        x = y = width = height = 0;
        return false;
    }
    // Destroys the window: logic.Destroyed() runs before this returns.
    virtual void DestroyWindow() = 0;

    // A message box without owner window (text and caption in GBK, an OK
    // button), shown by the front end in its own way; returns when closed.
    virtual void ShowMessageBox(const char* text, const char* caption) = 0;
};

// What a window does; every member defaults to nothing.
class DialogLogic {
public:
    virtual ~DialogLogic() = default;
    // The window was created (its controls as in the template).
    virtual void Initialise(DialogControls&) {}
    // WM_COMMAND: the control id and notification code (0 for buttons).
    virtual void Command(DialogControls&, int32_t, int32_t) {}
    // A scroll bar control's notification (ScrollTrackPosition tells where
    // the thumb is being dragged).
    virtual void Scroll(DialogControls&, int32_t, ScrollRequest) {}
    // True when the window paints its own client area.
    virtual bool PaintsItself() const { return false; }
    // True when what it paints is rows of text (the log), which a text
    // screen shows as they are instead of laying out the controls.
    virtual bool PaintsRowsOfText() const { return false; }
    virtual void Paint(DialogControls&, DialogCanvas&) {}
    // The window itself (not one of its controls) received the focus.
    virtual void FocusReceived(DialogControls&) {}
    // The window is gone; its controls must not be used any more.
    virtual void Destroyed() {}
    // Whether the window takes part in keyboard navigation while active
    // (becomes the active dialog of the message loop).
    virtual bool RoutesDialogKeys() const { return true; }
};

// One per front end: makes windows from templates.
class DialogFrontEnd {
public:
    virtual ~DialogFrontEnd() = default;
    // Null when the window cannot be made. The window starts hidden unless
    // its template is visible.
    virtual DialogControls* Create(const DialogTemplate& dialog, DialogLogic& logic) = 0;
    // The screen's size in pixels.
    virtual void ScreenSize(int32_t& width, int32_t& height) const = 0;
};

// Null: no front end, no windows (every create yields null).
void SetDialogFrontEnd(DialogFrontEnd* frontEnd);
DialogFrontEnd* CurrentDialogFrontEnd();
// The window of that template through the current front end; null without a
// front end, an unknown template or a failed creation.
DialogControls* CreateDialogWindow(int32_t templateId, DialogLogic& logic);
