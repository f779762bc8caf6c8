// Terminal dialogs: each window keeps its state in a MemoryDialog (the model
// the window logic writes) and is drawn as a form, one row per band of the
// template's geometry; the log window draws the rows its logic paints. Keys
// as terminal users expect: Tab and Shift-Tab move, arrows choose in lists
// and scroll the log, Space ticks boxes and presses buttons, Enter presses
// the focused or the default button, Escape cancels.
#include "ui/terminal/terminal_front_end.h"

// Has to stand before the curses header is included, because that header declares get_wch, which
// Input reads its keys with, only when wide characters are asked for.
#define NCURSES_WIDECHAR 1
#include <langinfo.h>
#include <ncursesw/curses.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/charset.h"
#include "os/desktop_host.h"
#include "os/posix/console_host.h"
#include "os/posix/headless_tray.h"
#include "resources/resource.h"
#include "ui/desktop_front_end.h"
#include "ui/form_keys.h"
#include "ui/form_layout.h"
#include "ui/log_window.h"
#include "ui/main_window.h"
#include "ui/memory_dialog.h"
#include "ui/tray.h"

namespace {
constexpr int kRedPair = 1;

// When the conversion yields nothing, the bytes are shown as they came, so a text that cannot be
// converted still appears in some form instead of vanishing.
std::string Utf8(const std::string& gbk) {
    std::string out = OsGbkToUtf8(gbk);
    return out.empty() ? gbk : out;
}

// Columns the text takes on the terminal.
int Width(const std::string& utf8) {
    std::mbstate_t state{};
    const char* p = utf8.c_str();
    size_t n = std::mbsrtowcs(nullptr, &p, 0, &state);
    // Bytes that are not valid in the current locale count as one column each. The result
    // therefore depends on the UTF-8 locale that Start sets up.
    if (n == static_cast<size_t>(-1)) return static_cast<int>(utf8.size());
    std::wstring wide(n, L'\0');
    p = utf8.c_str();
    state = std::mbstate_t{};
    std::mbsrtowcs(wide.data(), &p, n, &state);
    int w = wcswidth(wide.c_str(), wide.size());
    // wcswidth gives -1 as soon as one character is not printable; the number of characters then
    // stands in for the columns.
    return w < 0 ? static_cast<int>(n) : w;
}

// At most columns wide.
std::string Cut(const std::string& utf8, int columns) {
    // Works by whole characters, so neither a UTF-8 sequence nor a double-width character is
    // split. With 5 columns and three characters of width 2, used goes 2, 4, and the third would
    // make 6, so two characters come back and one column stays free. An invalid sequence or a NUL
    // ends the text early.
    std::string out;
    int used = 0;
    std::mbstate_t state{};
    for (size_t i = 0; i < utf8.size();) {
        wchar_t wc;
        size_t n = std::mbrtowc(&wc, utf8.c_str() + i, utf8.size() - i, &state);
        if (n == 0 || n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) break;
        int w = wcwidth(wc);
        if (w < 0) w = 1;
        if (used + w > columns) break;
        out.append(utf8, i, n);
        used += w;
        i += n;
    }
    return out;
}

// Clips at the screen's right edge and drops a text that has no room. DrawDialog relies on the
// second part: after a long row its x0 + inner - x reaches zero or less, and the call must then do
// nothing.
void Put(int row, int column, const std::string& utf8, int columns) {
    if (row < 0 || row >= LINES || column >= COLS || columns <= 0) return;
    mvaddstr(row, column, Cut(utf8, std::min(columns, COLS - column)).c_str());
}

// A box with its corners, cleared inside.
void Frame(int top, int left, int height, int width) {
    // The inside is blanked first because a box may lie over others already drawn in the same
    // pass. The corners come last, since the lines have put their own characters into those cells.
    for (int r = top; r < top + height && r < LINES; ++r) mvhline(r, left, ' ', width);
    mvhline(top, left, ACS_HLINE, width);
    mvhline(top + height - 1, left, ACS_HLINE, width);
    mvvline(top, left, ACS_VLINE, height);
    mvvline(top, left + width - 1, ACS_VLINE, height);
    mvaddch(top, left, ACS_ULCORNER);
    mvaddch(top, left + width - 1, ACS_URCORNER);
    mvaddch(top + height - 1, left, ACS_LLCORNER);
    mvaddch(top + height - 1, left + width - 1, ACS_LRCORNER);
}

class TerminalScreen;

// Each override lets MemoryDialog change the model first and only then tells the screen, which
// marks itself for redrawing. Nothing is drawn from here; the next Refresh reads the model.
class TerminalDialog : public MemoryDialog {
public:
    TerminalDialog(const DialogTemplate& dialog, DialogLogic& logic, TerminalScreen& screen)
        : MemoryDialog(dialog, logic), screen_(screen) {}
    void Repaint() override;
    void ShowWindow(bool show) override;
    void BringToForeground() override;
    void DestroyWindow() override;
    void ShowMessageBox(const char* text, const char* caption) override;

