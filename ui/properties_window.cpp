// The properties window: the preferences shown in the controls, read back on
// OK with the one validation, the detection targets that follow the method,
// the restore-defaults action, Cancel, and the drawn labels.
#include "ui/properties_window.h"

#include <iterator>
#include <mutex>
#include <string>

#include "os/desktop_host.h"
#include "core/pass_state.h"
#include "core/text_format.h"
#include "core/update_tables.h"
#include "core/event_log.h"
#include "engine/interface_detection.h"
#include "core/load_text.h"
#include "resources/resource.h"
#include "core/records.h"
#include "settings/settings_persistence.h"
#include "ui/drawn_labels.h"
#include "ui/record_fields.h"
#include "ui/main_window.h"
#include "ui/settings_windows.h"
#include "ui/tray.h"

// Opening the window stops the update and version timers and fills the controls from Prefs; OK
// writes the controls back and saves, Cancel loads the settings again, and destroying the window
// resets the timers. Most edits stay in the controls until OK, but a new detection method goes
// into Prefs at once because the target list is built from it. Lists have to be filled before the
// form, which selects among their entries. Prefs is used under RecordsLock, while g_liveLock
// guards the little that other threads may touch: the live window and one pending change.
DialogControls* PropertiesWindow = nullptr;

// Has to stay in ascending order, because FillPropertiesForm takes the last row not above the
// stored time. A row's index is also its position in the combo box, which ReadPropertiesForm uses
// to look the time up.
const CheckInterval CheckIntervals[CheckIntervalCount] = {
    {"1", IDS_INTERVAL_MINUTE, 60000},     {"2", IDS_INTERVAL_MINUTES, 120000},
    {"3", IDS_INTERVAL_MINUTES, 180000},   {"5", IDS_INTERVAL_MINUTES, 300000},
    {"10", IDS_INTERVAL_MINUTES, 600000},  {"15", IDS_INTERVAL_MINUTES, 900000},
    {"20", IDS_INTERVAL_MINUTES, 1200000}, {"30", IDS_INTERVAL_MINUTES, 1800000},
    {"45", IDS_INTERVAL_MINUTES, 2700000}, {"1", IDS_INTERVAL_HOUR, 3600000},
    {"2", IDS_INTERVAL_HOURS, 7200000},    {"3", IDS_INTERVAL_HOURS, 10800000},
    {"4", IDS_INTERVAL_HOURS, 14400000},   {"8", IDS_INTERVAL_HOURS, 28800000},
    {"12", IDS_INTERVAL_HOURS, 43200000},  {"1", IDS_INTERVAL_DAY, 86400000},
};

