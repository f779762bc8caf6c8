// Modeless dialogs from the resource templates: one dialog procedure that
// hands the window's events to its logic, and the control calls by id.
#include "ui/win32/win32_dialogs.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ui/desktop_front_end.h"
#include "ui/log_window.h"
#include "os/win32/main_window.h"

namespace {
// Creates modeless dialogs from resource templates and connects each window to its DialogLogic.
// DialogProc finds the Win32Dialog stored with the window and Handle turns messages into calls on
// the logic, which works on the controls by id through the same object. A window that paints
// itself is drawn into one bitmap by Compose; Paint copies that to the screen and ShowThrough
// copies parts of it under check boxes. Once WM_NCDESTROY has marked the object as gone,
// InProcedure frees it when the outermost procedure call returns.
HINSTANCE Self() { return GetModuleHandleA(nullptr); }

// List boxes and combo boxes use different message numbers for the same operation; None means that
// no list message may be sent.
enum class ListKind { None, List, Combo };

// Lives for one painting pass. The device context, the fonts and the text rectangles are borrowed
// from Compose and must outlive it.
class Win32Canvas : public DialogCanvas {
public:
    Win32Canvas(HDC dc, const std::vector<std::pair<std::string, HFONT>>& fonts, std::vector<RECT>& texts)
        : dc_(dc), fonts_(fonts), texts_(texts) {
        SetBkMode(dc_, OPAQUE);
        SetBkColor(dc_, RGB(255, 255, 255));
    }
    ~Win32Canvas() override {
        // Puts the first font back, so that no font of the dialog is still selected when the
        // device context is deleted.
        if (oldFont_) SelectObject(dc_, oldFont_);
    }
    bool UseFont(const FontSpec& font) override;
    bool SetTextColor(uint32_t rgb) override { return ::SetTextColor(dc_, rgb) != CLR_INVALID; }
    void SetTransparent(bool transparent) override { SetBkMode(dc_, transparent ? TRANSPARENT : OPAQUE); }
    void DrawText(int32_t x, int32_t y, const std::string& text) override {
        TextOutA(dc_, x, y, text.data(), static_cast<int>(text.size()));
        // Measured with the font selected now, so UseFont has to come before the text. A text of
        // 50 by 12 pixels at (10, 20) is recorded as {10, 20, 60, 32}, which Compose uses to place
        // the focus mark.
        SIZE size{};
        GetTextExtentPoint32A(dc_, text.data(), static_cast<int>(text.size()), &size);
        texts_.push_back(RECT{x, y, x + size.cx, y + size.cy});
    }
    bool DrawBitmap(int32_t bitmapId, int32_t x, int32_t y) override;
    BitmapStep DrawBitmapSteps(int32_t bitmapId, int32_t x, int32_t y) override;

private:
    HDC dc_;
    const std::vector<std::pair<std::string, HFONT>>& fonts_;
    std::vector<RECT>& texts_;
    HGDIOBJ oldFont_ = nullptr;
};

// A bitmap resource over the whole area: where the area is larger, its last
// column and row go on to the edges. The pictures' grounds change by row
// only, so the picture then looks made for the window's real size.
void FillWithPicture(HDC dc, int32_t bitmapId, const RECT& area) {
    HBITMAP bitmap = LoadBitmapA(Self(), MAKEINTRESOURCEA(bitmapId));
    if (!bitmap) return;
    BITMAP info{};
    // No memory context is made when the bitmap's size can't be read, and the drawing below is
    // then skipped.
    HDC memory = GetObjectA(bitmap, sizeof info, &info) ? CreateCompatibleDC(dc) : nullptr;
    if (memory && info.bmWidth > 0 && info.bmHeight > 0) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        int w = area.right - area.left, h = area.bottom - area.top;
        // A 100 by 50 picture in a 120 by 60 area is copied as it is; then column 99 fills the 20
        // pixels to the right, row 49 the 10 pixels below, and pixel (99, 49) the corner. A
        // picture larger than the area is cut off at the right and bottom.
        int bw = std::min<int>(info.bmWidth, w), bh = std::min<int>(info.bmHeight, h);
        int right = info.bmWidth - 1, bottom = info.bmHeight - 1;
        BitBlt(dc, area.left, area.top, bw, bh, memory, 0, 0, SRCCOPY);
        // COLORONCOLOR repeats the single source column or row without blending; the caller's mode
        // is put back afterwards.
        int mode = SetStretchBltMode(dc, COLORONCOLOR);
        if (w > bw) StretchBlt(dc, area.left + bw, area.top, w - bw, bh, memory, right, 0, 1, bh, SRCCOPY);
        if (h > bh) StretchBlt(dc, area.left, area.top + bh, bw, h - bh, memory, 0, bottom, bw, 1, SRCCOPY);
        if (w > bw && h > bh)
            StretchBlt(dc, area.left + bw, area.top + bh, w - bw, h - bh, memory, right, bottom, 1, 1, SRCCOPY);
        SetStretchBltMode(dc, mode);
        // A bitmap can't be deleted while it is selected into a device context, so it is taken out
        // first.
        SelectObject(memory, old);
    }
    if (memory) DeleteDC(memory);
    DeleteObject(bitmap);
}

