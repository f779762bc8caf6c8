// Modeless dialogs from the resource templates: one dialog procedure that
// hands the window's events to its logic, and the control calls by id.
#include "ui/win32/win32_dialogs.h"

#include <cstring>
#include <string>
#include <vector>

#include "ui/desktop_front_end.h"
#include "ui/log_window.h"
#include "os/win32/main_window.h"

namespace {
HINSTANCE Self() { return GetModuleHandleA(nullptr); }

enum class ListKind { None, List, Combo };

class Win32Canvas : public DialogCanvas {
public:
    Win32Canvas(HDC dc, const std::vector<std::pair<std::string, HFONT>>& fonts) : dc_(dc), fonts_(fonts) {
        SetBkMode(dc_, OPAQUE);
        SetBkColor(dc_, RGB(255, 255, 255));
    }
    ~Win32Canvas() override {
        if (oldFont_) SelectObject(dc_, oldFont_);
    }
    bool UseFont(const FontSpec& font) override;
    bool SetTextColor(uint32_t rgb) override { return ::SetTextColor(dc_, rgb) != CLR_INVALID; }
    void SetTransparent(bool transparent) override { SetBkMode(dc_, transparent ? TRANSPARENT : OPAQUE); }
    void DrawText(int32_t x, int32_t y, const std::string& text) override {
        TextOutA(dc_, x, y, text.data(), static_cast<int>(text.size()));
    }
    bool DrawBitmap(int32_t bitmapId, int32_t x, int32_t y) override;
    BitmapStep DrawBitmapSteps(int32_t bitmapId, int32_t x, int32_t y) override;

private:
    HDC dc_;
    const std::vector<std::pair<std::string, HFONT>>& fonts_;
    HGDIOBJ oldFont_ = nullptr;
};

std::string FontKey(const FontSpec& font) {
    return std::string(font.Face) + "/" + std::to_string(font.Height) + "/" + std::to_string(font.Weight);
}

bool Win32Canvas::UseFont(const FontSpec& font) {
    for (const auto& [key, handle] : fonts_) {
        if (key != FontKey(font)) continue;
        HGDIOBJ old = SelectObject(dc_, handle);
        if (!oldFont_) oldFont_ = old;
        return old != nullptr;
    }
    return false;
}

bool Win32Canvas::DrawBitmap(int32_t bitmapId, int32_t x, int32_t y) {
    return DrawBitmapSteps(bitmapId, x, y) == BitmapStep::Drawn;
}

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
        step = BitmapStep::NoMemoryDc;
    }
    DeleteObject(bitmap);
    return step;
}

class Win32Dialog : public DialogControls {
public:
    Win32Dialog(const DialogTemplate& dialog, DialogLogic& logic) : template_(dialog), logic_(logic) {}
    ~Win32Dialog() override {
        for (auto& font : fonts_) DeleteObject(font.second);
    }

    HWND window = nullptr;
    DialogLogic& Logic() { return logic_; }
    void Paint();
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
        std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
        int got = GetWindowTextA(item, text.data(), static_cast<int>(text.size()));
        text.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return text;
    }
    void SetTextLimit(int32_t id, int32_t characters) override {
        HWND item = Item(id);
        if (!item) return;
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
        return static_cast<int32_t>(SendMessageA(item, kind == ListKind::List ? LB_GETITEMDATA : CB_GETITEMDATA,
                                                 static_cast<WPARAM>(position), 0));
    }
    void Select(int32_t id, int32_t position) override {
        HWND item = Item(id);
        ListKind kind = Kind(item);
        if (kind != ListKind::None)
            SendMessageA(item, kind == ListKind::List ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(position), 0);
    }
    int32_t Selection(int32_t id) const override {
        HWND item = Item(id);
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
        if (item && GetScrollInfo(item, SB_CTL, &info))
            state = {info.nMin, info.nMax, static_cast<int32_t>(info.nPage), info.nPos};
        return state;
    }
    bool ShowScrollBar(int32_t id, bool show) override {
        HWND item = Item(id);
        return item && ::ShowScrollBar(item, SB_CTL, show);
    }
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
        HFONT handle = CreateFontA(font.Height, 0, 0, 0, font.Weight, FALSE, FALSE, FALSE, ANSI_CHARSET,
                                   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, font.Face);
        if (!handle) return false;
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
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
        x = r.left;
        y = r.top;
        width = r.right - r.left;
        height = r.bottom - r.top;
        return true;
    }
    void DestroyWindow() override {
        if (window) ::DestroyWindow(window);
    }
    void ShowMessageBox(const char* text, const char* caption) override { MessageBoxA(nullptr, text, caption, MB_OK); }