    // Starts at no control. DrawDialog moves it to the first control in the focus order whenever
    // it names one that is not in that order, and Key hands it to PressFormKey.
    int32_t focus = -1;  // control id

private:
    TerminalScreen& screen_;
};

using Item = FormItem;

// Id 0 marks a separator: it is drawn as a line, skipped by the arrow keys, left out of the
// numbering and cannot be chosen.
struct MenuEntry {
    int32_t Id;
    std::string Text;  // UTF-8
    bool Enabled;
    bool Default;
};

// Holds the windows, their stacking order, the waiting boxes, the tray line and the menu, and
// draws them all afresh whenever something changed. Changes only alter this state and call Dirty;
// Input and Refresh, called through the console handlers, do the reading and drawing. order_,
// messages_ and the tray fields are touched under lock_, while windows_, the menu fields and each
// dialog's focus are not, so those belong to the loop's thread.
class TerminalScreen : public DialogFrontEnd {
public:
    DialogControls* Create(const DialogTemplate& dialog, DialogLogic& logic) override {
        // A picture alone is nothing a terminal can show.
        if (PicturesOnly(dialog)) return nullptr;
        // made points at the heap object and not into the vector, so it stays valid if windows_
        // grows, for example when Initialise itself creates another dialog.
        windows_.push_back(std::make_unique<TerminalDialog>(dialog, logic, *this));
        TerminalDialog* made = windows_.back().get();
        logic.Initialise(*made);
        if (made->WindowVisible()) Raise(made);
        Dirty();
        return made;
    }
    void ScreenSize(int32_t& width, int32_t& height) const override {
        // The size is given in pixels, with a character cell taken as 8 by 16. Before Start the
        // curses sizes are not set, so 80 by 24 cells are assumed, which makes 640 by 384.
        width = (started_ ? COLS : 80) * 8;
        height = (started_ ? LINES : 24) * 16;
    }