// True for two-state check boxes without a text of their own; radio buttons, three-state boxes and
// push buttons share the Button class but fail the type test.
bool IsPlainCheckBox(HWND control) {
    char name[16] = "";
    GetClassNameA(control, name, sizeof name);
    LONG type = GetWindowLongA(control, GWL_STYLE) & BS_TYPEMASK;
    return lstrcmpiA(name, "Button") == 0 && (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX) &&
           GetWindowTextLengthA(control) == 0;
}

// PrepareFont stores under this key and UseFont and Font look it up, so all three fields must
// match exactly: height -12 and weight 400 give "Face/-12/400".
std::string FontKey(const FontSpec& font) {
    return std::string(font.Face) + "/" + std::to_string(font.Height) + "/" + std::to_string(font.Weight);
}

bool Win32Canvas::UseFont(const FontSpec& font) {
    for (const auto& [key, handle] : fonts_) {
        if (key != FontKey(font)) continue;
        HGDIOBJ old = SelectObject(dc_, handle);
        // Only the first replaced font is kept, because later ones are the dialog's own and the
        // destructor must restore the original.
        if (!oldFont_) oldFont_ = old;
        return old != nullptr;
    }
    // A font that was not prepared beforehand is not created here; the current font stays
    // selected.
    return false;
}

bool Win32Canvas::DrawBitmap(int32_t bitmapId, int32_t x, int32_t y) {
    return DrawBitmapSteps(bitmapId, x, y) == BitmapStep::Drawn;
}

// Reports the first step that failed, and frees the bitmap and the memory context on each path
// once they exist.
DialogCanvas::BitmapStep Win32Canvas::DrawBitmapSteps(int32_t bitmapId, int32_t x, int32_t y) {
    HBITMAP bitmap = LoadBitmapA(Self(), MAKEINTRESOURCEA(bitmapId));
    if (!bitmap) return BitmapStep::NotLoaded;
    BITMAP info{};
    BitmapStep step = BitmapStep::NoInfo;
    HDC memory = GetObjectA(bitmap, sizeof info, &info) != 0 ? CreateCompatibleDC(dc_) : nullptr;
    if (memory) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        if (!old)
            step = BitmapStep::NotSelected;
        else
            step = BitBlt(dc_, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY) ? BitmapStep::Drawn
                                                                                         : BitmapStep::NotCopied;
        if (old) SelectObject(memory, old);
        DeleteDC(memory);
    } else if (info.bmWidth != 0) {
        // A width other than 0 shows that GetObject succeeded, so it was the memory context that
        // could not be made; otherwise the step stays NoInfo.
        step = BitmapStep::NoMemoryDc;
    }
    DeleteObject(bitmap);
    return step;
}

// Holds references to the template and the logic, so both must outlive the window. The fonts and
// the composed bitmap belong to this object.
class Win32Dialog : public DialogControls {
public:
    Win32Dialog(const DialogTemplate& dialog, DialogLogic& logic) : template_(dialog), logic_(logic) {}
    ~Win32Dialog() override {
        for (auto& font : fonts_) DeleteObject(font.second);
        if (composed_) DeleteObject(composed_);
    }