namespace {
// The value 20 is also written out in the message and in the text put back by ReadPropertiesForm;
// a change has to reach all three.
constexpr int32_t MinimumForcedMinutes = 20;

// At the table's positions, each on the row of its control.
const DrawnLabel kLabels[] = {
    {20, 6, "自动启动 Skyvane client", IDC_PROP_AUTO_START, LabelRow::Control},
    {20, 30, "启动时设定为禁用", IDC_PROP_START_DISABLED, LabelRow::Control},
    {5, 55, "首次检测的缓冲时间", IDC_PROP_FIRST_CHECK, LabelRow::Control},
    {5, 81, "强制更新的间隔", IDC_PROP_FORCED_INTERVAL, LabelRow::Control},
    {5, 107, "IP 检测方式", IDC_PROP_CONNECTION, LabelRow::Control},
    {5, 133, "网络接口", IDC_PROP_INTERFACE, LabelRow::Control},
    {5, 159, "检测的时间间隔", IDC_COMBO_SLEEP, LabelRow::Control},
    {5, 185, "离线时的 IP", IDC_PROP_OFFLINE_IP, LabelRow::Control},
    {20, 211, "我是 Lumex 的使用者!", IDC_PROP_DONATOR, LabelRow::Control},
    {20, 237, "使用代理服务器", IDC_PROP_USE_PROXY, LabelRow::Control},
    {154, 237, nullptr, IDC_PROP_USE_HTTPS, LabelRow::Control, LabelColumn::InsideCheckBox},  // the string table's text
    {5, 263, "代理服务器", IDC_PROP_PROXY_SERVER, LabelRow::Control},
    {5, 289, "端口", IDC_PROP_PROXY_PORT, LabelRow::Control},
    {20, 315, "检查 Skyvane 的新版本", IDC_PROP_VERSION_CHECK, LabelRow::Control},
    {20, 341, "详细的日志记录", IDC_PROP_VERBOSE_LOG, LabelRow::Control},
    {255, 55, "秒", IDC_PROP_FIRST_CHECK, LabelRow::Control, LabelColumn::RightOfControl},
    {255, 81, "分钟", IDC_PROP_FORCED_INTERVAL, LabelRow::Control, LabelColumn::RightOfControl},
};

// The limit counts bytes; a text of exactly that size stays whole.
std::string Limited(std::string text, size_t limit) {
    if (text.size() > limit) text.resize(limit);
    return text;
}

// The control's limit governs typing, not text set by the program, so the text is cut here as
// well.
void SetLimitedText(DialogControls& w, int32_t id, const std::string& text, int32_t limit) {
    w.SetTextLimit(id, limit);
    w.SetText(id, Limited(text, static_cast<size_t>(limit)));
}

// A negative value appears as its unsigned counterpart: -1 gives 4294967295, which UnsignedNumber
// and the cast in ReadPropertiesForm turn back into -1.
std::string UnsignedText(int32_t value) { return std::to_string(static_cast<uint32_t>(value)); }

// An edit control's text as an unsigned number, as the dialog manager reads
// one: 0 when it is empty, not a number, or too large.
uint32_t UnsignedNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    // Empty, or spaces only.
    if (i == text.size()) return 0;
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        // Only leading spaces are skipped, so "80 " gives 0 just as "8a" does.
        if (text[i] < '0' || text[i] > '9') return 0;
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
        // 4294967295 still passes, 4294967296 gives 0.
        if (value > 0xFFFFFFFFu) return 0;
    }
    return static_cast<uint32_t>(value);
}

// Returns a copy, so callers can work on the window without holding RecordsLock.
int32_t Connection() {
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    return Prefs.Connection;
}

// Guards g_live and g_donatorCleared. It is not recursive, so it must not be held while something
// paints.
std::mutex g_liveLock;
DialogControls* g_live = nullptr;
// Raised by PropertiesDonatorCleared and taken by the next paint.
bool g_donatorCleared = false;

// Takes the flag and resets it in one step under the lock, so one request is applied once; the
// check box is changed after the lock is released.
void ApplyLiveChanges(DialogControls& w) {
    bool cleared;
    {
        std::lock_guard<std::mutex> lock(g_liveLock);
        cleared = g_donatorCleared;
        g_donatorCleared = false;
    }
    if (cleared) w.SetChecked(IDC_PROP_DONATOR, false);
}

// The forced-interval box of ReadPropertiesForm is up (main thread only).
bool g_formBox = false;
bool FormBoxOpen() { return g_formBox; }

// One instance serves each opening of the window, so state belonging to a single opening has to be
// reset in Initialise.
class PropertiesLogic : public DialogLogic {
public:
    void Initialise(DialogControls& w) override {
        PropertiesWindow = &w;
        {
            std::lock_guard<std::mutex> lock(g_liveLock);
            g_live = &w;
            // A request left from an earlier window is dropped; the form is about to be filled
            // from Prefs anyway.
            g_donatorCleared = false;
        }
        // Comes before the form is filled, because filling already writes Prefs.AutoStart.
        BeginSettingsEdit(EditSession::Preferences);
        // No update or version check comes due by timer during editing; Destroyed sets the timers
        // again.
        StopTimer(IDT_UPDATE);
        StopTimer(IDT_VERSION);
        FillPropertiesLists(w);
        FillPropertiesForm(w);
        bitmapReported_ = false;
        // The window paints the same picture with its labels on it.
        w.SetVisible(IDC_PROP_BACKGROUND, false);
        PrepareLabelFont(w);
        w.BringToForeground();
    }