    void Dirty() {
        // The flag is set before the loop is woken, so the woken loop finds it. Callers that use
        // lock_ have released it by this point.
        dirty_ = true;
        OsDesktopWakeLoop();
    }
    void Raise(TerminalDialog* d) {
        std::lock_guard<std::mutex> hold(lock_);
        // Removing before adding keeps a dialog in the order once only, and puts back one that
        // Forget took out. Raise does not ask for a redraw; its callers do that.
        order_.erase(std::remove(order_.begin(), order_.end(), d), order_.end());
        order_.push_back(d);
    }
    // Takes the dialog out of the drawing order only. The object stays in windows_, so a key
    // handler that has just closed its own window can still return through it, and a pointer from
    // Top stays valid.
    void Forget(TerminalDialog* d) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            order_.erase(std::remove(order_.begin(), order_.end(), d), order_.end());
        }
        Dirty();
    }
    // A notice is the engine's box: a newer notice or the end of its cause
    // closes it, so notices never pile up on the screen.
    void Message(const std::string& caption, const std::string& text, bool notice = false) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            // Caption and text travel as one string and DrawMessage parts them at the first
            // newline, so a caption must not contain one itself.
            messages_.push_back({caption + "\n" + text, notice});
        }
        Dirty();
    }
    void CloseNotices() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            messages_.erase(std::remove_if(messages_.begin(), messages_.end(), [](const auto& m) { return m.second; }),
                            messages_.end());
        }
        Dirty();
    }
    void Tray(int32_t state, const char* tooltip) {
        static const char* const Names[] = {"已禁用", "已启用", "已启用", "正在连接", "更新失败"};
        // (GBK literals, as every text of the program)
        std::string line = state >= 0 && state <= 4 ? Names[state] : "(无图标)";
        std::string tip = tooltip ? Utf8(tooltip) : std::string();
        {
            std::lock_guard<std::mutex> hold(lock_);
            trayState_ = state;
            // A tooltip that merely repeats the state's name is left out, so the line does not say
            // the same thing twice. tip is already UTF-8, hence the converted line in the
            // comparison.
            trayText_ = Utf8(line) + (tip.empty() || tip == Utf8(line) ? "" : " - " + tip);
        }
        Dirty();
    }
    void OpenMenu(std::vector<MenuEntry> entries) {
        menu_ = std::move(entries);
        menuOpen_ = true;
        menuAt_ = 0;
        // The cursor starts on the default entry, on the last one if several are marked, and on
        // the first entry if none is.
        for (size_t i = 0; i < menu_.size(); ++i)
            if (menu_[i].Default) menuAt_ = static_cast<int>(i);
        Dirty();
    }
    bool Start();
    void Stop();
    void Resize();
    void Input();
    void Refresh();

private:
    TerminalDialog* Top();
    void DrawStatus();
    void DrawDialog(TerminalDialog& d);
    void DrawMenu();
    void DrawMessage(const std::string& message);
    std::vector<std::vector<Item>> Rows(TerminalDialog& d);
    std::vector<int32_t> FocusOrder(TerminalDialog& d);
    void Key(TerminalDialog& d, wint_t key, bool function);
    void MenuKey(wint_t key, bool function);

    std::vector<std::unique_ptr<TerminalDialog>> windows_;  // kept after destruction
    std::mutex lock_;  // order_, messages_, the tray text
    std::vector<TerminalDialog*> order_;  // top last
    std::deque<std::pair<std::string, bool>> messages_;  // text, notice
    int32_t trayState_ = -1;
    std::string trayText_;
    std::vector<MenuEntry> menu_;
    bool menuOpen_ = false;
    int menuAt_ = 0;
    // Atomic because ShowNotice sets it from another thread while the loop's Refresh clears it.
    std::atomic<bool> dirty_{true};
    // True between a successful Start and Stop. Stop, Resize and Refresh do nothing without it,
    // since there is no curses screen to work on then.
    bool started_ = false;
    SCREEN* screen_ = nullptr;
};

TerminalScreen g_screen;

// One line, on standard error, before the program goes on without a screen.
void FallBackToHeadless();

void TellNoScreen() {
    const char* term = std::getenv("TERM");
    std::fprintf(stderr, "skyvane: the terminal type '%s' is not known here (no terminfo entry); running without "
                         "the terminal screen\n", term ? term : "");
}

void TerminalDialog::Repaint() {
    MemoryDialog::Repaint();
    screen_.Dirty();
}
void TerminalDialog::ShowWindow(bool show) {
    MemoryDialog::ShowWindow(show);
    if (show) screen_.Raise(this);
    screen_.Dirty();
}
void TerminalDialog::BringToForeground() {
    MemoryDialog::BringToForeground();
    screen_.Raise(this);
    screen_.Dirty();
}
void TerminalDialog::DestroyWindow() {
    MemoryDialog::DestroyWindow();
    screen_.Forget(this);
}
void TerminalDialog::ShowMessageBox(const char* text, const char* caption) {
    MemoryDialog::ShowMessageBox(text, caption);
    screen_.Message(Utf8(caption ? caption : ""), Utf8(text ? text : ""));
}

