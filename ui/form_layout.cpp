// Windows as rows of text: which label belongs to which control, the bands,
// the focus order and each control's face, without any screen library.
#include "ui/form_layout.h"

#include <algorithm>
#include <cstdlib>

namespace {
// Turns a dialog's template and current state into rows of GBK text. LayOutForm does the main
// work: it gathers labels, joins them to controls, sorts everything by position and cuts it into
// bands. FormFocusOrder and FormRowTexts both work on such bands, so the keyboard order follows
// the drawn order. The items point at controls of the template, which has to outlive the rows.
// Columns are counted in bytes throughout.
bool LeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
}  // namespace

bool Focusable(ControlKind kind) {
    switch (kind) {
        case ControlKind::PushButton:
        case ControlKind::DefaultButton:
        case ControlKind::CheckBox:
        case ControlKind::Edit:
        case ControlKind::ListBox:
        case ControlKind::ComboBox: return true;
        default: return false;
    }
}

bool ShowsPaintedRows(const MemoryDialog& d) { return d.Logic().PaintsRowsOfText(); }

bool PicturesOnly(const DialogTemplate& dialog) {
    for (size_t i = 0; i < dialog.ControlCount; ++i)
        if (dialog.Controls[i].Kind != ControlKind::Picture) return false;
    // Also true for a dialog without controls.
    return true;
}

int FormWidth(const std::string& gbk) { return static_cast<int>(gbk.size()); }

std::string FormCut(const std::string& gbk, int columns) {
    size_t i = 0;
    while (i < gbk.size()) {
        // A lead byte at the very end counts as one byte. With columns 3, two two-byte characters
        // are cut to 2 bytes, since the second would end at 4.
        size_t n = LeadByte(static_cast<unsigned char>(gbk[i])) && i + 1 < gbk.size() ? 2 : 1;
        if (static_cast<int>(i + n) > columns) break;
        i += n;
    }
    return gbk.substr(0, i);
}

FormRows LayOutForm(MemoryDialog& d) {
    const DialogTemplate& t = d.Template();
    struct Label {
        int X, Y;
        std::string Text;
        bool Pairs;
        bool Drawn;
        bool Used = false;
    };
    std::vector<Label> labels;
    for (size_t j = 0; j < t.ControlCount; ++j) {
        const ControlTemplate& l = t.Controls[j];
        // A control with id -1 cannot be looked up by id, so its template style decides; the
        // others are asked for their current state.
        bool hidden = l.Id == -1 ? (l.Style & ControlHidden) != 0 : !d.Visible(l.Id);
        if (hidden && l.Text && *l.Text && (l.Kind == ControlKind::Label || l.Kind == ControlKind::GroupBox))
            labels.push_back({l.X, l.Y, l.Text, l.Kind == ControlKind::Label, false});
    }
    // Painted rows of text are content, not labels, so such a window is not asked to paint here.
    if (!ShowsPaintedRows(d)) {
        for (const CanvasCall& call : d.Paint()) {
            std::string text = call.Content;
            text.erase(0, text.find_first_not_of(' '));
            if (call.What != CanvasCall::Text || text.empty()) continue;
            bool known = false;
            for (const Label& l : labels) known |= l.Text == text;
            // Client pixels to dialog units (about 7 pixels to 4 units).
            if (!known) labels.push_back({call.X * 4 / 7, call.Y * 4 / 7, text, true, true});
        }
    }
    std::vector<FormItem> items;
    for (size_t i = 0; i < t.ControlCount; ++i) {
        const ControlTemplate& c = t.Controls[i];
        if (Focusable(c.Kind) && d.Visible(c.Id)) items.push_back({&c, c.X, c.Y, "", "", ""});
    }
    // The template's labels first; a painted one only labels a control that has none.
    std::stable_sort(labels.begin(), labels.end(), [](const Label& a, const Label& b) { return !a.Drawn && b.Drawn; });
    // best points into items, so nothing may be added to items inside this loop; leftover texts
    // are appended after it.
    for (Label& l : labels) {
        if (!l.Pairs) continue;
        FormItem* best = nullptr;
        for (FormItem& item : items) {
            ControlKind kind = item.Control->Kind;
            if (kind != ControlKind::CheckBox && kind != ControlKind::Edit && kind != ControlKind::ComboBox) continue;
            // A check box takes only labels that start at or right of its left edge. When two
            // controls are equally near in x, the earlier one in the template keeps the label.
            if (std::abs(l.Y - item.Y) > FormBandUnits || (kind == ControlKind::CheckBox && l.X < item.X)) continue;
            if (!best || std::abs(l.X - item.X) < std::abs(l.X - best->X)) best = &item;
        }
        if (!best) continue;
        // Set before the next test, so that a painted label skipped there does not come back below
        // as a text of its own.
        l.Used = true;
        // The same words painted beside a control the template labels already.
        if (l.Drawn && !(best->Before.empty() && best->After.empty())) continue;
        if (best->Control->Kind == ControlKind::CheckBox || l.X > best->X)
            best->After += (best->After.empty() ? "" : " ") + l.Text;
        else
            best->Before += l.Text;
    }
    // Group box titles end up here, since they never pair, together with labels that had no
    // control near enough.
    for (const Label& l : labels)
        if (!l.Used) items.push_back({nullptr, l.X, l.Y, "", "", l.Text});
    for (size_t j = 0; j < t.ControlCount; ++j) {
        const ControlTemplate& l = t.Controls[j];
        if (l.Kind != ControlKind::Label || !(l.Id == -1 ? !(l.Style & ControlHidden) : d.Visible(l.Id))) continue;
        std::string text = l.Id == -1 ? std::string(l.Text ? l.Text : "") : d.Text(l.Id);
        if (!text.empty()) items.push_back({nullptr, l.X, l.Y, "", "", text});
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const FormItem& a, const FormItem& b) { return a.Y != b.Y ? a.Y < b.Y : a.X < b.X; });
    FormRows rows;
    int bandStart = -1000;
    for (const FormItem& item : items) {
        // A band is measured from its first item, not from the previous one: with y 10, 16 and 17,
        // the first two share a row and 17 starts the next.
        if (rows.empty() || item.Y - bandStart > FormBandUnits) {
            rows.emplace_back();
            bandStart = item.Y;
        }
        rows.back().push_back(item);
    }
    // Within a band y no longer counts: an item at y 12, x 5 goes before one at y 10, x 80.
    for (auto& row : rows)
        std::stable_sort(row.begin(), row.end(), [](const FormItem& a, const FormItem& b) { return a.X < b.X; });
    return rows;
}