    void Command(DialogControls& w, int32_t id, int32_t) override {
        switch (id) {
            case IDOK:
                // The box of the check is owner-less, so the window stays
                // live behind it: what closes or stores the window waits.
                if (FormBoxOpen()) break;
                if (!ReadPropertiesForm(w)) break;  // the window went meanwhile
                // The session ends as accepted before DestroyWindow, because Destroyed ends it as
                // not accepted.
                EndSettingsEdit(EditSession::Preferences, true);
                SaveSettings();
                w.DestroyWindow();
                break;
            case IDCANCEL:
                if (FormBoxOpen()) break;
                EndSettingsEdit(EditSession::Preferences, false);
                // Needed even if nothing was confirmed: Prefs has already changed while the window
                // was open, AutoStart on filling and Connection on choosing a method.
                LoadSettings();
                RefreshTrayIcon(OsDesktopMainWindow());
                w.DestroyWindow();
                break;
            case IDC_PROP_CONNECTION: {
                // The method takes effect at once; the targets follow it.
                int32_t position = w.Selection(IDC_PROP_CONNECTION);
                bool changed = false;
                {
                    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
                    // A negative position means no selection. Choosing the current method again
                    // changes nothing, so the target list and its selection stay.
                    if (position >= 0 && position != Prefs.Connection) {
                        Prefs.Connection = position;
                        changed = true;
                    }
                }
                // Runs after the lock is released and after Prefs is set, since the targets are
                // chosen by Prefs.Connection and not by the control.
                if (changed) FillDetectionTargets(w, IDC_PROP_INTERFACE);
                break;
            }
            case IDC_PROP_USE_PROXY: UpdateProxyFields(w); break;
            case IDC_PROP_RESTORE_DEFAULTS:
                if (!FormBoxOpen()) RestoreDefaults(w);
                break;
            case IDC_PROP_VERBOSE_LOG: w.Repaint(); break;
            default: break;
        }
    }

    bool PaintsItself() const override { return true; }

    void Paint(DialogControls& w, DialogCanvas& canvas) override {
        // Done first, so that this paint already shows the cleared check box.
        ApplyLiveChanges(w);
        if (httpsLabel_.empty()) httpsLabel_ = LoadText(IDS_PROP_USE_HTTPS);
        // A copy, because the table is constant and its null text has to be filled in. The pointer
        // into httpsLabel_ holds for this call, as the string is not changed again.
        DrawnLabel labels[std::size(kLabels)];
        for (size_t i = 0; i < std::size(kLabels); ++i) {
            labels[i] = kLabels[i];
            if (!labels[i].Text) labels[i].Text = httpsLabel_.c_str();
        }
        PaintBackground(w, canvas, IDB_PROPERTIES_BACK, labels, std::size(labels), bitmapReported_);
    }

    // Runs however the window was closed, so what has to happen in each case belongs here and not
    // in the OK or Cancel branch.
    void Destroyed() override {
        // On OK and Cancel Prefs is already stored or reloaded by now, so the new timers follow
        // the settings in force. Nothing is armed while the client is disabled.
        ResetTimers();
        {
            std::lock_guard<std::mutex> lock(g_liveLock);
            // From here on PropertiesDonatorCleared returns without touching the window.
            g_live = nullptr;
        }
        PropertiesWindow = nullptr;
        EndSettingsEdit(EditSession::Preferences, false);
    }

private:
    bool bitmapReported_ = false;
    std::string httpsLabel_;
};

PropertiesLogic g_logic;
}  // namespace

void ShowPropertiesWindow() { ShowSettingsWindow(PropertiesWindow, IDD_PROPERTIES, g_logic, IDC_PROP_UNUSED_CHECK); }

void FillPropertiesLists(DialogControls& w) {
    w.ClearEntries(IDC_COMBO_SLEEP);
    for (const CheckInterval& row : CheckIntervals)
        w.AddEntry(IDC_COMBO_SLEEP, FormatTextId(row.FormatId, row.Number), row.Milliseconds);
    w.ClearEntries(IDC_PROP_CONNECTION);
    // The position is the value kept in Prefs.Connection, so the order is fixed: 2 is the web
    // method, which FillDetectionTargets tests for.
    const int texts[] = {IDS_CONNECTION_MODEM, IDS_CONNECTION_LAN, IDS_CONNECTION_WEB};
    for (int i = 0; i < 3; ++i) w.AddEntry(IDC_PROP_CONNECTION, LoadText(texts[i]), i);
}

void FillInterfaceList(DialogControls& w, int32_t comboId) {
    w.ClearEntries(comboId);
    // The count before adding serves as the entry's data, so entries carry 0, 1, 2 and so on,
    // equal to their positions.
    for (const std::string& text : UsableInterfaceTexts()) w.AddEntry(comboId, text.c_str(), w.EntryCount(comboId));
}