bool TerminalScreen::Start() {
    std::setlocale(LC_ALL, "");
    // The texts reach curses as UTF-8, and Width, Cut and Key convert through the C locale. If the
    // user's locale has another encoding, only the character type is switched, and that must
    // happen before newterm.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    // Unlike initscr, a terminal type without a description is a failure
    // here, not the end of the process.
    screen_ = newterm(nullptr, stdout, stdin);
    // started_ stays false on this path, so later calls of Refresh, Resize and Stop return at
    // once, and the tray's changes go to standard error through the headless front end.
    if (!screen_) {
        TellNoScreen();
        FallBackToHeadless();
        return false;
    }
    set_term(screen_);
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    // Reading must not wait: Input takes keys until get_wch reports that there are none left.
    nodelay(stdscr, TRUE);
    // Escape is also the first byte of the arrow and function keys. Curses waits this many
    // milliseconds for the rest before it reports Escape alone, so a short wait makes cancelling
    // feel immediate.
    set_escdelay(25);
    curs_set(0);
    if (has_colors()) {
        start_color();
        // Needed for the -1 below, which keeps the terminal's own background behind the red text.
        use_default_colors();
        init_pair(kRedPair, COLOR_RED, -1);
    }
    started_ = true;
    Dirty();
    return true;
}

void TerminalScreen::Stop() {
    if (!started_) return;
    // Cleared first, so a second Stop returns at once and does not free the screen again. endwin
    // restores the terminal while the screen still exists; only then is it deleted.
    started_ = false;
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
}

void TerminalScreen::Resize() {
    if (!started_) return;
    winsize size{};
    // A failed query or a size of zero keeps the former size, and the screen is redrawn all the
    // same.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resizeterm(size.ws_row, size.ws_col);
    Dirty();
}

TerminalDialog* TerminalScreen::Top() {
    // Hidden dialogs stay in order_, since hiding does not remove them; the search therefore runs
    // from the top down to the first visible one. Null means that no dialog is showing.
    std::lock_guard<std::mutex> hold(lock_);
    for (auto it = order_.rbegin(); it != order_.rend(); ++it)
        if ((*it)->WindowVisible()) return *it;
    return nullptr;
}

std::vector<std::vector<Item>> TerminalScreen::Rows(TerminalDialog& d) { return LayOutForm(d); }

std::vector<int32_t> TerminalScreen::FocusOrder(TerminalDialog& d) { return FormFocusOrder(d, Rows(d)); }

void TerminalScreen::DrawStatus() {
    std::string text;
    int32_t state;
    {
        // Copied out so that lock_ is not held during the drawing.
        std::lock_guard<std::mutex> hold(lock_);
        text = trayText_;
        state = trayState_;
    }
    attron(A_REVERSE);
    mvhline(0, 0, ' ', COLS);
    if (state == 4 && has_colors()) attron(COLOR_PAIR(kRedPair));
    Put(0, 1, "Skyvane  " + text, COLS - 2);
    attroff(COLOR_PAIR(kRedPair));
    attroff(A_REVERSE);
    Put(LINES - 1, 0, Utf8("F10/m: 菜单   l: 日志记录   Tab: 下一项   Enter: 确定   Esc: 取消"), COLS);
}

