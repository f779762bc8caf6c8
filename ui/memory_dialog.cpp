// Windows that are only state: what the logic set, what a test reads, and the
// user's actions as calls.
#include "ui/memory_dialog.h"

#include <algorithm>

namespace {
// Each window keeps one record per addressable control, and setters and getters find it by id
// under one mutex; for an unknown id setters do nothing and getters give false, zero or an empty
// value. Type, Choose and DragThumb first change that state, then call the DialogLogic with the
// lock released, because the logic calls back into the same window and the mutex is not recursive.
// Paint hands the logic a canvas that notes drawing calls instead of drawing. The front end owns
// the windows and keeps destroyed ones, so pointers from Create last as long as it does.
constexpr int32_t kClosedComboUnits = 12;

// The kinds that take entries; on other kinds ClearEntries and Select do nothing and AddEntry
// returns -1.
bool HoldsEntries(ControlKind kind) { return kind == ControlKind::ListBox || kind == ControlKind::ComboBox; }

// Notes each drawing call together with the colour, transparency and font in force at that moment,
// so a later change does not alter earlier entries.
class MemoryCanvas : public DialogCanvas {
public:
    MemoryCanvas(const std::vector<std::string>& fonts, bool failColor, bool failBitmaps)
        : fonts_(fonts), failColor_(failColor), failBitmaps_(failBitmaps) {}
    bool UseFont(const FontSpec& font) override {
        // Only the face is compared, against those accepted by PrepareFont. A refused font leaves
        // the previous one selected.
        if (std::find(fonts_.begin(), fonts_.end(), font.Face) == fonts_.end()) return false;
        font_ = font.Face;
        return true;
    }
    bool SetTextColor(uint32_t rgb) override {
        if (failColor_) return false;
        color_ = rgb;
        return true;
    }
    void SetTransparent(bool transparent) override { transparent_ = transparent; }
    void DrawText(int32_t x, int32_t y, const std::string& text) override {
        calls.push_back({CanvasCall::Text, x, y, text, color_, transparent_, font_});
    }
    bool DrawBitmap(int32_t bitmapId, int32_t x, int32_t y) override {
        // A failed bitmap leaves no entry in the calls.
        if (failBitmaps_) return false;
        calls.push_back({CanvasCall::Bitmap, x, y, std::to_string(bitmapId), color_, transparent_, font_});
        return true;
    }
    std::vector<CanvasCall> calls;

private:
    // A reference, so the vector has to outlive the canvas; Paint keeps its copy in a local for
    // that.
    const std::vector<std::string>& fonts_;
    bool failColor_;
    bool failBitmaps_;
    uint32_t color_ = 0;
    bool transparent_ = false;
    std::string font_;
};
}  // namespace

MemoryDialog::MemoryDialog(const DialogTemplate& dialog, DialogLogic& logic) : template_(dialog), logic_(logic) {
    for (size_t i = 0; i < dialog.ControlCount; ++i) {
        const ControlTemplate& c = dialog.Controls[i];
        // Controls with id -1 get no record, so lookups of -1 find nothing.
        if (c.Id == -1) continue;
        Control control;
        // Points into the template, which is not copied and so has to outlive the window.
        control.Source = &c;
        control.Text = c.Text ? c.Text : "";
        control.Enabled = !(c.Style & ControlDisabled);
        control.Visible = !(c.Style & ControlHidden);
        controls_.push_back(std::move(control));
    }
}

// Takes no lock itself: callers touching changeable state hold lock_ already. The list does not
// grow after the constructor, so the pointer stays valid and HasControl can search without the
// lock. If an id occurs twice, the first in template order is found.
MemoryDialog::Control* MemoryDialog::Find(int32_t id) {
    for (Control& c : controls_)
        if (c.Source->Id == id) return &c;
    return nullptr;
}

const MemoryDialog::Control* MemoryDialog::Find(int32_t id) const {
    return const_cast<MemoryDialog*>(this)->Find(id);
}

bool MemoryDialog::HasControl(int32_t id) const { return Find(id) != nullptr; }

void MemoryDialog::SetText(int32_t id, const std::string& text) {
    std::lock_guard<std::mutex> hold(lock_);
    if (Control* c = Find(id)) c->Text = text;
}

std::string MemoryDialog::Text(int32_t id) const {
    std::lock_guard<std::mutex> hold(lock_);
    const Control* c = Find(id);
    return c ? c->Text : std::string();
}

// The limit is only kept for TextLimit; SetText and Type do not cut to it.
void MemoryDialog::SetTextLimit(int32_t id, int32_t characters) {
    std::lock_guard<std::mutex> hold(lock_);
    if (Control* c = Find(id)) c->Limit = characters;
}

int32_t MemoryDialog::TextLimit(int32_t id) const {
    std::lock_guard<std::mutex> hold(lock_);
    const Control* c = Find(id);
    return c ? c->Limit : 0;
}

void MemoryDialog::SetChecked(int32_t id, bool checked) {
    std::lock_guard<std::mutex> hold(lock_);
    if (Control* c = Find(id)) c->Checked = checked;
}