// Prefs.Interface is a position in whichever list is built here: a row of IpCheckServers for the
// web method, otherwise a network interface. The check interval can be edited only for the web
// method. Refilling drops the selection, so callers that need one select afterwards.
void FillDetectionTargets(DialogControls& w, int32_t comboId) {
    bool web = Connection() == 2;
    if (web) {
        w.ClearEntries(comboId);
        // The table ends with a row whose Name is null.
        for (int i = 0; IpCheckServers[i].Name; ++i) w.AddEntry(comboId, IpCheckServers[i].Name, i);
    } else {
        FillInterfaceList(w, comboId);
    }
    w.SetEnabled(IDC_COMBO_SLEEP, web);
}

void FillPropertiesForm(DialogControls& w) {
    Preferences p;
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        // The window always opens with automatic start switched on.
        Prefs.AutoStart = 1;
        // The controls are filled from this copy, so the lock is not held during the window calls.
        p = Prefs;
    }
    w.SetChecked(IDC_PROP_AUTO_START, true);
    w.SetChecked(IDC_PROP_START_DISABLED, p.StartDisabled != 0);
    SetLimitedText(w, IDC_PROP_FIRST_CHECK, UnsignedText(p.FirstCheck), 5);
    // Limits typing to two digits, but a longer stored value is shown whole, so that OK reads back
    // the same number.
    w.SetTextLimit(IDC_PROP_FORCED_INTERVAL, 2);
    w.SetText(IDC_PROP_FORCED_INTERVAL, UnsignedText(p.DaysToForcedUpdate));
    int32_t row = 0;
    // Finds the longest interval not above the stored one: 240000 selects row 2, three minutes,
    // and OK then stores 180000. Anything below 60000 stays on row 0.
    for (int i = 0; i < CheckIntervalCount; ++i)
        if (CheckIntervals[i].Milliseconds <= p.SleepTime) row = i;
    w.Select(IDC_COMBO_SLEEP, row);
    w.Select(IDC_PROP_CONNECTION, p.Connection);
    // Has to come between the two selections: the target list must exist before Prefs.Interface
    // can be selected in it.
    FillDetectionTargets(w, IDC_PROP_INTERFACE);
    w.Select(IDC_PROP_INTERFACE, p.Interface);
    SetLimitedText(w, IDC_PROP_OFFLINE_IP, FieldText(p.OfflineIP), 15);
    w.SetChecked(IDC_PROP_DONATOR, p.IsDynDNSDonator != 0);
    w.SetChecked(IDC_PROP_USE_PROXY, p.UseProxy != 0);
    w.SetChecked(IDC_PROP_USE_HTTPS, p.UseHttps != 0);
    SetLimitedText(w, IDC_PROP_PROXY_SERVER, FieldText(p.ProxyServer), 80);
    w.SetTextLimit(IDC_PROP_PROXY_PORT, 5);
    w.SetText(IDC_PROP_PROXY_PORT, UnsignedText(p.ProxyPort));
    w.SetChecked(IDC_PROP_VERSION_CHECK, p.VersionCheck != 0);
    w.SetChecked(IDC_PROP_VERBOSE_LOG, VerboseLogging.load());
    // Reads the proxy check box, so it follows the line that sets it.
    UpdateProxyFields(w);
}