void TerminalScreen::DrawDialog(TerminalDialog& d) {
    const DialogTemplate& t = d.Template();
    bool log = ShowsPaintedRows(d);
    std::vector<std::vector<Item>> rows = log ? std::vector<std::vector<Item>>() : Rows(d);
    // The template's width in columns plus room for the frame, but at least 40 columns and never
    // more than the screen less two. The log always takes that full width.
    int width = std::min(COLS - 2, std::max(40, t.Width / FormUnitsPerColumn + 8));
    if (log) width = COLS - 2;
    int height = log ? LogWindowRows + 4 : static_cast<int>(rows.size()) + 2;
    for (const auto& row : rows)
        for (const Item& item : row)
            if (item.Control && item.Control->Kind == ControlKind::ListBox) height += FormListRows - 1;
    // Leaves the status line and the key line free. On 24 lines a form 10 high gets top = 1 + (22
    // - 10) / 2 = 7 and covers rows 7 to 16; one cut to 21 starts at row 1.
    height = std::min(height, LINES - 3);
    int top = 1 + std::max(0, (LINES - 2 - height) / 2), left = std::max(0, (COLS - width) / 2);
    // The frame, with the caption in it.
    Frame(top, left, height, width);
    Put(top, left + 2, " " + Utf8(t.Caption) + " ", width - 4);
    int inner = width - 4, x0 = left + 2, row = top + 1;

    if (log) {
        // The rows as the logic paints them, in the colours it chose.
        for (const CanvasCall& call : d.Paint()) {
            if (call.What != CanvasCall::Text) continue;
            int r = row + call.Y / LogRowHeight;
            // The line at top + height - 2 holds the scroll position and the button, so painted
            // rows that would reach it on a short screen are skipped.
            if (r >= top + height - 2) continue;
            bool red = call.Color == LogMarkedColor;
            if (red && has_colors()) attron(COLOR_PAIR(kRedPair));
            Put(r, x0, Utf8(call.Content), inner);
            if (red) attroff(COLOR_PAIR(kRedPair));
        }
        ScrollBarState bar = d.ScrollBar(IDC_LOG_SCROLL);
        // Position and Max count from 0 and are shown from 1: position 0 with a Max of 99 reads
        // 1/100.
        if (d.ScrollBarShown(IDC_LOG_SCROLL))
            Put(top + height - 2, x0, Utf8("行 ") + std::to_string(bar.Position + 1) + "/" + std::to_string(bar.Max + 1) +
                                          "   Up Down PgUp PgDn", inner);
        attron(A_REVERSE | A_BOLD);
        Put(top + height - 2, left + width / 2 - 4, Utf8("[ 确定 ]"), 10);
        attroff(A_REVERSE | A_BOLD);
        return;
    }

    std::vector<int32_t> order = FocusOrder(d);
    // The focus is repaired while drawing, because the form may have changed since the last key.
    // With nothing to focus it becomes -1.
    if (std::find(order.begin(), order.end(), d.focus) == order.end()) d.focus = order.empty() ? -1 : order.front();
    for (const auto& band : rows) {
        int x = x0, used = 1;
        for (const Item& item : band) {
            std::string text;
            if (!item.Control) {
                text = Utf8(item.Text);
            } else {
                const ControlTemplate& c = *item.Control;
                bool enabled = d.Enabled(c.Id);
                // The labels beside a control stay plain; the control shows focus and state.
                std::string before = item.Before.empty() ? "" : Utf8(item.Before) + " ";
                std::string after = item.After.empty() ? "" : " " + Utf8(item.After);
                text = Utf8(FormControlText(d, c));
                if (c.Kind == ControlKind::ListBox) {
                    int n = d.EntryCount(c.Id), s = d.Selection(c.Id);
                    // Scrolls just far enough to keep the selection on the list's last row. With s
                    // equal to FormListRows, first is 1, so entries 1 to s are shown and entry 0
                    // has moved out.
                    int first = s >= FormListRows ? s - FormListRows + 1 : 0;
                    for (int i = 0; i < FormListRows && first + i < n; ++i) {
                        bool mark = first + i == s;
                        // A focused list without a selection still shows where the focus is.
                        bool cursor = mark || (s < 0 && i == 0 && c.Id == d.focus);
                        if (cursor) attron(c.Id == d.focus ? A_REVERSE : A_BOLD);
                        Put(row + i, x, (mark ? "> " : "  ") + Utf8(d.EntryText(c.Id, first + i)),
                            std::max(16, c.Width / FormUnitsPerColumn));
                        // Either attribute may have been switched on above, so both are switched
                        // off.
                        if (cursor) attroff(A_REVERSE | A_BOLD);
                    }
                    used = FormListRows;
                    // What stands beside the list in its band goes to its right.
                    x += std::max(16, c.Width / FormUnitsPerColumn) + 2;
                    continue;
                }
                int attributes = (c.Id == d.focus ? A_REVERSE : 0) | (c.Kind == ControlKind::DefaultButton ? A_BOLD : 0) |
                                 (enabled ? 0 : A_DIM);
                Put(row, x, before, x0 + inner - x);
                x += Width(before);
                attron(attributes);
                Put(row, x, text, x0 + inner - x);
                attroff(attributes);
                x += Width(text);
                Put(row, x, after, x0 + inner - x);
                x += Width(after) + 2;
                continue;
            }
            Put(row, x, text, x0 + inner - x);
            x += Width(text) + 2;
        }
        row += used;
        // The row at top + height - 1 is the frame's lower edge; bands from there on are not
        // drawn.
        if (row >= top + height - 1) break;
    }
}

