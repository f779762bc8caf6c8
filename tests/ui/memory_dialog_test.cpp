// The window layer's contract as the in-memory front end keeps it: absent
// controls, lists with item data, selection, creation through the front end.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "resources/resource.h"
#include "ui/dialog_controls.h"
#include "ui/dialog_templates.h"
#include "ui/memory_dialog.h"

namespace {
// Notes every callback as a line of text, so a test can compare both the calls and their order.
// seen keeps the controls passed at initialisation, without owning them, to be compared with the
// pointer that creation returns.
class Recorder : public DialogLogic {
public:
    void Initialise(DialogControls& d) override {
        events.push_back("init");
        seen = &d;
    }
    void Command(DialogControls&, int32_t id, int32_t code) override {
        events.push_back("command " + std::to_string(id) + " " + std::to_string(code));
    }
    void Destroyed() override { events.push_back("destroyed"); }
    std::vector<std::string> events;
    DialogControls* seen = nullptr;
};

// A control id names one control of its dialog: a second one would never be
// reached by the window's logic.
TEST(DialogTemplates, EachControlIdOncePerDialog) {
    // Controls with id -1 are skipped, so several may share it. After sorting, equal ids stand
    // next to each other and adjacent_find meets them: 1028, 1013, 1013 becomes 1013, 1013, 1028.
    size_t count = 0;
    const DialogTemplate* const* all = AllDialogTemplates(count);
    ASSERT_EQ(count, 5u);
    for (size_t d = 0; d < count; ++d) {
        std::vector<int32_t> ids;
        for (size_t i = 0; i < all[d]->ControlCount; ++i)
            if (all[d]->Controls[i].Id != -1) ids.push_back(all[d]->Controls[i].Id);
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "dialog " << all[d]->Id;
    }
}

// The setters run first, so the reads prove that nothing was stored. Selection and EntryData read
// 0 here. That differs from a list which exists, where no selection reads as NoSelection and an
// index past the end gives data -1.
TEST(MemoryDialog, AbsentControlsDoNothingAndReadAsEmpty) {
    ScopedMemoryFrontEnd screen;
    Recorder logic;
    DialogControls* d = CreateDialogWindow(IDD_ABOUT, logic);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(logic.seen, d);
    // 1015, 1029, 1033 and 1036 are not in the about template.
    for (int id : {IDC_ACC_HOST_NAME, IDC_ACC_DOMAIN, IDC_ACC_WILDCARDS, IDC_ACC_STATUS_TEXT}) {
        EXPECT_FALSE(d->HasControl(id)) << id;
        d->SetText(id, "x");
        d->SetChecked(id, true);
        d->SetEnabled(id, true);
        d->SetVisible(id, true);
        EXPECT_EQ(d->AddEntry(id, "row", 7), -1);
        d->Select(id, 0);
        EXPECT_EQ(d->Text(id), "") << id;
        EXPECT_FALSE(d->Checked(id)) << id;
        EXPECT_FALSE(d->Enabled(id)) << id;
        EXPECT_FALSE(d->Visible(id)) << id;
        EXPECT_EQ(d->EntryCount(id), 0) << id;
        EXPECT_EQ(d->Selection(id), 0) << id;
        EXPECT_EQ(d->EntryData(id, 0), 0) << id;
    }
}

TEST(MemoryDialog, TemplateStateListsAndSelection) {
    ScopedMemoryFrontEnd screen;
    Recorder logic;
    auto* d = static_cast<MemoryDialog*>(CreateDialogWindow(IDD_ACCOUNTS, logic));
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->WindowVisible());
    EXPECT_EQ(d->Text(IDC_ACC_ADD), "增加");
    EXPECT_FALSE(d->Visible(IDC_ACC_UPDATE_FLAG));
    EXPECT_TRUE(d->Enabled(IDC_ACC_DELETE));
    EXPECT_EQ(d->Selection(IDC_ACC_LIST), NoSelection);
    EXPECT_EQ(d->AddEntry(IDC_ACC_LIST, "< 新增 >", 0), 0);
    EXPECT_EQ(d->AddEntry(IDC_ACC_LIST, "demo", 41), 1);
    EXPECT_EQ(d->EntryText(IDC_ACC_LIST, 1), "demo");
    EXPECT_EQ(d->EntryData(IDC_ACC_LIST, 1), 41);
    EXPECT_EQ(d->EntryData(IDC_ACC_LIST, 2), -1);
    d->Choose(IDC_ACC_LIST, 1);
    EXPECT_EQ(d->Selection(IDC_ACC_LIST), 1);
    // Index 5 is past the two entries, so it clears the selection made above instead of keeping it
    // or moving to the last row.
    d->Select(IDC_ACC_LIST, 5);
    EXPECT_EQ(d->Selection(IDC_ACC_LIST), NoSelection);
    // Entries only in list and combo boxes.
    EXPECT_EQ(d->AddEntry(IDC_ACC_USER_NAME, "x", 0), -1);
    d->Type(IDC_ACC_USER_NAME, "demo");
    d->Click(IDOK);
    d->Close();
    // Choosing, typing, clicking and closing each send one command, and closing arrives as id 2.
    // Adding entries and calling Select send none, so filling a list from code does not set off
    // the window's logic.
    EXPECT_EQ(logic.events, (std::vector<std::string>{"init", "command 1028 1", "command 1013 1024", "command 1 0",
                                                      "command 2 0"}));
    d->DestroyWindow();
    // The second call must do nothing: the logic hears of its end once. Afterwards the front end
    // no longer finds the window, but still counts its creation.
    d->DestroyWindow();
    EXPECT_EQ(logic.events.back(), "destroyed");
    EXPECT_EQ(std::count(logic.events.begin(), logic.events.end(), "destroyed"), 1);
    EXPECT_EQ(screen->Window(IDD_ACCOUNTS), nullptr);
    EXPECT_EQ(screen->Created(IDD_ACCOUNTS), 1);
}

TEST(MemoryDialog, NoFrontEndOrUnknownTemplateMakesNoWindow) {
    Recorder logic;
    // The front end is removed before screen installs one, so the first creation has none to ask.
    // In all three refusals the logic gets no callback, not even Initialise.
    SetDialogFrontEnd(nullptr);
    EXPECT_EQ(CreateDialogWindow(IDD_ABOUT, logic), nullptr);
    ScopedMemoryFrontEnd screen;
    EXPECT_EQ(CreateDialogWindow(4242, logic), nullptr);
    screen->failCreate = true;
    EXPECT_EQ(CreateDialogWindow(IDD_ABOUT, logic), nullptr);
    EXPECT_TRUE(logic.events.empty());
}
}  // namespace
