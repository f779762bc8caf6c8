// Windows as a text screen lays them out, row by row, from their templates
// and a given state; and the keys of such a screen on the in-memory model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/resource.h"
#include "ui/form_keys.h"
#include "ui/form_layout.h"
#include "ui/memory_dialog.h"

namespace {
// Checks how dialog templates become rows of text and how keys move and act on them, with the
// in-memory dialogs as the state being shown. A test makes a dialog, sets its controls, then
// compares the rows, the focus order or the effect of keys. This logic does nothing but record
// commands, so a test can tell which button or control reported. A command is written as its id,
// with a slash and the code added only when the code is not 0.
class RecordingLogic : public DialogLogic {
public:
    void Command(DialogControls&, int32_t id, int32_t code) override {
        commands.push_back(std::to_string(id) + (code ? "/" + std::to_string(code) : ""));
    }
    std::vector<std::string> commands;
};

using Rows = std::vector<std::string>;

// The in-memory front end is a member, so it is in place before a test body calls Make(). That is
// what makes the cast to MemoryDialog valid.
class FormLayoutTest : public ::testing::Test {
protected:
    MemoryDialog& Make(int32_t id) { return *static_cast<MemoryDialog*>(CreateDialogWindow(id, logic)); }
    ScopedMemoryFrontEnd screen;
    RecordingLogic logic;
};

// Each case pairs a state with the exact rows expected. A password shows one star per character,
// so "secret" gives six; a ticked box is [x], a drop-down shows its selected entry before a v, and
// the selected list entry is marked with >. Controls the state leaves alone appear empty, as "<
// v>" does.
TEST_F(FormLayoutTest, EachTemplateInAGivenStateAsRowsOfText) {
    struct Case {
        int32_t dialog;
        void (*state)(MemoryDialog&);
        Rows rows;
    } cases[] = {
        {IDD_ABOUT, [](MemoryDialog& d) { d.SetText(IDC_ABOUT_PRODUCT, "Skyvane Client 版本号: 2.7.0"); },
         {"Skyvane Client 版本号: 2.7.0", "Quillon Inc 出品  < 确定 >", "http://www.quillon.example/skyvane/"}},
        {IDD_ACCOUNTS,
         [](MemoryDialog& d) {
             d.SetText(IDC_ACC_USER_NAME, "alice");
             d.SetText(IDC_ACC_PASSWORD, "secret");
             d.SetText(IDC_ACC_HOST_NAME, "home");
             d.AddEntry(IDC_ACC_DOMAIN, "dyn-home.example", 0);
             d.Select(IDC_ACC_DOMAIN, 0);
             d.SetChecked(IDC_ACC_WILDCARDS, true);
             d.AddEntry(IDC_ACC_LIST, "< 新增 >", -1);
             d.AddEntry(IDC_ACC_LIST, "alice", 0);
             // Select takes the position in the list, 1 here, not the 0 given with the "alice"
             // entry.
             d.Select(IDC_ACC_LIST, 1);
             d.SetText(IDC_ACC_STATUS_TEXT, "帐号 alice 更新成功。");
         },
         {"用户名 [alice____________]  [home_______________]",
          "密  码 [******___________]  <dyn-home.example v>", "< 增加 >  < 删除 >  [x]  [ ]",
          "[___________________]", "已登记的帐号", "  < 新增 >                     帐号 alice 更新成功。", "> alice", "",
          "", "", "",
          "< 注册新帐号... >", "< 确定 >  < 取消 >"}},
        {IDD_PROPERTIES,
         [](MemoryDialog& d) {
             d.SetChecked(IDC_PROP_AUTO_START, true);
             d.SetText(IDC_PROP_FIRST_CHECK, "1");
             d.SetText(IDC_PROP_FORCED_INTERVAL, "30");
             d.AddEntry(IDC_PROP_CONNECTION, "Web Based", 2);
             // Position 0 again, though the entry was added with the value 2.
             d.Select(IDC_PROP_CONNECTION, 0);
         },
         {"[x] 自动启动 Skyvane client", "[ ] 启动时设定为禁用", "首次检测的缓冲时间 [1______________] 秒",
          "强制更新的间隔 [30_____________] 分钟", "IP 检测方式 <Web Based v>", "网络接口 < v>",
          "检测的时间间隔 < v>", "离线时的 IP [____________________]", "[ ] 我是 Lumex 的使用者！",
          "[ ] 使用代理服务器", "代理服务器 [____________________]", "端口 [____________________]",
          "[ ] 检查 Skyvane 的新版本", "< 恢复默认值 >", "[ ] 详细的日志记录", "< 确定 >  < 取消 >"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        MemoryDialog& d = Make(c.dialog);
        c.state(d);
        // 72 is the width given to the layout; the expected rows hold for that width.
        EXPECT_EQ(FormRowTexts(d, 72), c.rows);
    }
    // A window of pictures alone has nothing to show.
    EXPECT_TRUE(PicturesOnly(*FindDialogTemplate(IDD_SPLASH)));
    EXPECT_FALSE(PicturesOnly(*FindDialogTemplate(IDD_LOG)));
}

TEST_F(FormLayoutTest, TheFocusGoesInReadingOrderOverEnabledControlsOnly) {
    MemoryDialog& d = Make(IDD_PROPERTIES);
    // The order is derived from the laid-out rows, so it follows what the reader sees on the
    // screen.
    std::vector<int32_t> order = FormFocusOrder(d, LayOutForm(d));
    const std::vector<int32_t> expected = {IDC_PROP_AUTO_START,    IDC_PROP_START_DISABLED, IDC_PROP_FIRST_CHECK,
                                           IDC_PROP_FORCED_INTERVAL, IDC_PROP_CONNECTION,   IDC_PROP_INTERFACE,
                                           IDC_COMBO_SLEEP,        IDC_PROP_OFFLINE_IP,     IDC_PROP_DONATOR,
                                           IDC_PROP_USE_PROXY,     IDC_PROP_VERSION_CHECK,  IDC_PROP_RESTORE_DEFAULTS,
                                           IDC_PROP_VERBOSE_LOG,   IDOK,                    IDCANCEL};
    EXPECT_EQ(order, expected);  // the proxy's fields start disabled
    int32_t focus = IDCANCEL;
    // The focus is passed by reference and changed in place. A step forward from the last control
    // wraps to the first, and a step back from there returns to the last.
    MoveFormFocus(d, focus, 1);
    EXPECT_EQ(focus, IDC_PROP_AUTO_START);  // round
    MoveFormFocus(d, focus, -1);
    EXPECT_EQ(focus, IDCANCEL);
}

// The same key does different things depending on the control: Space ticks a check box but types a
// blank in a text field, and Right moves through the entries of a drop-down.
TEST_F(FormLayoutTest, KeysActOnTheFocusedControl) {
    MemoryDialog& d = Make(IDD_PROPERTIES);
    int32_t focus = IDC_PROP_AUTO_START;
    PressFormKey(d, focus, FormKey::Space);  // ticks and reports
    EXPECT_TRUE(d.Checked(IDC_PROP_AUTO_START));
    PressFormKey(d, focus, FormKey::Tab);
    // Down moves the focus like Tab here: from the first box to the second, then on to the
    // first-check field.
    PressFormKey(d, focus, FormKey::Down);
    EXPECT_EQ(focus, IDC_PROP_FIRST_CHECK);
    // A digits-only field takes digits; a GBK character goes as one on Backspace.
    for (const char* typed : {"4", "x", "2"}) PressFormKey(d, focus, FormKey::Character, typed);
    EXPECT_EQ(d.Text(IDC_PROP_FIRST_CHECK), "42");
    // Two steps lead past the forced interval to the connection list.
    PressFormKey(d, focus, FormKey::Tab);
    PressFormKey(d, focus, FormKey::Tab);
    d.AddEntry(IDC_PROP_CONNECTION, "a", 0);
    d.AddEntry(IDC_PROP_CONNECTION, "b", 1);
    PressFormKey(d, focus, FormKey::Right);
    PressFormKey(d, focus, FormKey::Right);
    EXPECT_EQ(d.Selection(IDC_PROP_CONNECTION), 1);  // stays at the last entry
    focus = IDC_PROP_OFFLINE_IP;
    PressFormKey(d, focus, FormKey::Character, "网");
    PressFormKey(d, focus, FormKey::Space);
    EXPECT_EQ(d.Text(IDC_PROP_OFFLINE_IP), "网 ");
    // The first Backspace removes the blank, the second the whole Chinese character, however many
    // bytes it takes.
    PressFormKey(d, focus, FormKey::Backspace);
    PressFormKey(d, focus, FormKey::Backspace);
    EXPECT_EQ(d.Text(IDC_PROP_OFFLINE_IP), "");
    // Enter on a field presses the default button; on a button, that button.
    logic.commands.clear();
    PressFormKey(d, focus, FormKey::Enter);
    focus = IDCANCEL;
    PressFormKey(d, focus, FormKey::Enter);
    PressFormKey(d, focus, FormKey::Escape);
    // In order: Enter in the text field presses OK, 1; Enter on Cancel presses Cancel, 2; Escape
    // gives Cancel again. None has a slash because their code is 0.
    EXPECT_EQ(logic.commands, (std::vector<std::string>{"1", "2", "2"}));
}
}  // namespace