bool MemoryDialog::Checked(int32_t id) const {
    std::lock_guard<std::mutex> hold(lock_);
    const Control* c = Find(id);
    return c && c->Checked;
}

void MemoryDialog::SetEnabled(int32_t id, bool enabled) {
    std::lock_guard<std::mutex> hold(lock_);
    if (Control* c = Find(id)) c->Enabled = enabled;
}

bool MemoryDialog::Enabled(int32_t id) const {
    std::lock_guard<std::mutex> hold(lock_);
    const Control* c = Find(id);
    return c && c->Enabled;
}

void MemoryDialog::SetVisible(int32_t id, bool visible) {
    std::lock_guard<std::mutex> hold(lock_);
    if (Control* c = Find(id)) c->Visible = visible;
}

bool MemoryDialog::Visible(int32_t id) const {
    std::lock_guard<std::mutex> hold(lock_);
    const Control* c = Find(id);
    return c && c->Visible;
}

void MemoryDialog::ClearEntries(int32_t id) {
    std::lock_guard<std::mutex> hold(lock_);
    Control* c = Find(id);
    if (!c || !HoldsEntries(c->Source->Kind)) return;
    c->Entries.clear();
    // The old position would refer to an entry that is gone.
    c->Selection = NoSelection;
}

int32_t MemoryDialog::AddEntry(int32_t id, const std::string& text, int32_t data) {
    std::lock_guard<std::mutex> hold(lock_);
    Control* c = Find(id);
    if (!c || !HoldsEntries(c->Source->Kind)) return -1;
    c->Entries.emplace_back(text, data);
    // The position of the new entry: the third one added gives 2.
    return static_cast<int32_t>(c->Entries.size()) - 1;
}

int32_t MemoryDialog::EntryCount(int32_t id) const {
    std::lock_guard<std::mutex> hold(lock_);
    const Control* c = Find(id);
    return c ? static_cast<int32_t>(c->Entries.size()) : 0;
}

std::string MemoryDialog::EntryText(int32_t id, int32_t position) const {
    std::lock_guard<std::mutex> hold(lock_);
    const Control* c = Find(id);
    if (!c || position < 0 || position >= static_cast<int32_t>(c->Entries.size())) return std::string();
    return c->Entries[static_cast<size_t>(position)].first;
}

int32_t MemoryDialog::EntryData(int32_t id, int32_t position) const {
    std::lock_guard<std::mutex> hold(lock_);
    const Control* c = Find(id);
    // An unknown control gives 0, a position outside the entries -1.
    if (!c) return 0;
    if (position < 0 || position >= static_cast<int32_t>(c->Entries.size())) return -1;
    return c->Entries[static_cast<size_t>(position)].second;
}

// Changes the selection without telling the logic; Choose does both.
void MemoryDialog::Select(int32_t id, int32_t position) {
    std::lock_guard<std::mutex> hold(lock_);
    Control* c = Find(id);
    if (!c || !HoldsEntries(c->Source->Kind)) return;
    // As the list controls do: a position outside the entries clears the selection.
    c->Selection = position >= 0 && position < static_cast<int32_t>(c->Entries.size()) ? position : NoSelection;
}

int32_t MemoryDialog::Selection(int32_t id) const {
    std::lock_guard<std::mutex> hold(lock_);
    const Control* c = Find(id);
    if (!c) return 0;
    return HoldsEntries(c->Source->Kind) ? c->Selection : NoSelection;
}

bool MemoryDialog::SetScrollBar(int32_t id, const ScrollBarState& state, bool) {
    std::lock_guard<std::mutex> hold(lock_);
    Control* c = Find(id);
    if (!c) return false;
    c->Scroll = state;
    return true;
}

ScrollBarState MemoryDialog::ScrollBar(int32_t id) const {
    std::lock_guard<std::mutex> hold(lock_);
    const Control* c = Find(id);
    return c ? c->Scroll : ScrollBarState{};
}

// A failure leaves the visibility as it was. ScrollBarShown reads the same flag that SetVisible
// changes.
bool MemoryDialog::ShowScrollBar(int32_t id, bool show) {
    std::lock_guard<std::mutex> hold(lock_);
    Control* c = Find(id);
    if (!c || failShowScrollBar) return false;
    c->Visible = show;
    return true;
}

bool MemoryDialog::ScrollBarShown(int32_t id) const { return Visible(id); }

bool MemoryDialog::ScrollTrackPosition(int32_t id, int32_t& position) const {
    std::lock_guard<std::mutex> hold(lock_);
    const Control* c = Find(id);
    // On failure the caller's position is left untouched.
    if (!c || failScrollTrack) return false;
    position = c->Track;
    return true;
}

bool MemoryDialog::PrepareFont(const FontSpec& font) {
    std::lock_guard<std::mutex> hold(lock_);
    if (failFonts) return false;
    fonts_.push_back(font.Face);
    return true;
}

void MemoryDialog::ShowWindow(bool show) {
    std::lock_guard<std::mutex> hold(lock_);
    // A destroyed window cannot be shown again.
    if (!destroyed_) visible_ = show;
}

bool MemoryDialog::WindowVisible() const {
    std::lock_guard<std::mutex> hold(lock_);
    return visible_ && !destroyed_;
}