private:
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
};

void Win32Dialog::Paint() {
    // The handle of this paint: a box shown from it may see the window go.
    HWND self = window;
    PAINTSTRUCT paint;
    BeginPaint(self, &paint);
    // The whole client area, not only the part to be updated.
    if (HDC dc = GetDC(self)) {
        {
            Win32Canvas canvas(dc, fonts_);
            logic_.Paint(*this, canvas);
        }
        ReleaseDC(self, dc);
    }
    EndPaint(self, &paint);
}

Win32Dialog* Of(HWND window) { return reinterpret_cast<Win32Dialog*>(GetWindowLongPtrA(window, DWLP_USER)); }

INT_PTR Handle(Win32Dialog* dialog, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Keeps the dialog object alive while a call of its procedure is under way.
class InProcedure {
public:
    explicit InProcedure(Win32Dialog* dialog) : dialog_(dialog) { ++dialog_->depth; }
    ~InProcedure() {
        if (--dialog_->depth == 0 && dialog_->gone) delete dialog_;
    }
    InProcedure(const InProcedure&) = delete;
    InProcedure& operator=(const InProcedure&) = delete;

private:
    Win32Dialog* dialog_;
};

INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Win32Dialog* dialog = message == WM_INITDIALOG ? reinterpret_cast<Win32Dialog*>(lParam) : Of(window);
    if (!dialog || dialog->gone) return FALSE;
    InProcedure call(dialog);
    return Handle(dialog, window, message, wParam, lParam);
}

INT_PTR Handle(Win32Dialog* dialog, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(window, DWLP_USER, reinterpret_cast<LONG_PTR>(dialog));
        dialog->window = window;
        if (dialog->initialised) *dialog->initialised = true;
        dialog->Logic().Initialise(*dialog);
        return TRUE;
    }
    DialogLogic& logic = dialog->Logic();
    switch (message) {
        case WM_ACTIVATE:
            // The message loop routes dialog keys through the active window.
            if (logic.RoutesDialogKeys()) {
                if (LOWORD(wParam) == WA_INACTIVE) {
                    if (ActiveDialog == window) ActiveDialog = nullptr;
                } else {
                    ActiveDialog = window;
                }
            }
            return FALSE;
        case WM_COMMAND:
            logic.Command(*dialog, LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_VSCROLL:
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
        case WM_SETFOCUS:
            logic.FocusReceived(*dialog);
            return FALSE;
        case WM_DESTROY:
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
    made->initialised = &initialised;
    HWND window = CreateDialogParamA(Self(), MAKEINTRESOURCEA(dialog.Id), nullptr, DialogProc,
                                     reinterpret_cast<LPARAM>(made));
    if (!window) {
        // Without WM_INITDIALOG nobody else holds it; a window destroyed
        // during its initialisation has freed it already.
        if (!initialised) delete made;
        return nullptr;
    }
    made->initialised = nullptr;
    return made;
}

void Win32FrontEnd::ScreenSize(int32_t& width, int32_t& height) const {
    width = GetSystemMetrics(SM_CXSCREEN);
    height = GetSystemMetrics(SM_CYSCREEN);
}

HWND DialogWindowHandle(const DialogControls* dialog) {
    auto* made = dynamic_cast<const Win32Dialog*>(dialog);
    return made ? made->window : nullptr;
}

void InstallWin32Windows() {
    SetDialogFrontEnd(&g_frontEnd);
    static DesktopFrontEnd desktop;
    InstallFrontEnd(&desktop);
}