void TerminalScreen::DrawMenu() {
    int width = 24, height = static_cast<int>(menu_.size()) + 2;
    int top = 1, left = std::max(0, COLS - width - 1);
    Frame(top, left, height, width);
    int key = 0;
    for (size_t i = 0; i < menu_.size(); ++i) {
        int r = top + 1 + static_cast<int>(i);
        if (menu_[i].Id == 0) {
            mvhline(r, left + 1, ACS_HLINE, width - 2);
            continue;
        }
        // Separators take a row but no number. MenuKey counts in the same way, and the two must
        // stay in step or a key would choose a different entry than the one labelled. After 9 the
        // labels go on with letters: the tenth is a, the twentieth j.
        ++key;
        char label = key <= 9 ? static_cast<char>('0' + key) : static_cast<char>('a' + key - 10);
        int attributes = (static_cast<int>(i) == menuAt_ ? A_REVERSE : 0) | (menu_[i].Default ? A_BOLD : 0) |
                         (menu_[i].Enabled ? 0 : A_DIM);
        attron(attributes);
        Put(r, left + 1, std::string(1, label) + " " + menu_[i].Text, width - 2);
        attroff(attributes);
    }
}

void TerminalScreen::DrawMessage(const std::string& message) {
    size_t cut = message.find('\n');
    std::string caption = message.substr(0, cut), text = cut == std::string::npos ? "" : message.substr(cut + 1);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // A box's text may hold several lines, as a Windows message box's does.
    std::vector<std::string> lines;
    // Yields at least one line even for an empty text, and keeps blank lines within it: "a\n\nb"
    // gives three lines.
    for (size_t start = 0;;) {
        size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    int widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, Width(line));
    int n = static_cast<int>(lines.size());
    // The height of n + 4 is made up of two edges, the n lines, a blank row and the button at top
    // + n + 2.
    int width = std::min(COLS - 4, std::max(30, widest + 6)), top = LINES / 2 - 3, left = (COLS - width) / 2;
    Frame(top, left, n + 4, width);
    Put(top, left + 2, " " + caption + " ", width - 4);
    for (int i = 0; i < n; ++i) Put(top + 1 + i, left + 2, lines[static_cast<size_t>(i)], width - 4);
    attron(A_REVERSE | A_BOLD);
    Put(top + n + 2, left + width / 2 - 4, Utf8("[ 确定 ]"), 10);
    attroff(A_REVERSE | A_BOLD);
}

void TerminalScreen::Refresh() {
    // The flag is cleared before drawing, so a change that arrives from another thread meanwhile
    // sets it again and leads to another pass. Without a screen it is left as it is.
    if (!started_ || !dirty_.exchange(false)) return;
    erase();
    DrawStatus();
    // Later drawing covers earlier: the menu lies over the dialog and a message over both. Input
    // asks in the reverse order, so keys go to what lies on top.
    if (TerminalDialog* d = Top()) DrawDialog(*d);
    if (menuOpen_) DrawMenu();
    std::string message;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Only the oldest message is shown; the next one appears once this one is dismissed.
        if (!messages_.empty()) message = messages_.front().first;
    }
    if (!message.empty()) DrawMessage(message);
    refresh();
}