// Returns false only if the window was closed while the box was up; nothing has been stored then.
// A number below 20 is not refused but replaced: 15, or an empty field read as 0, is stored as 20.
bool ReadPropertiesForm(DialogControls& w) {
    uint32_t minutes = UnsignedNumber(w.Text(IDC_PROP_FORCED_INTERVAL));
    if (minutes < static_cast<uint32_t>(MinimumForcedMinutes)) {
        // Remembers whether w was the registered window at all; if it was not, the comparison
        // after the box would say nothing about its being closed.
        bool open = PropertiesWindow == &w;
        // While set, OK, Cancel and restoring the defaults are ignored by Command.
        g_formBox = true;
        w.ShowMessageBox("the minutes can't < 20", "warning");
        g_formBox = false;
        // The box ran a message loop; nothing more of a window gone meanwhile.
        if (open && PropertiesWindow != &w) return false;
        minutes = MinimumForcedMinutes;
        w.SetText(IDC_PROP_FORCED_INTERVAL, "20");
        // Opens the window again once this OK has closed it.
        OsDesktopPostCommand(IDM_PROPERTIES);
    }
    int32_t sleepRow = w.Selection(IDC_COMBO_SLEEP);
    int32_t connection = w.Selection(IDC_PROP_CONNECTION);
    int32_t target = w.Selection(IDC_PROP_INTERFACE);
    // Taken only after the box, so no other thread waits for the user's answer. Held to the end,
    // so readers under the same lock see the new preferences as a whole.
    std::lock_guard<std::recursive_mutex> lock(RecordsLock());
    Prefs.AutoStart = w.Checked(IDC_PROP_AUTO_START) ? 1 : 0;
    Prefs.StartDisabled = w.Checked(IDC_PROP_START_DISABLED) ? 1 : 0;
    Prefs.FirstCheck = static_cast<int32_t>(UnsignedNumber(w.Text(IDC_PROP_FIRST_CHECK)));
    Prefs.DaysToForcedUpdate = static_cast<int32_t>(minutes);
    // Without a valid selection the stored value stays; the same holds for the method and the
    // target below.
    if (sleepRow >= 0 && sleepRow < CheckIntervalCount) Prefs.SleepTime = CheckIntervals[sleepRow].Milliseconds;
    if (connection >= 0) Prefs.Connection = connection;
    if (target >= 0) Prefs.Interface = target;
    Prefs.IsDynDNSDonator = w.Checked(IDC_PROP_DONATOR) ? 1 : 0;
    SetFieldText(Prefs.OfflineIP, w.Text(IDC_PROP_OFFLINE_IP));
    Prefs.UseProxy = w.Checked(IDC_PROP_USE_PROXY) ? 1 : 0;
    Prefs.UseHttps = w.Checked(IDC_PROP_USE_HTTPS) ? 1 : 0;
    SetFieldText(Prefs.ProxyServer, w.Text(IDC_PROP_PROXY_SERVER));
    Prefs.ProxyPort = static_cast<int32_t>(UnsignedNumber(w.Text(IDC_PROP_PROXY_PORT)));
    Prefs.VersionCheck = w.Checked(IDC_PROP_VERSION_CHECK) ? 1 : 0;
    VerboseLogging = w.Checked(IDC_PROP_VERBOSE_LOG);
    return true;
}

// Disabled fields keep their text, and OK stores server and port even with the proxy switched off.
void UpdateProxyFields(DialogControls& w) {
    bool on = w.Checked(IDC_PROP_USE_PROXY);
    w.SetEnabled(IDC_PROP_PROXY_SERVER, on);
    w.SetEnabled(IDC_PROP_PROXY_PORT, on);
}

void RestoreDefaults(DialogControls& w) {
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        // The web method; Interface 0 below is therefore the first of IpCheckServers, and 60000 is
        // the first row of CheckIntervals.
        Prefs.Connection = 2;
        Prefs.SleepTime = 60000;
        SetFieldText(Prefs.OfflineIP, "192.168.0.1");
        Prefs.Interface = 0;
        Prefs.ProxyServer[0] = '\0';
        Prefs.ProxyPort = 80;
        Prefs.StartDisabled = 0;
        Prefs.IsDynDNSDonator = 0;
        Prefs.UseProxy = 0;
        Prefs.FirstCheck = 1;
        Prefs.DaysToForcedUpdate = 30;
        Prefs.VersionCheck = 1;
    }
    VerboseLogging = false;
    // Every control shows the defaults, the detection targets of the web
    // method included, its first entry selected.
    FillPropertiesForm(w);
    // Stored at once: Cancel does not take the defaults back.
    KeepSettingsEdits(EditSession::Preferences);
    SaveSettings();
}

// Does not touch the check box itself but leaves a flag for the next paint, so it can be called
// from a thread other than the window's. Without an open window nothing is kept.
void PropertiesDonatorCleared() {
    std::lock_guard<std::mutex> lock(g_liveLock);
    if (!g_live) return;
    g_donatorCleared = true;
    // Called under the lock so that Destroyed cannot clear g_live in between. Repaint may
    // therefore only request a paint: painting right here would wait for the same lock in
    // ApplyLiveChanges.
    g_live->Repaint();
}
