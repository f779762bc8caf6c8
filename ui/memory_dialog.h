// The in-memory front end: windows that are only state, driven by tests of
// both targets (and usable by any front end as its model of a window).
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/dialog_controls.h"

// One drawing call of a Paint.
struct CanvasCall {
    enum Kind { Text, Bitmap } What;
    int32_t X, Y;
    std::string Content;  // the text, or the bitmap id as text
    uint32_t Color;       // text colour at the time
    bool Transparent;
    std::string Font;     // face of the selected font, empty: the default one
};

class MemoryDialog : public DialogControls {
public:
    MemoryDialog(const DialogTemplate& dialog, DialogLogic& logic);

    // --- DialogControls ---
    const DialogTemplate& Template() const override { return template_; }
    const DialogLogic& Logic() const { return logic_; }
    bool HasControl(int32_t id) const override;
    void SetText(int32_t id, const std::string& text) override;
    std::string Text(int32_t id) const override;
    void SetTextLimit(int32_t id, int32_t characters) override;
    void SetChecked(int32_t id, bool checked) override;
    bool Checked(int32_t id) const override;
    void SetEnabled(int32_t id, bool enabled) override;
    bool Enabled(int32_t id) const override;
    void SetVisible(int32_t id, bool visible) override;
    bool Visible(int32_t id) const override;
    void ClearEntries(int32_t id) override;
    int32_t AddEntry(int32_t id, const std::string& text, int32_t data) override;
    int32_t EntryCount(int32_t id) const override;
    std::string EntryText(int32_t id, int32_t position) const override;
    int32_t EntryData(int32_t id, int32_t position) const override;
    void Select(int32_t id, int32_t position) override;
    int32_t Selection(int32_t id) const override;
    bool SetScrollBar(int32_t id, const ScrollBarState& state, bool redraw) override;
    ScrollBarState ScrollBar(int32_t id) const override;
    bool ShowScrollBar(int32_t id, bool show) override;
    bool ScrollTrackPosition(int32_t id, int32_t& position) const override;
    bool PrepareFont(const FontSpec& font) override;
    void Repaint() override { ++repaints_; }
    void ShowWindow(bool show) override;
    bool WindowVisible() const override;
    void BringToForeground() override {}
    void MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height) override;
    // The template's dialog units at the base units of the dialogs' font.
    bool ControlBounds(int32_t id, int32_t& x, int32_t& y, int32_t& width, int32_t& height) const override;
    void DestroyWindow() override;
    void ShowMessageBox(const char* text, const char* caption) override;

    // --- what a user (or the window system) does ---
    void Command(int32_t id, int32_t code = 0);
    void Click(int32_t id) { Command(id, 0); }
    // The close box and Escape: the cancel command.
    void Close() { Command(2, 0); }
    // Typing: the text changes, then the control reports it (EN_UPDATE 0x400).
    void Type(int32_t id, const std::string& text);
    // Choosing an entry: the selection changes, then the control reports it
    // (LBN_SELCHANGE / CBN_SELCHANGE, both 1).
    void Choose(int32_t id, int32_t position);
    void Scroll(int32_t id, ScrollRequest request);
    // Dragging the thumb of a scroll bar to a position (then ThumbTrack).
    void DragThumb(int32_t id, int32_t position);
    void Focus();
    // Runs the window's paint and keeps what it drew.
    std::vector<CanvasCall> Paint();

    // --- what the window did ---
    bool Destroyed() const { return destroyed_; }
    int32_t Repaints() const { return repaints_; }
    std::vector<std::string> Boxes() const;  // "caption|text"
    void ClearBoxes();
    int32_t TextLimit(int32_t id) const;
    bool ScrollBarShown(int32_t id) const;
    struct Rect { int32_t X = 0, Y = 0, Width = 0, Height = 0; };
    Rect Placement() const;

    // --- failures of the window system ---
    bool failShowScrollBar = false;
    bool failScrollTrack = false;
    bool failTextColor = false;
    bool failFonts = false;
    bool failBitmaps = false;
    // What the user does while a box is up (owner-less, so the window
    // behind it takes commands meanwhile); runs once per box.
    void (*whileBoxOpen)(MemoryDialog&) = nullptr;

private:
    struct Control {
        const ControlTemplate* Source;
        std::string Text;
        int32_t Limit = 0;
        bool Checked = false;
        bool Enabled = true;
        bool Visible = true;
        std::vector<std::pair<std::string, int32_t>> Entries;
        int32_t Selection = NoSelection;
        ScrollBarState Scroll;
        int32_t Track = 0;
    };
    Control* Find(int32_t id);
    const Control* Find(int32_t id) const;

    const DialogTemplate& template_;
    DialogLogic& logic_;
    mutable std::mutex lock_;
    std::vector<Control> controls_;
    std::vector<std::string> fonts_;
    std::vector<std::string> boxes_;
    bool visible_ = false;
    bool destroyed_ = false;
    Rect placement_;
    std::atomic<int32_t> repaints_{0};
};

class MemoryFrontEnd : public DialogFrontEnd {
public:
    DialogControls* Create(const DialogTemplate& dialog, DialogLogic& logic) override;
    void ScreenSize(int32_t& width, int32_t& height) const override {
        width = screenWidth;
        height = screenHeight;
    }
    // The newest window of that template that is not destroyed, or null.
    MemoryDialog* Window(int32_t templateId) const;
    // How many windows of that template were made so far.
    int32_t Created(int32_t templateId) const;

    int32_t screenWidth = 1024;
    int32_t screenHeight = 768;
    bool failCreate = false;
    // Given to every window made from now on, before it initialises.
    bool failFonts = false;
    bool failShowScrollBar = false;

private:
    // Kept after destruction, so that stale pointers in tests stay harmless.
    std::vector<std::unique_ptr<MemoryDialog>> windows_;
};

// Installs a fresh in-memory front end for the scope of a test.
class ScopedMemoryFrontEnd {
public:
    ScopedMemoryFrontEnd() : previous_(CurrentDialogFrontEnd()) { SetDialogFrontEnd(&frontEnd_); }
    ~ScopedMemoryFrontEnd() { SetDialogFrontEnd(previous_); }
    MemoryFrontEnd* operator->() { return &frontEnd_; }
    MemoryFrontEnd& operator*() { return frontEnd_; }

private:
    MemoryFrontEnd frontEnd_;
    DialogFrontEnd* previous_;
};