void TerminalScreen::MenuKey(wint_t key, bool function) {
    auto choose = [this](size_t i) {
        if (i >= menu_.size() || menu_[i].Id == 0 || !menu_[i].Enabled) return;
        menuOpen_ = false;
        // As the shell does: the command arrives afterwards, posted.
        OsDesktopPostCommand(menu_[i].Id);
    };
    auto step = [this](int by) {
        for (size_t tries = 0; tries < menu_.size(); ++tries) {
            // Adding the size keeps the remainder from going negative: with 5 entries, up from 0
            // gives (0 - 1 + 5) % 5 = 4. The loop is bounded, so a menu of separators alone ends
            // it, and an empty menu never reaches the division.
            menuAt_ = (menuAt_ + by + static_cast<int>(menu_.size())) % static_cast<int>(menu_.size());
            if (menu_[static_cast<size_t>(menuAt_)].Id != 0) return;
        }
    };
    if (function && key == KEY_UP) step(-1);
    else if (function && key == KEY_DOWN) step(1);
    else if ((function && key == KEY_ENTER) || key == L'\r' || key == L'\n' || key == L' ')
        choose(static_cast<size_t>(menuAt_));
    else if (key == 27 || (function && key == KEY_F(10))) menuOpen_ = false;
    else if (!function && ((key >= L'1' && key <= L'9') || (key >= L'a' && key <= L'k'))) {
        // Turns the label back into its count: 3 is 3 and c is 2 + 10 = 12. n rises only for
        // entries that are not separators, so it matches the numbers DrawMenu shows.
        int wanted = key <= L'9' ? static_cast<int>(key - L'0') : static_cast<int>(key - L'a') + 10, n = 0;
        for (size_t i = 0; i < menu_.size(); ++i)
            if (menu_[i].Id != 0 && ++n == wanted) choose(i);
    }
}

// The terminal's keys as the form's keys; a typed character in GBK.
void TerminalScreen::Key(TerminalDialog& d, wint_t key, bool function) {
    // Curses key codes share their values with ordinary characters, so the function flag has to be
    // tested along with them. character stays empty for all but FormKey::Character.
    FormKey form;
    std::string character;
    if (key == 27) form = FormKey::Escape;
    else if (key == L'\t') form = FormKey::Tab;
    else if (function && key == KEY_BTAB) form = FormKey::BackTab;
    else if (function && key == KEY_UP) form = FormKey::Up;
    else if (function && key == KEY_DOWN) form = FormKey::Down;
    else if (function && key == KEY_LEFT) form = FormKey::Left;
    else if (function && key == KEY_RIGHT) form = FormKey::Right;
    else if (function && key == KEY_PPAGE) form = FormKey::PageUp;
    else if (function && key == KEY_NPAGE) form = FormKey::PageDown;
    else if ((function && key == KEY_ENTER) || key == L'\r' || key == L'\n') form = FormKey::Enter;
    else if (key == L' ') form = FormKey::Space;
    else if ((function && key == KEY_BACKSPACE) || key == 127 || key == 8) form = FormKey::Backspace;
    else if (!function && key >= 32) {
        char utf8[MB_LEN_MAX + 1] = {};
        std::mbstate_t state{};
        size_t n = std::wcrtomb(utf8, static_cast<wchar_t>(key), &state);
        // The failure value is checked first, since it would otherwise be used as a length. A
        // character that cannot be converted to GBK is dropped without reaching the form.
        if (n == static_cast<size_t>(-1) || !OsUtf8ToGbk(std::string(utf8, n), character)) return;
        form = FormKey::Character;
    } else {
        return;
    }
    PressFormKey(d, d.focus, form, character);
}