    HWND window = nullptr;
    DialogLogic& Logic() { return logic_; }
    void Paint();
    // The window's ground: white under a window that paints itself (its
    // rows are drawn on white), the dialog colour under others; over it the
    // template's pictures, each filling its place (the whole client area
    // from the origin, or on to the edges the template lets it touch).
    void PaintGround(HDC dc) const;
    // What a self-painting window shows, kept for its transparent controls.
    void Compose();
    // A check box without text over a drawn label shows the window's image
    // under it; false for other controls.
    bool ShowThrough(HWND control, HDC dc);
    // Subclasses the plain check boxes of a self-painting window, so that a change of focus
    // redraws its mark.
    void WatchCheckBoxes();
    bool closing = false;  // its logic has been told it is gone
    // Calls of the dialog procedure under way for this window (a box shown
    // from one of them runs a message loop that can call it again), and
    // whether the window is gone: the object is freed only when the last of
    // them has returned.
    int depth = 0;
    bool gone = false;
    // Set when WM_INITDIALOG arrives, for the creation under way.
    bool* initialised = nullptr;

    const DialogTemplate& Template() const override { return template_; }
    bool HasControl(int32_t id) const override { return Item(id) != nullptr; }

    void SetText(int32_t id, const std::string& text) override {
        if (HWND item = Item(id)) SetWindowTextA(item, text.c_str());
    }
    std::string Text(int32_t id) const override {
        HWND item = Item(id);
        if (!item) return std::string();
        int length = GetWindowTextLengthA(item);
        // One byte more than the length, because GetWindowTextA counts the NUL in its limit: 5
        // characters need a buffer of 6. The string is then cut to what was really copied, since
        // the reported length may be too large.
        std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
        int got = GetWindowTextA(item, text.data(), static_cast<int>(text.size()));
        text.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return text;
    }
    void SetTextLimit(int32_t id, int32_t characters) override {
        HWND item = Item(id);
        if (!item) return;
        // Any control that is not a combo box gets the edit control's message.
        UINT message = Kind(item) == ListKind::Combo ? CB_LIMITTEXT : EM_LIMITTEXT;
        SendMessageA(item, message, static_cast<WPARAM>(characters), 0);
    }

