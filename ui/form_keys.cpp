// What each key does to a window shown as a form.
#include "ui/form_keys.h"

#include <algorithm>

#include "resources/resource.h"
#include "ui/form_layout.h"

// Turns one key press into calls on the in-memory dialog. PressFormKey handles Escape first, then
// hands a window of painted rows to RowsKey, and otherwise decides by the kind of the focused
// control. The caller keeps the focus id between calls; only MoveFormFocus changes it, working
// from a fresh layout, so controls hidden or disabled meanwhile drop out of the order.
void MoveFormFocus(MemoryDialog& d, int32_t& focus, int step) {
    std::vector<int32_t> order = FormFocusOrder(d, LayOutForm(d));
    if (order.empty()) return;
    auto it = std::find(order.begin(), order.end(), focus);
    int at = it == order.end() ? 0 : static_cast<int>(it - order.begin());
    // The size is added because % keeps the sign of a negative left operand: from place 0 of 5,
    // step -1 gives (0 - 1 + 5) % 5 = 4, the last place.
    at = (at + step + static_cast<int>(order.size())) % static_cast<int>(order.size());
    focus = order[static_cast<size_t>(at)];
}

namespace {
// Rows of text scroll; Enter and Space press OK.
void RowsKey(MemoryDialog& d, FormKey key) {
    switch (key) {
        case FormKey::Up: d.Scroll(IDC_LOG_SCROLL, ScrollRequest::LineUp); break;
        case FormKey::Down: d.Scroll(IDC_LOG_SCROLL, ScrollRequest::LineDown); break;
        case FormKey::PageUp: d.Scroll(IDC_LOG_SCROLL, ScrollRequest::PageUp); break;
        case FormKey::PageDown: d.Scroll(IDC_LOG_SCROLL, ScrollRequest::PageDown); break;
        case FormKey::Enter:
        case FormKey::Space: d.Click(IDOK); break;
        default: break;
    }
}

void PressDefault(MemoryDialog& d) {
    const DialogTemplate& t = d.Template();
    for (size_t i = 0; i < t.ControlCount; ++i)
        if (t.Controls[i].Kind == ControlKind::DefaultButton && d.Enabled(t.Controls[i].Id)) d.Click(t.Controls[i].Id);
}

// The last character goes; a GBK character of two bytes goes as one.
std::string WithoutLastCharacter(const std::string& text) {
    // The walk starts at the front because a trail byte can look like a lead byte or an ASCII
    // letter. For one ASCII byte and a two-byte character, last ends at 1, so one byte is kept.
    size_t i = 0, last = 0;
    while (i < text.size()) {
        last = i;
        i += static_cast<unsigned char>(text[i]) >= 0x81 && i + 1 < text.size() ? 2 : 1;
    }
    return text.substr(0, last);
}
}  // namespace

void PressFormKey(MemoryDialog& d, int32_t& focus, FormKey key, const std::string& character) {
    if (key == FormKey::Escape) {
        d.Close();
        return;
    }
    if (ShowsPaintedRows(d)) {
        RowsKey(d, key);
        return;
    }
    const ControlTemplate* c = focus >= 0 ? d.Template().Find(focus) : nullptr;
    // Label stands for no focused control, so the branches below that use c are skipped while it
    // is null.
    ControlKind kind = c ? c->Kind : ControlKind::Label;
    bool button = kind == ControlKind::PushButton || kind == ControlKind::DefaultButton;
    switch (key) {
        case FormKey::Tab: MoveFormFocus(d, focus, 1); break;
        case FormKey::BackTab: MoveFormFocus(d, focus, -1); break;
        case FormKey::Up:
        case FormKey::Down:
        case FormKey::Left:
        case FormKey::Right: {
            int by = key == FormKey::Up || key == FormKey::Left ? -1 : 1;
            if (kind == ControlKind::ListBox || kind == ControlKind::ComboBox) {
                int n = d.EntryCount(c->Id), s = d.Selection(c->Id) + by;
                // The choice stops at the ends: with 3 entries and the last selected, Down gives
                // 3, clamped to 2.
                if (n > 0) d.Choose(c->Id, std::clamp(s, 0, n - 1));
            } else if (key == FormKey::Up || key == FormKey::Down) {
                MoveFormFocus(d, focus, by);
            }
            break;
        }
        case FormKey::Enter:
            if (button)
                d.Click(c->Id);
            else
                PressDefault(d);
            break;
        case FormKey::Space:
            if (kind == ControlKind::Edit) {
                // Sent as a typed character, so the digits-only and length rules apply to it.
                PressFormKey(d, focus, FormKey::Character, " ");
            } else if (kind == ControlKind::CheckBox) {
                // Flipped before the click, so that whatever handles the click reads the new
                // state.
                d.SetChecked(c->Id, !d.Checked(c->Id));
                d.Click(c->Id);
            } else if (button) {
                d.Click(c->Id);
            }
            break;
        case FormKey::Backspace:
            if (kind == ControlKind::Edit && !d.Text(c->Id).empty()) d.Type(c->Id, WithoutLastCharacter(d.Text(c->Id)));
            break;
        case FormKey::Character: {
            if (kind != ControlKind::Edit || character.empty()) break;
            if ((c->Style & ControlDigitsOnly) && !(character.size() == 1 && character[0] >= '0' && character[0] <= '9'))
                break;
            std::string text = d.Text(c->Id);
            int32_t limit = d.TextLimit(c->Id);
            // Counted in bytes: with limit 5 and 4 bytes present, a two-byte character makes 6 and
            // is refused whole.
            if (limit > 0 && static_cast<int32_t>(text.size() + character.size()) > limit) break;
            d.Type(c->Id, text + character);
            break;
        }
        default: break;
    }
}