void TerminalScreen::Input() {
    for (;;) {
        wint_t key = 0;
        int got = get_wch(&key);
        if (got == ERR) break;
        bool function = got == KEY_CODE_YES;
        // A change of size arrives as a key but is none: handled here, it can neither act on a box
        // nor reach the menu or the form.
        if (function && key == KEY_RESIZE) {
            Dirty();
            continue;
        }
        bool box;
        {
            std::lock_guard<std::mutex> hold(lock_);
            // Decided before the pop, so the key that dismisses the last box is itself used up and
            // does not also press something beneath. While a box is up, other keys are swallowed.
            box = !messages_.empty();
            if (box && (key == 27 || key == L'\r' || key == L'\n' || key == L' ' || (function && key == KEY_ENTER)))
                messages_.pop_front();
        }
        dirty_ = true;
        if (box) continue;
        if (menuOpen_) {
            MenuKey(key, function);
            continue;
        }
        TerminalDialog* d = Top();
        // F10 opens the menu even over a dialog. The plain letters and Enter do their tray work
        // only when no dialog is showing, since a form needs them as input.
        if (function && key == KEY_F(10)) {
            MainWindowTrayNotify(TrayRightButtonDown);
        } else if (d) {
            Key(*d, key, function);
        } else if (key == L'm' || key == L'\r' || key == L'\n') {
            MainWindowTrayNotify(TrayRightButtonDown);
        } else if (key == L'l') {
            MainWindowTrayNotify(TrayLeftDoubleClick);
        }
    }
}

// The terminal draws the tray itself, on its top line, and its menu; the
// chosen command comes back posted.
class TerminalFrontEnd : public DesktopFrontEnd {
public:
    void TrayShown(int32_t state, const char* tooltip) override { g_screen.Tray(state, tooltip); }
    // Returns as soon as the menu is on the screen, before anything is chosen. The entries are
    // copied, so drawing and choosing later do not go back to the menu handle.
    bool TrackTrayMenu(OsMenu menu, uint32_t) override {
        std::vector<MenuEntry> entries;
        for (const HeadlessMenuItem& item : HeadlessMenuItems(menu))
            entries.push_back({item.Id, Utf8(item.Text), item.Enabled, item.Default});
        g_screen.OpenMenu(std::move(entries));
        return true;
    }
    // From the pass's thread: the screen takes it under its lock, the loop draws it.
    bool ShowNotice(const char* text) override {
        g_screen.Message(Utf8("注意"), Utf8(text), true);
        OsDesktopWakeLoop();
        return true;
    }
    void CloseNotices() override {
        g_screen.CloseNotices();
        OsDesktopWakeLoop();
    }
};
TerminalFrontEnd g_frontEnd;

// Without a terminal there are no windows; each change of the tray's state
// is one line on standard error.
class HeadlessFrontEnd : public DesktopFrontEnd {
public:
    void TrayShown(int32_t state, const char* tooltip) override { HeadlessTrayLine(state, tooltip); }
    // These two are emptied because there is no log window to open or redraw; TerminalFrontEnd
    // leaves them as DesktopFrontEnd has them.
    void LogWindowNeeded() override {}
    void LogChanged() override {}
};
HeadlessFrontEnd g_headless;

void FallBackToHeadless() { InstallFrontEnd(&g_headless); }

// Each line that is not empty becomes a box of its own, to be dismissed separately: "a\n\nb\n"
// gives two.
void ErrorText(const std::string& text) {
    // Notices the program writes to standard error become boxes on the screen.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty()) g_screen.Message("Skyvane", line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

}  // namespace

// Last: its macros (columns, lines, ...) would shadow names above.
#include <ncursesw/term.h>

bool TerminalFrontEndUsable() {
    int error = 0;
    // Without a description of this terminal type there is no screen to draw.
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
        TellNoScreen();
        return false;
    }
    // This was only a trial, so the description is freed and the global pointer cleared; newterm
    // loads its own when Start runs.
    del_curterm(cur_term);
    cur_term = nullptr;
    return true;
}

// Registers g_screen for the dialogs and g_frontEnd for the tray and the notices. The terminal
// itself is not touched until the console calls Start.
void InstallTerminalFrontEnd() {
    SetDialogFrontEnd(&g_screen);
    InstallFrontEnd(&g_frontEnd);
    OsConsoleHandlers console;
    console.Start = [] { return g_screen.Start(); };
    console.Resize = [] { g_screen.Resize(); };
    console.Stop = [] { g_screen.Stop(); };
    console.Input = [] { g_screen.Input(); };
    console.Refresh = [] { g_screen.Refresh(); };
    console.ErrorText = ErrorText;
    OsDesktopSetConsole(console);
}

void InstallHeadlessFrontEnd() { InstallFrontEnd(&g_headless); }