    void SetChecked(int32_t id, bool checked) override {
        if (HWND item = Item(id)) SendMessageA(item, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    bool Checked(int32_t id) const override {
        HWND item = Item(id);
        return item && SendMessageA(item, BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    void SetEnabled(int32_t id, bool enabled) override {
        if (HWND item = Item(id)) EnableWindow(item, enabled);
    }
    bool Enabled(int32_t id) const override {
        HWND item = Item(id);
        return item && IsWindowEnabled(item);
    }
    void SetVisible(int32_t id, bool visible) override {
        if (HWND item = Item(id)) ::ShowWindow(item, visible ? SW_SHOW : SW_HIDE);
    }
    bool Visible(int32_t id) const override {
        HWND item = Item(id);
        // The control's own state, whether or not the window is shown.
        return item && (GetWindowLongA(item, GWL_STYLE) & WS_VISIBLE);
    }

    void ClearEntries(int32_t id) override {
        HWND item = Item(id);
        ListKind kind = Kind(item);
        if (kind != ListKind::None) SendMessageA(item, kind == ListKind::List ? LB_RESETCONTENT : CB_RESETCONTENT, 0, 0);
    }
    // Returns the position the control chose, which in a sorted list need not be the last. The
    // data is attached to that position, and both error codes, full memory included, come back as
    // -1.
    int32_t AddEntry(int32_t id, const std::string& text, int32_t data) override {
        HWND item = Item(id);
        ListKind kind = Kind(item);
        if (kind == ListKind::None) return -1;
        bool list = kind == ListKind::List;
        LRESULT at = SendMessageA(item, list ? LB_ADDSTRING : CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        if (at < 0) return -1;
        SendMessageA(item, list ? LB_SETITEMDATA : CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(data));
        return static_cast<int32_t>(at);
    }
    int32_t EntryCount(int32_t id) const override {
        HWND item = Item(id);
        ListKind kind = Kind(item);
        if (kind == ListKind::None) return 0;
        LRESULT n = SendMessageA(item, kind == ListKind::List ? LB_GETCOUNT : CB_GETCOUNT, 0, 0);
        return n > 0 ? static_cast<int32_t>(n) : 0;
    }
    std::string EntryText(int32_t id, int32_t position) const override {
        HWND item = Item(id);
        ListKind kind = Kind(item);
        if (kind == ListKind::None) return std::string();
        bool list = kind == ListKind::List;
        LRESULT length = SendMessageA(item, list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, static_cast<WPARAM>(position), 0);
        // A position out of range gives a negative length; returning here keeps it from becoming a
        // huge buffer size.
        if (length < 0) return std::string();
        std::string text(static_cast<size_t>(length) + 1, '\0');
        LRESULT got = SendMessageA(item, list ? LB_GETTEXT : CB_GETLBTEXT, static_cast<WPARAM>(position),
                                   reinterpret_cast<LPARAM>(text.data()));
        text.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return text;
    }
    int32_t EntryData(int32_t id, int32_t position) const override {
        HWND item = Item(id);
        ListKind kind = Kind(item);
        if (kind == ListKind::None) return 0;
        // A position out of range yields the control's error value, -1, which looks the same as
        // stored data of -1.
        return static_cast<int32_t>(SendMessageA(item, kind == ListKind::List ? LB_GETITEMDATA : CB_GETITEMDATA,
                                                 static_cast<WPARAM>(position), 0));
    }
    // Position -1 clears the selection. These messages send no selection notification, so Command
    // is not called for it.
    void Select(int32_t id, int32_t position) override {
        HWND item = Item(id);
        ListKind kind = Kind(item);
        if (kind != ListKind::None)
            SendMessageA(item, kind == ListKind::List ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(position), 0);
    }
    int32_t Selection(int32_t id) const override {
        HWND item = Item(id);
        // A missing control reads as 0, whereas a control that is no list, or a list with nothing
        // selected, reads as NoSelection.
        if (!item) return 0;
        ListKind kind = Kind(item);
        if (kind == ListKind::None) return NoSelection;
        LRESULT at = SendMessageA(item, kind == ListKind::List ? LB_GETCURSEL : CB_GETCURSEL, 0, 0);
        return at < 0 ? NoSelection : static_cast<int32_t>(at);
    }

    bool SetScrollBar(int32_t id, const ScrollBarState& state, bool redraw) override {
        HWND item = Item(id);
        if (!item) return false;
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        // Windows limits the position to the maximum less the page plus one: with a range of 0 to
        // 99 and a page of 10, the highest position is 90.
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMin = state.Min;
        info.nMax = state.Max;
        info.nPage = static_cast<UINT>(state.Page);
        info.nPos = state.Position;
        SetScrollInfo(item, SB_CTL, &info, redraw);
        return true;
    }
    ScrollBarState ScrollBar(int32_t id) const override {
        ScrollBarState state;
        HWND item = Item(id);
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_ALL;
        // If the control is missing or the call fails, the default state is returned.
        if (item && GetScrollInfo(item, SB_CTL, &info))
            state = {info.nMin, info.nMax, static_cast<int32_t>(info.nPage), info.nPos};
        return state;
    }
    bool ShowScrollBar(int32_t id, bool show) override {
        HWND item = Item(id);
        return item && ::ShowScrollBar(item, SB_CTL, show);
    }
    // Gives the thumb's place during a drag. Handle passes on only the kind of scroll request, so
    // logic that follows the drag must ask here.
    bool ScrollTrackPosition(int32_t id, int32_t& position) const override {
        HWND item = Item(id);
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS;
        if (!item || !GetScrollInfo(item, SB_CTL, &info)) return false;
        position = info.nTrackPos;
        return true;
    }

    bool PrepareFont(const FontSpec& font) override {
        // The program's texts are GBK on every system: with another character
        // set the mapper may pick a face whose code page turns them to Latin-1.
        HFONT handle = CreateFontA(font.Height, 0, 0, 0, font.Weight, FALSE, FALSE, FALSE, GB2312_CHARSET,
                                   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, font.Face);
        if (!handle) return false;
        // The dialog owns the handle from here on. Preparing the same font twice adds a second
        // entry; lookups find the first, and the destructor deletes both.
        fonts_.emplace_back(FontKey(font), handle);
        return true;
    }

    void Repaint() override {
        if (window) InvalidateRect(window, nullptr, TRUE);
    }
    void ShowWindow(bool show) override {
        if (!window) return;
        ::ShowWindow(window, show ? SW_SHOW : SW_HIDE);
        // Drawn at once, also where no message is processed for a while (the splash).
        if (show) RedrawWindow(window, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
    bool WindowVisible() const override { return window && IsWindowVisible(window); }
    void BringToForeground() override {
        if (window) SetForegroundWindow(window);
    }
    void MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height) override {
        if (window) ::MoveWindow(window, x, y, width, height, TRUE);
    }
    bool ControlBounds(int32_t id, int32_t& x, int32_t& y, int32_t& width, int32_t& height) const override {
        x = y = width = height = 0;
        HWND item = Item(id);
        RECT r;
        if (!item || !GetWindowRect(item, &r)) return false;
        // Turns the two corners from screen into client coordinates, the ones MoveWindow needs for
        // a child control.
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
        x = r.left;
        y = r.top;
        width = r.right - r.left;
        height = r.bottom - r.top;
        return true;
    }
    void DestroyWindow() override {
        // Windows sends WM_DESTROY and WM_NCDESTROY before this returns. When no procedure call
        // for this window is under way, the object is already deleted by then, so the caller must
        // not touch it again.
        if (window) ::DestroyWindow(window);
    }
    // The box has no owner window, so the dialogs stay enabled and can receive messages while it
    // is open.
    void ShowMessageBox(const char* text, const char* caption) override { MessageBoxA(nullptr, text, caption, MB_OK); }

    // The handle still belongs to the dialog and is valid only as long as the object exists.
    HFONT Font(const FontSpec& font) const {
        for (const auto& [key, handle] : fonts_)
            if (key == FontKey(font)) return handle;
        return nullptr;
    }

private:
    // Null once the window is gone, which is what turns later requests for a control into no-ops.
    HWND Item(int32_t id) const { return window ? GetDlgItem(window, id) : nullptr; }
    static ListKind Kind(HWND item) {
        if (!item) return ListKind::None;
        char name[32] = "";
        GetClassNameA(item, name, sizeof name);
        if (lstrcmpiA(name, "ListBox") == 0) return ListKind::List;
        if (lstrcmpiA(name, "ComboBox") == 0) return ListKind::Combo;
        return ListKind::None;
    }

    const DialogTemplate& template_;
    DialogLogic& logic_;
    std::vector<std::pair<std::string, HFONT>> fonts_;
    HBITMAP composed_ = nullptr;
    SIZE composedSize_{};
};

void Win32Dialog::PaintGround(HDC dc) const {
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(logic_.PaintsItself() ? COLOR_WINDOW : COLOR_3DFACE));
    for (size_t i = 0; i < template_.ControlCount; ++i) {
        const ControlTemplate& c = template_.Controls[i];
        if (c.Kind != ControlKind::Picture || !c.ResourceId) continue;
        RECT area{c.X, c.Y, c.X + c.Width, c.Y + c.Height};
        // Template places are in dialog units, and this turns them into pixels by the dialog's
        // font.
        MapDialogRect(window, &area);
        // A picture at the origin is taken as the background and covers the whole client area,
        // whatever size the template gives it.
        if (c.X == 0 && c.Y == 0) {
            area = client;
        } else {
            // In a template 160 units wide, a picture at 100 with width 60 reaches the edge, so it
            // is drawn to the client's last pixel even where the conversion to pixels came out
            // short.
            if (c.X + c.Width >= template_.Width) area.right = client.right;
            if (c.Y + c.Height >= template_.Height) area.bottom = client.bottom;
        }
        FillWithPicture(dc, c.ResourceId, area);
    }
}

void Win32Dialog::Compose() {
    // After WM_DESTROY the logic has been told of the end and must not be asked to paint.
    if (closing || gone || !window) return;
    RECT client;
    GetClientRect(window, &client);
    HDC screen = GetDC(window);
    if (!screen) return;
    // The bitmap is kept between paints and made again only when the client size has changed.
    if (!composed_ || composedSize_.cx != client.right || composedSize_.cy != client.bottom) {
        if (composed_) DeleteObject(composed_);
        composed_ = CreateCompatibleBitmap(screen, client.right, client.bottom);
        composedSize_ = SIZE{client.right, client.bottom};
    }
    HDC memory = composed_ ? CreateCompatibleDC(screen) : nullptr;
    // The window's context was needed only to match its colour format, and is given back before
    // the logic paints, since that may open a message box.
    ReleaseDC(window, screen);
    if (!memory) return;
    HGDIOBJ old = SelectObject(memory, composed_);
    PaintGround(memory);
    std::vector<RECT> texts;
    {
        // The inner block ends the canvas, and so restores the font, while the memory context
        // still exists.
        Win32Canvas canvas(memory, fonts_, texts);
        logic_.Paint(*this, canvas);
    }
    // A focused check box has its focus mark around its drawn label.
    HWND focus = GetFocus();
    RECT box;
    // The logic's painting may have ended the window, so window is tested again before the focus
    // is looked at.
    if (window && focus && GetParent(focus) == window && IsPlainCheckBox(focus) && GetWindowRect(focus, &box)) {
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&box), 2);
        RECT mark{};
        for (const RECT& t : texts) {
            // A text belongs to the box if the middle of its left edge lies inside. With the box
            // at {10, 10, 110, 26} and a text at {28, 12, 80, 24}, the point (28, 18) is inside
            // and the text counts as its label.
            POINT at{t.left, (t.top + t.bottom) / 2};
            // The union ignores an empty rectangle, so the first match sets the mark and further
            // lines of the label enlarge it.
            if (PtInRect(&box, at)) UnionRect(&mark, &mark, &t);
        }
        if (!IsRectEmpty(&mark)) {
            InflateRect(&mark, 1, 0);
            // Cut to the box, because only its area is redrawn when the focus changes; the label
            // above gives a mark of {27, 12, 81, 24}.
            IntersectRect(&mark, &mark, &box);
            // This drawing inverts pixels, so a second call would erase the mark; the ground has
            // just been drawn afresh, so one call shows it.
            DrawFocusRect(memory, &mark);
        }
    }
    SelectObject(memory, old);
    DeleteDC(memory);
}

void Win32Dialog::Paint() {
    // The handle of this paint: a box shown from it may see the window go.
    HWND self = window;
    PAINTSTRUCT paint;
    // Marks the update region as done; without it Windows would keep sending WM_PAINT. Its context
    // is clipped to that region, so the copy below uses another one.
    BeginPaint(self, &paint);
    // The whole client area, not only the part to be updated, drawn at once.
    Compose();
    // Clipping out the children keeps the image from covering the controls. If a box shown while
    // composing let the window go, window is null and nothing is copied.
    HDC dc = window ? GetDCEx(self, nullptr, DCX_CACHE | DCX_CLIPCHILDREN) : nullptr;
    HDC memory = dc && composed_ ? CreateCompatibleDC(dc) : nullptr;
    if (memory) {
        HGDIOBJ old = SelectObject(memory, composed_);
        BitBlt(dc, 0, 0, composedSize_.cx, composedSize_.cy, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    if (dc) ReleaseDC(self, dc);
    EndPaint(self, &paint);
}

bool Win32Dialog::ShowThrough(HWND control, HDC dc) {
    if (!logic_.PaintsItself() || !IsPlainCheckBox(control)) return false;
    // A check box may ask for its background before the window's first WM_PAINT.
    if (!composed_) Compose();
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    if (HDC memory = composed_ ? CreateCompatibleDC(dc) : nullptr) {
        HGDIOBJ old = SelectObject(memory, composed_);
        // The box's context starts at its own corner, so a box at (40, 60) takes the image from
        // (40, 60) and puts it at (0, 0).
        BitBlt(dc, 0, 0, r.right - r.left, r.bottom - r.top, memory, r.left, r.top, SRCCOPY);
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    // Together with the empty brush that Handle returns, this leaves the copied image visible
    // behind the check mark.
    SetBkMode(dc, TRANSPARENT);
    return true;
}

// The focus mark lies in the window's image: a check box that gains or
// loses the focus has the image made again and shows it.
LRESULT CALLBACK CheckBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR owner) {
    LRESULT result = DefSubclassProc(box, message, wParam, lParam);
    if (message == WM_SETFOCUS || message == WM_KILLFOCUS) {
        auto* dialog = reinterpret_cast<Win32Dialog*>(owner);
        if (!dialog->gone) {
            // The whole image is made again, since the mark is part of it; the box then copies its
            // piece when it is repainted.
            dialog->Compose();
            InvalidateRect(box, nullptr, TRUE);
        }
    } else if (message == WM_NCDESTROY) {
        // A subclass has to be removed before its window is gone, and this is the last message the
        // box receives.
        RemoveWindowSubclass(box, CheckBoxProc, 1);
    }
    return result;
}

void Win32Dialog::WatchCheckBoxes() {
    if (!logic_.PaintsItself()) return;
    // Looks at the direct children as they are now; a box whose text is removed later is not
    // watched.
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (IsPlainCheckBox(child)) SetWindowSubclass(child, CheckBoxProc, 1, reinterpret_cast<DWORD_PTR>(this));
}

// A control that a command disabled loses the focus to nobody, and the
// keyboard then reaches no control: the focus goes on to the next live one.
void KeepFocusLive(HWND window, HWND before) {
    HWND now = GetFocus();
    // If the focus was not in this dialog before the command, it is left where it is.
    if (!before || !IsChild(window, before)) return;
    // Nothing to do when the focus moved to another window or sits on an enabled control; no focus
    // at all, or a disabled control, goes on.
    if (now && (!IsChild(window, now) || IsWindowEnabled(now))) return;
    HWND next = GetNextDlgTabItem(window, before, FALSE);
    // WM_NEXTDLGCTL is used rather than SetFocus because it also updates the default button. The
    // search can come back to the disabled control itself, hence the test.
    if (next && IsWindowEnabled(next)) SendMessageA(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
}

// Null before WM_INITDIALOG has stored the object and again after WM_NCDESTROY.
Win32Dialog* Of(HWND window) { return reinterpret_cast<Win32Dialog*>(GetWindowLongPtrA(window, DWLP_USER)); }

INT_PTR Handle(Win32Dialog* dialog, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Keeps the dialog object alive while a call of its procedure is under way.
class InProcedure {
public:
    explicit InProcedure(Win32Dialog* dialog) : dialog_(dialog) { ++dialog_->depth; }
    ~InProcedure() {
        // If a command destroys its own window, depth goes from 1 to 2 for WM_NCDESTROY and back
        // to 1, so the object survives until the command returns and depth reaches 0.
        if (--dialog_->depth == 0 && dialog_->gone) delete dialog_;
    }
    InProcedure(const InProcedure&) = delete;
    InProcedure& operator=(const InProcedure&) = delete;

private:
    Win32Dialog* dialog_;
};

INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages sent before WM_INITDIALOG, such as WM_SETFONT, find no object and get the default
    // handling.
    Win32Dialog* dialog = message == WM_INITDIALOG ? reinterpret_cast<Win32Dialog*>(lParam) : Of(window);
    if (!dialog || dialog->gone) return FALSE;
    InProcedure call(dialog);
    return Handle(dialog, window, message, wParam, lParam);
}

INT_PTR Handle(Win32Dialog* dialog, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // Stored before the logic runs, because setting up the controls can already send messages
        // to this window.
        SetWindowLongPtrA(window, DWLP_USER, reinterpret_cast<LONG_PTR>(dialog));
        dialog->window = window;
        // From here on WM_NCDESTROY leads to the deletion, so Create must no longer delete the
        // object itself.
        if (dialog->initialised) *dialog->initialised = true;
        // Before Initialise, so a box counts as plain by the text it has from the template.
        dialog->WatchCheckBoxes();
        dialog->Logic().Initialise(*dialog);
        return TRUE;
    }
    DialogLogic& logic = dialog->Logic();
    switch (message) {
        case WM_ACTIVATE:
            // The message loop routes dialog keys through the active window.
            if (logic.RoutesDialogKeys()) {
                if (LOWORD(wParam) == WA_INACTIVE) {
                    // Cleared only if it is still this window, so that another dialog's entry is
                    // not lost.
                    if (ActiveDialog == window) ActiveDialog = nullptr;
                } else {
                    ActiveDialog = window;
                }
            }
            return FALSE;
        case WM_COMMAND: {
            // Read before the command runs, since afterwards the disabled control may no longer
            // have the focus.
            HWND focus = GetFocus();
            logic.Command(*dialog, LOWORD(wParam), HIWORD(wParam));
            // The command may have destroyed the window; the object can still be read because
            // InProcedure holds it.
            if (!dialog->gone && IsWindow(window)) KeepFocusLive(window, focus);
            return TRUE;
        }
        case WM_VSCROLL:
            // A zero lParam means the window's own scroll bar, which has no control id to hand on.
            if (lParam) {
                logic.Scroll(*dialog, GetDlgCtrlID(reinterpret_cast<HWND>(lParam)),
                             static_cast<ScrollRequest>(LOWORD(wParam)));
                return TRUE;
            }
            return FALSE;
        case WM_PAINT:
            if (!logic.PaintsItself()) return FALSE;
            dialog->Paint();
            return TRUE;
        case WM_ERASEBKGND:
            // A window that paints itself draws its ground then, at once.
            if (!logic.PaintsItself()) dialog->PaintGround(reinterpret_cast<HDC>(wParam));
            // In a dialog procedure the return value only says that the message was handled; the
            // answer itself, 1 for "erased", goes into this slot.
            SetWindowLongPtrA(window, DWLP_MSGRESULT, 1);
            return TRUE;
        case WM_CTLCOLORSTATIC:
            if (dialog->ShowThrough(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam)))
                return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
            return FALSE;
        case WM_SETFOCUS:
            logic.FocusReceived(*dialog);
            return FALSE;
        case WM_DESTROY:
            // Set before the logic hears of it, so a focus change during the teardown no longer
            // composes an image. The controls still exist here and can be read by Destroyed.
            dialog->closing = true;
            if (ActiveDialog == window) ActiveDialog = nullptr;
            logic.Destroyed();
            return TRUE;
        case WM_NCDESTROY:
            // Freed once no call of this procedure is left on the stack;
            // until then every request to it does nothing.
            SetWindowLongPtrA(window, DWLP_USER, 0);
            dialog->window = nullptr;
            dialog->gone = true;
            return TRUE;
        default:
            return FALSE;
    }
}

Win32FrontEnd g_frontEnd;
}  // namespace

DialogControls* Win32FrontEnd::Create(const DialogTemplate& dialog, DialogLogic& logic) {
    auto* made = new Win32Dialog(dialog, logic);
    bool initialised = false;
    // Points to a local variable, which is enough because WM_INITDIALOG is sent before
    // CreateDialogParamA returns.
    made->initialised = &initialised;
    HWND window = CreateDialogParamA(Self(), MAKEINTRESOURCEA(dialog.Id), nullptr, DialogProc,
                                     reinterpret_cast<LPARAM>(made));
    if (!window) {
        // Without WM_INITDIALOG nobody else holds it; a window destroyed
        // during its initialisation has freed it already.
        if (!initialised) delete made;
        return nullptr;
    }
    // The local variable ends with this function, so the pointer must not stay behind.
    made->initialised = nullptr;
    return made;
}

void Win32FrontEnd::ScreenSize(int32_t& width, int32_t& height) const {
    // The size of the primary monitor in pixels.
    width = GetSystemMetrics(SM_CXSCREEN);
    height = GetSystemMetrics(SM_CYSCREEN);
}

HWND DialogWindowHandle(const DialogControls* dialog) {
    // The cast gives null for a null pointer and for dialogs of another front end, so both return
    // no handle.
    auto* made = dynamic_cast<const Win32Dialog*>(dialog);
    return made ? made->window : nullptr;
}

HFONT DialogFont(const DialogControls* dialog, const FontSpec& font) {
    auto* made = dynamic_cast<const Win32Dialog*>(dialog);
    // Null when the font was not prepared for this dialog; otherwise the caller only borrows the
    // handle.
    return made ? made->Font(font) : nullptr;
}

void InstallWin32Windows() {
    // Both front ends are registered by address and are static objects, so they remain valid while
    // the message loop runs.
    SetDialogFrontEnd(&g_frontEnd);
    static DesktopFrontEnd desktop;
    InstallFrontEnd(&desktop);
}