void MemoryDialog::MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        placement_ = {x, y, width, height};
    }
    Repaint();
}

// Needs no lock, as it reads only the template. Sizes are zeroed before the lookup, so a failed
// call leaves zeros.
bool MemoryDialog::ControlBounds(int32_t id, int32_t& x, int32_t& y, int32_t& width, int32_t& height) const {
    const Control* c = Find(id);
    x = y = width = height = 0;
    if (!c) return false;
    // 宋体 at 10 points: 7 pixels a character, 14 a line.
    x = c->Source->X * 7 / 4;
    // Multiplying before dividing keeps the fraction until the end: 5 units give 70 / 8 = 8
    // pixels.
    y = c->Source->Y * 14 / 8;
    width = c->Source->Width * 7 / 4;
    // A drop-down list lies closed: its template height includes the list.
    int32_t units = c->Source->Kind == ControlKind::ComboBox ? kClosedComboUnits : c->Source->Height;
    // A closed combo box is 12 * 14 / 8 = 21 pixels high, whatever its template says.
    height = units * 14 / 8;
    return true;
}

MemoryDialog::Rect MemoryDialog::Placement() const {
    std::lock_guard<std::mutex> hold(lock_);
    return placement_;
}

void MemoryDialog::DestroyWindow() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (destroyed_) return;
        // Set before the logic is told, so a second DestroyWindow, even one made from within
        // Destroyed, returns early and the logic hears of it once.
        destroyed_ = true;
        visible_ = false;
    }
    logic_.Destroyed();
}

void MemoryDialog::ShowMessageBox(const char* text, const char* caption) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // A null caption or text counts as empty: caption "warning" without text is kept as
        // "warning|".
        boxes_.push_back(std::string(caption ? caption : "") + "|" + (text ? text : ""));
    }
    // Runs with the lock released, since the hook may send commands to this window or destroy it.
    if (whileBoxOpen) whileBoxOpen(*this);
}

std::vector<std::string> MemoryDialog::Boxes() const {
    std::lock_guard<std::mutex> hold(lock_);
    return boxes_;
}

void MemoryDialog::ClearBoxes() {
    std::lock_guard<std::mutex> hold(lock_);
    boxes_.clear();
}

// The id is not looked up, so Close works even if the template has no control with id 2.
void MemoryDialog::Command(int32_t id, int32_t code) {
    if (!destroyed_) logic_.Command(*this, id, code);
}

void MemoryDialog::Type(int32_t id, const std::string& text) {
    if (!HasControl(id)) return;
    SetText(id, text);
    Command(id, 0x400);
}

// A position outside the entries clears the selection, and the logic still gets the report.
void MemoryDialog::Choose(int32_t id, int32_t position) {
    if (!HasControl(id)) return;
    Select(id, position);
    Command(id, 1);
}

void MemoryDialog::Scroll(int32_t id, ScrollRequest request) {
    if (!destroyed_ && HasControl(id)) logic_.Scroll(*this, id, request);
}

void MemoryDialog::DragThumb(int32_t id, int32_t position) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        Control* c = Find(id);
        if (!c) return;
        // Stored before the request goes out, so that logic answering ThumbTrack reads the new
        // position through ScrollTrackPosition. The ScrollBarState is left for the logic to move.
        c->Track = position;
    }
    Scroll(id, ScrollRequest::ThumbTrack);
}

void MemoryDialog::Focus() {
    if (!destroyed_) logic_.FocusReceived(*this);
}

std::vector<CanvasCall> MemoryDialog::Paint() {
    std::vector<std::string> fonts;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Copied so that the lock is free while the logic paints and calls back. A font prepared
        // during the paint counts from the next one.
        fonts = fonts_;
    }
    MemoryCanvas canvas(fonts, failTextColor, failBitmaps);
    if (!destroyed_) logic_.Paint(*this, canvas);
    return canvas.calls;
}

DialogControls* MemoryFrontEnd::Create(const DialogTemplate& dialog, DialogLogic& logic) {
    if (failCreate) return nullptr;
    // Stored before Initialise, so Window already finds it there. The vector may grow if the logic
    // creates another window meanwhile; the pointer survives because the window itself is on the
    // heap.
    windows_.push_back(std::make_unique<MemoryDialog>(dialog, logic));
    MemoryDialog* window = windows_.back().get();
    // Set before Initialise, which is where a logic may prepare its fonts.
    window->failFonts = failFonts;
    window->failShowScrollBar = failShowScrollBar;
    logic.Initialise(*window);
    return window;
}

// Searches from the newest back, so a window opened, closed and opened again gives the second one.
MemoryDialog* MemoryFrontEnd::Window(int32_t templateId) const {
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
        if ((*it)->Template().Id == templateId && !(*it)->Destroyed()) return it->get();
    return nullptr;
}

// Destroyed windows count too: one opened, closed and reopened gives 2.
int32_t MemoryFrontEnd::Created(int32_t templateId) const {
    return static_cast<int32_t>(std::count_if(windows_.begin(), windows_.end(),
                                              [&](const auto& w) { return w->Template().Id == templateId; }));
}