std::vector<int32_t> FormFocusOrder(MemoryDialog& d, const FormRows& rows) {
    std::vector<int32_t> ids;
    for (const auto& row : rows)
        for (const FormItem& item : row)
            if (item.Control && Focusable(item.Control->Kind) && d.Enabled(item.Control->Id))
                ids.push_back(item.Control->Id);
    return ids;
}

std::string FormControlText(MemoryDialog& d, const ControlTemplate& c) {
    switch (c.Kind) {
        case ControlKind::CheckBox: return d.Checked(c.Id) ? "[x]" : "[ ]";
        case ControlKind::Edit: {
            std::string value = d.Text(c.Id);
            if (c.Style & ControlPassword) value = std::string(static_cast<size_t>(FormWidth(value)), '*');
            // A width of 60 units gives 15 columns, so 3 bytes of text are followed by 12
            // underscores; narrow fields still get 8.
            int field = std::max(8, c.Width / FormUnitsPerColumn);
            value = FormCut(value, field);
            return "[" + value + std::string(static_cast<size_t>(std::max(0, field - FormWidth(value))), '_') + "]";
        }
        case ControlKind::ComboBox: {
            int s = d.Selection(c.Id);
            return "<" + (s >= 0 ? d.EntryText(c.Id, s) : std::string()) + " v>";
        }
        case ControlKind::ListBox: return "";
        default: return "< " + d.Text(c.Id) + " >";
    }
}

std::vector<std::string> FormRowTexts(MemoryDialog& d, int width) {
    std::vector<std::string> canvas;
    auto put = [&canvas, width](size_t row, int column, const std::string& text) {
        if (canvas.size() <= row) canvas.resize(row + 1);
        std::string& line = canvas[row];
        if (static_cast<int>(line.size()) < column) line.append(static_cast<size_t>(column) - line.size(), ' ');
        // Everything from column on is replaced, so a row has to be filled from left to right.
        // Past the width FormCut gets a negative count and returns nothing.
        line.replace(static_cast<size_t>(column), std::string::npos, FormCut(text, width - column));
    };
    size_t row = 0;
    for (const auto& band : LayOutForm(d)) {
        int x = 0;
        size_t used = 1;
        for (const FormItem& item : band) {
            if (!item.Control) {
                put(row, x, item.Text);
                x += FormWidth(item.Text) + 2;
                continue;
            }
            const ControlTemplate& c = *item.Control;
            if (c.Kind == ControlKind::ListBox) {
                int n = d.EntryCount(c.Id), s = d.Selection(c.Id);
                // Scrolls just far enough to show the selection: with entry 7 selected, first is 7
                // - 6 + 1 = 2 and entries 2 to 7 are shown.
                int first = s >= FormListRows ? s - FormListRows + 1 : 0;
                int columns = std::max(16, c.Width / FormUnitsPerColumn);
                for (int i = 0; i < FormListRows && first + i < n; ++i)
                    put(row + static_cast<size_t>(i), x,
                        FormCut((first + i == s ? "> " : "  ") + d.EntryText(c.Id, first + i), columns));
                // The full height is reserved even for a shorter list.
                used = FormListRows;
                x += columns + 2;
                continue;
            }
            std::string text = (item.Before.empty() ? "" : item.Before + " ") + FormControlText(d, c) +
                               (item.After.empty() ? "" : " " + item.After);
            put(row, x, text);
            x += FormWidth(text) + 2;
        }
        row += used;
    }
    // For a blank line find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole line
    // is erased.
    for (std::string& line : canvas) line.erase(line.find_last_not_of(' ') + 1);
    return canvas;
}
