// The properties window through the in-memory front end: what it shows, what
// OK stores, the forced-interval check, the detection targets, the defaults,
// the proxy fields and Cancel.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/update_tables.h"
#include "core/event_log.h"
#include "core/load_text.h"
#include "settings/settings_persistence.h"
#include "settings_window_fixture.h"
#include "ui/drawn_labels.h"
#include "ui/properties_window.h"

namespace {

class PropertiesWindowTest : public SettingsWindowTest {
protected:
    // The reference stays usable after the window is destroyed: tests read Destroyed() and Boxes()
    // through it after OK or Cancel.
    MemoryDialog& Open() {
        ShowPropertiesWindow();
        MemoryDialog* w = Window(IDD_PROPERTIES);
        EXPECT_NE(w, nullptr);
        return *w;
    }
    // Changes the preferences in memory under the lock that guards them. Nothing is saved here; a
    // test that needs the values stored beforehand calls SaveSettings itself.
    static void Set(void (*change)(Preferences&)) {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        change(Prefs);
    }
    // Reloads before reading, so the result shows what was stored and not an edit still held in
    // memory. The copy is finished before the lock is released. Calling this replaces the contents
    // of Prefs.
    static Preferences Stored() {
        Reload();
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        return Prefs;
    }
};

TEST_F(PropertiesWindowTest, TheListsHoldTheIntervalsAndTheMethods) {
    MemoryDialog& w = Open();
    EXPECT_TRUE(w.WindowVisible());
    EXPECT_FALSE(w.Visible(IDC_PROP_UNUSED_CHECK));
    const std::vector<std::string> shown = {"1 分",   "2 分",   "3 分",    "5 分",    "10 分",   "15 分",
                                            "20 分",  "30 分",  "45 分",   "1 小时",  "2 小时",  "3 小时",
                                            "4 小时", "8 小时", "12 小时", "1 日"};
    EXPECT_EQ(Entries(w, IDC_COMBO_SLEEP), shown);
    // Each row carries its interval in milliseconds as item data, so the shown text never has to
    // be turned back into a number.
    for (int i = 0; i < CheckIntervalCount; ++i)
        EXPECT_EQ(w.EntryData(IDC_COMBO_SLEEP, i), CheckIntervals[i].Milliseconds) << i;
    EXPECT_EQ(Entries(w, IDC_PROP_CONNECTION), (std::vector<std::string>{"Modem", "LAN", "Web Based"}));
    // Opening the window stops the update and version timers.
    EXPECT_EQ(Only({"stop"}), (std::vector<std::string>{"stop 1", "stop 3"}));
}

TEST_F(PropertiesWindowTest, OpeningShowsThePreferencesAndOkStoresWhatTheControlsSay) {
    // Values that differ from what the window will show or store: 90000 ms lies between 1 and 2
    // minutes, selects row 0 and is stored as 60000. AutoStart 0 is shown as checked, so OK stores
    // 1.
    Set([](Preferences& p) {
        p.SleepTime = 90000;  // between two rows: the lower one
        p.AutoStart = 0;
        p.StartDisabled = 1;
        p.FirstCheck = 7;
        p.DaysToForcedUpdate = 45;
        p.Connection = 2;
        p.Interface = 1;
        std::strcpy(p.OfflineIP, "10.0.0.9");
        p.VersionCheck = 0;
    });
    VerboseLogging = true;
    MemoryDialog& w = Open();
    EXPECT_EQ(w.Selection(IDC_COMBO_SLEEP), 0);
    EXPECT_TRUE(w.Checked(IDC_PROP_AUTO_START));  // always on when the window opens
    EXPECT_TRUE(w.Checked(IDC_PROP_START_DISABLED));
    EXPECT_EQ(w.Text(IDC_PROP_FIRST_CHECK), "7");
    EXPECT_EQ(w.TextLimit(IDC_PROP_FIRST_CHECK), 5);
    EXPECT_EQ(w.Text(IDC_PROP_FORCED_INTERVAL), "45");
    EXPECT_EQ(w.TextLimit(IDC_PROP_FORCED_INTERVAL), 2);
    EXPECT_EQ(w.Selection(IDC_PROP_CONNECTION), 2);
    EXPECT_EQ(w.Selection(IDC_PROP_INTERFACE), 1);
    EXPECT_EQ(w.Text(IDC_PROP_OFFLINE_IP), "10.0.0.9");
    EXPECT_FALSE(w.Checked(IDC_PROP_VERSION_CHECK));
    EXPECT_TRUE(w.Checked(IDC_PROP_VERBOSE_LOG));

    // An emptied number field is stored as 0, not as the 7 it showed before.
    w.SetText(IDC_PROP_FIRST_CHECK, "");
    w.SetChecked(IDC_PROP_VERBOSE_LOG, false);
    w.Click(IDOK);
    EXPECT_TRUE(w.Destroyed());
    EXPECT_EQ(PropertiesWindow, nullptr);
    EXPECT_FALSE(VerboseLogging.load());
    Preferences p = Stored();
    EXPECT_EQ(p.SleepTime, 60000);
    EXPECT_EQ(p.AutoStart, 1);
    EXPECT_EQ(p.StartDisabled, 1);
    EXPECT_EQ(p.FirstCheck, 0);
    EXPECT_EQ(p.DaysToForcedUpdate, 45);
    EXPECT_EQ(p.Interface, 1);
    EXPECT_STREQ(p.OfflineIP, "10.0.0.9");
    // 45 is not below the minimum of 20, so OK posts no command to open the window again.
    EXPECT_TRUE(Only({"post"}).empty());
    // The web method's interval, and no version check any more.
    EXPECT_EQ(Only({"arm"}), (std::vector<std::string>{"arm 1 60000"}));
}

TEST_F(PropertiesWindowTest, TooShortAForcedIntervalIsRaisedTo20AndTheWindowOpensAgain) {
    // "5" and an empty field are both below 20 and must end alike: one warning, 20 stored, the
    // window closed, and IDM_PROPERTIES posted to bring it back.
    for (const char* typed : {"5", ""}) {
        SCOPED_TRACE(typed);
        ClearEvents();
        MemoryDialog& w = Open();
        w.SetText(IDC_PROP_FORCED_INTERVAL, typed);
        w.Click(IDOK);
        EXPECT_EQ(w.Boxes(), std::vector<std::string>{"warning|the minutes can't < 20"});
        EXPECT_TRUE(w.Destroyed());
        EXPECT_EQ(Only({"post"}), std::vector<std::string>{"post " + std::to_string(IDM_PROPERTIES)});
        EXPECT_EQ(Stored().DaysToForcedUpdate, 20);
        // The posted command arrives: the window again, with 20.
        MemoryDialog& again = Open();
        // The first window is destroyed but its object is still there, so a different address
        // proves that a new window was made.
        EXPECT_NE(&again, &w);
        EXPECT_EQ(again.Text(IDC_PROP_FORCED_INTERVAL), "20");
        again.Close();
    }
}

// A second OK, Cancel, the close box and restore defaults pressed behind the
// owner-less box wait (none runs inside the OK: it would close the window
// under it), and the OK ends as it would without them.
TEST_F(PropertiesWindowTest, WhatClosesOrStoresTheWindowWaitsWhileTheBoxOfItsOkIsUp) {
    void (*const users[])(MemoryDialog&) = {
        [](MemoryDialog& d) {
            // The hook removes itself first; otherwise a box raised by its own clicks could call
            // it again, without end.
            d.whileBoxOpen = nullptr;
            d.Click(IDOK);
            d.Click(IDC_PROP_RESTORE_DEFAULTS);
        },
        [](MemoryDialog& d) {
            d.whileBoxOpen = nullptr;
            d.Click(IDCANCEL);
            d.Close();
        },
    };
    for (auto user : users) {
        ClearEvents();
        MemoryDialog& w = Open();
        w.SetText(IDC_PROP_FORCED_INTERVAL, "5");
        // This edit has nothing to do with the warning. Finding it stored as 0 shows that the OK
        // carried on with the other fields after the box.
        w.SetChecked(IDC_PROP_VERSION_CHECK, false);
        w.whileBoxOpen = user;
        w.Click(IDOK);
        EXPECT_EQ(w.Boxes(), std::vector<std::string>{"warning|the minutes can't < 20"});
        EXPECT_TRUE(w.Destroyed());
        EXPECT_TRUE(Only({"notify"}).empty()) << "Cancel ran";
        // Restoring the defaults would have stored 30, so 20 also shows that the button pressed
        // behind the box had no effect.
        EXPECT_EQ(Stored().DaysToForcedUpdate, 20);
        EXPECT_EQ(Stored().VersionCheck, 0) << "the rest of the OK was lost";
        EXPECT_EQ(Only({"post"}), std::vector<std::string>{"post " + std::to_string(IDM_PROPERTIES)});
    }
}

TEST_F(PropertiesWindowTest, TheMethodDecidesTheTargetsAtOnce) {
    Set([](Preferences& p) {
        p.Connection = 1;
        p.Interface = 1;
    });
    MemoryDialog& w = Open();
    EXPECT_EQ(Entries(w, IDC_PROP_INTERFACE), (std::vector<std::string>{kInterfaceA, kInterfaceB}));
    EXPECT_EQ(w.Selection(IDC_PROP_INTERFACE), 1);
    EXPECT_FALSE(w.Enabled(IDC_COMBO_SLEEP));

    // A new method is written to Prefs at once and refills the target list, which loses its
    // selection. The interval list is enabled for method 2 and disabled for method 1.
    w.Choose(IDC_PROP_CONNECTION, 2);
    EXPECT_EQ(Prefs.Connection, 2);
    std::vector<std::string> servers;
    // The server table has no count; it ends at the entry whose Name is null.
    for (int i = 0; IpCheckServers[i].Name; ++i) servers.push_back(IpCheckServers[i].Name);
    EXPECT_EQ(Entries(w, IDC_PROP_INTERFACE), servers);
    EXPECT_EQ(w.Selection(IDC_PROP_INTERFACE), NoSelection);
    EXPECT_TRUE(w.Enabled(IDC_COMBO_SLEEP));

    w.Choose(IDC_PROP_CONNECTION, 1);
    EXPECT_EQ(Entries(w, IDC_PROP_INTERFACE), (std::vector<std::string>{kInterfaceA, kInterfaceB}));
    EXPECT_FALSE(w.Enabled(IDC_COMBO_SLEEP));
    // Nothing picked in the refilled list: OK keeps the interface.
    w.Click(IDOK);
    // The list was left at NoSelection, and that value must not be stored as an index: the
    // interface stays at 1.
    EXPECT_EQ(Stored().Interface, 1);
    EXPECT_EQ(Stored().Connection, 1);
}

TEST_F(PropertiesWindowTest, RestoredDefaultsStayStoredAfterCancel) {
    Set([](Preferences& p) {
        p.Connection = 1;
        p.SleepTime = 3600000;
        p.UseProxy = 1;
        std::strcpy(p.ProxyServer, "proxy.example");
        p.ProxyPort = 3128;
        p.DaysToForcedUpdate = 99;
        p.FirstCheck = 60;
        p.StartDisabled = 1;
    });
    // The unusual values are saved first. When the defaults are found after Cancel, they must have
    // been stored by the button itself, since Cancel goes back to the stored settings.
    SaveSettings();
    VerboseLogging = true;
    MemoryDialog& w = Open();
    w.Click(IDC_PROP_RESTORE_DEFAULTS);
    EXPECT_FALSE(VerboseLogging.load());
    EXPECT_EQ(w.Selection(IDC_PROP_CONNECTION), 2);
    EXPECT_EQ(w.Selection(IDC_COMBO_SLEEP), 0);
    EXPECT_EQ(w.Selection(IDC_PROP_INTERFACE), 0);
    EXPECT_EQ(w.EntryText(IDC_PROP_INTERFACE, 0), IpCheckServers[0].Name);
    EXPECT_EQ(w.Text(IDC_PROP_OFFLINE_IP), "192.168.0.1");
    EXPECT_EQ(w.Text(IDC_PROP_PROXY_SERVER), "");
    EXPECT_EQ(w.Text(IDC_PROP_PROXY_PORT), "80");
    // The defaults turn the proxy off, and its fields have to follow at once, without a click on
    // the proxy box.
    EXPECT_FALSE(w.Enabled(IDC_PROP_PROXY_SERVER));
    w.Close();
    EXPECT_TRUE(w.Destroyed());
    Preferences p = Stored();
    EXPECT_EQ(p.Connection, 2);
    EXPECT_EQ(p.SleepTime, 60000);
    EXPECT_EQ(p.UseProxy, 0);
    EXPECT_STREQ(p.ProxyServer, "");
    EXPECT_EQ(p.ProxyPort, 80);
    EXPECT_EQ(p.DaysToForcedUpdate, 30);
    EXPECT_EQ(p.FirstCheck, 1);
    EXPECT_EQ(p.StartDisabled, 0);
    EXPECT_EQ(p.AutoStart, 1);
}

TEST_F(PropertiesWindowTest, TheProxyFieldsFollowTheirBoxAndAreStoredEitherWay) {
    MemoryDialog& w = Open();
    EXPECT_FALSE(w.Enabled(IDC_PROP_PROXY_SERVER));
    EXPECT_FALSE(w.Enabled(IDC_PROP_PROXY_PORT));
    // Click reports the command but does not turn the mark over, so the test sets the mark first.
    // The fields follow the mark as it stands when the command arrives.
    w.SetChecked(IDC_PROP_USE_PROXY, true);
    w.Click(IDC_PROP_USE_PROXY);
    EXPECT_TRUE(w.Enabled(IDC_PROP_PROXY_SERVER));
    EXPECT_TRUE(w.Enabled(IDC_PROP_PROXY_PORT));
    w.SetText(IDC_PROP_PROXY_SERVER, "proxy.example");
    w.SetText(IDC_PROP_PROXY_PORT, "8080");
    w.SetChecked(IDC_PROP_USE_PROXY, false);
    w.Click(IDC_PROP_USE_PROXY);
    EXPECT_FALSE(w.Enabled(IDC_PROP_PROXY_SERVER));
    EXPECT_FALSE(w.Enabled(IDC_PROP_PROXY_PORT));
    w.Click(IDOK);
    Preferences p = Stored();
    // With the proxy off, the server and port typed earlier are still stored, so turning it on
    // later finds them again.
    EXPECT_EQ(p.UseProxy, 0);
    EXPECT_STREQ(p.ProxyServer, "proxy.example");
    EXPECT_EQ(p.ProxyPort, 8080);
}

// The box is UseHttps both ways; Cancel keeps the stored value, and restoring
// the defaults never turns encryption off behind the user's back.
TEST_F(PropertiesWindowTest, TheHttpsBoxIsUseHttps) {
    // A pointer, because each opening yields another window object and a reference could not be
    // moved on to it.
    MemoryDialog* w = &Open();
    EXPECT_FALSE(w->Checked(IDC_PROP_USE_HTTPS));
    w->SetChecked(IDC_PROP_USE_HTTPS, true);
    w->Click(IDOK);
    EXPECT_EQ(Stored().UseHttps, 1);

    w = &Open();
    EXPECT_TRUE(w->Checked(IDC_PROP_USE_HTTPS));
    w->SetChecked(IDC_PROP_USE_HTTPS, false);
    w->Close();
    EXPECT_EQ(Stored().UseHttps, 1);

    w = &Open();
    w->Click(IDC_PROP_RESTORE_DEFAULTS);
    // The mark survives the restored defaults. HTTPS goes off when the box itself is cleared and
    // OK is pressed, as the next two lines do.
    EXPECT_TRUE(w->Checked(IDC_PROP_USE_HTTPS));
    w->SetChecked(IDC_PROP_USE_HTTPS, false);
    w->Click(IDOK);
    EXPECT_EQ(Stored().UseHttps, 0);
    EXPECT_FALSE(Open().Checked(IDC_PROP_USE_HTTPS));
}

TEST_F(PropertiesWindowTest, CancelThrowsAnEditAwayAndRefreshesTheTrayIcon) {
    MemoryDialog& w = Open();
    w.Choose(IDC_PROP_CONNECTION, 2);  // written at once
    w.SetText(IDC_PROP_OFFLINE_IP, "10.9.9.9");
    // Cleared here so that the tray event below can come from nothing but Cancel.
    ClearEvents();
    w.Close();
    EXPECT_TRUE(w.Destroyed());
    // The method was already 2 in Prefs, so Cancel has to bring back the old value. The address
    // was still just text in its control and never reached Prefs.
    EXPECT_EQ(Prefs.Connection, 1);
    EXPECT_STREQ(Prefs.OfflineIP, "192.168.0.1");
    EXPECT_FALSE(Only({"notify"}).empty());
}

TEST_F(PropertiesWindowTest, PaintsThePictureWithItsLabelsAndFollowsTheDonatorFlag) {
    Set([](Preferences& p) { p.IsDynDNSDonator = 1; });
    MemoryDialog& w = Open();
    EXPECT_FALSE(w.Visible(IDC_PROP_BACKGROUND));
    std::vector<CanvasCall> calls = w.Paint();
    // One picture and 17 labels. The picture comes first, since anything drawn before it would be
    // covered.
    ASSERT_EQ(calls.size(), 18u);
    EXPECT_EQ(calls[0].What, CanvasCall::Bitmap);
    EXPECT_EQ(calls[0].Content, std::to_string(IDB_PROPERTIES_BACK));
    EXPECT_EQ(calls[1].Content, "自动启动 Skyvane client");
    EXPECT_EQ(calls[1].X, 20);
    // On the row of its check box, wherever the font puts that.
    int32_t x, y, width, height;
    ASSERT_TRUE(w.ControlBounds(IDC_PROP_AUTO_START, x, y, width, height));
    // Centres a label 13 high on its check box: a box 21 high puts it (21 - 13) / 2 = 4 below the
    // top of the box.
    EXPECT_EQ(calls[1].Y, y + (height - 13) / 2);
    EXPECT_TRUE(calls[1].Transparent);
    EXPECT_EQ(calls[1].Font, "宋体");
    EXPECT_EQ(calls[17].Content, "分钟");
    // The HTTPS box stands inside the row: its label past its box.
    EXPECT_EQ(calls[11].Content, LoadText(IDS_PROP_USE_HTTPS));
    ASSERT_TRUE(w.ControlBounds(IDC_PROP_USE_HTTPS, x, y, width, height));
    EXPECT_EQ(calls[11].X, x + CheckBoxLabelOffset);
    EXPECT_EQ(calls[11].Y, y + (height - 13) / 2);

    ASSERT_TRUE(w.Checked(IDC_PROP_DONATOR));
    // The call has to ask for a repaint, and once that paint has run the mark must be gone.
    // Nothing is checked in between, so the test leaves open when exactly the box changes.
    PropertiesDonatorCleared();
    EXPECT_GT(w.Repaints(), 0);
    w.Paint();
    EXPECT_FALSE(w.Checked(IDC_PROP_DONATOR));
}

}  // namespace
