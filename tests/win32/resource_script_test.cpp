// The Windows resources linked into the program: tray menu, dialog templates,
// icons, bitmaps and version, as the windows will load them.
#include <gtest/gtest.h>

#include <windows.h>

#include <cctype>
#include <string>
#include <vector>

#include "resources/resource.h"

namespace {

// Converts UTF-16 text to GBK bytes (code page 936), so that window and menu texts can be compared
// with the byte strings in the tables below. The length is passed explicitly, so no terminator is
// counted or written: two Chinese characters such as 确定 give four bytes.
std::string Gbk(const wchar_t* wide, int chars) {
  // A length of zero makes WideCharToMultiByte fail, so empty text is answered here. Separators
  // and untitled windows depend on it.
  if (chars <= 0) return std::string();
  // The first call, without a buffer, only measures; the second one fills a string of exactly that
  // size.
  const int bytes = WideCharToMultiByte(936, 0, wide, chars, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(936, 0, wide, chars, out.data(), bytes, nullptr, nullptr);
  return out;
}

std::string WindowTextGbk(HWND window) {
  wchar_t text[256];
  // GetWindowTextW returns 0 for an empty title and on failure alike; Gbk then returns an empty
  // string without reading the uninitialised buffer. Titles are cut at 255 characters.
  return Gbk(text, GetWindowTextW(window, text, 256));
}

// Lower-cased because the system reports its classes in mixed case, such as "Button" or
// "ComboBox", while the tables hold "button" and "combobox". A failed call gives an empty string,
// which matches no kind in the tables.
std::string ClassName(HWND window) {
  char name[64];
  const int size = GetClassNameA(window, name, sizeof name);
  std::string out(name, size > 0 ? static_cast<size_t>(size) : 0);
  // tolower is undefined for negative values, hence the step through unsigned char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// FALSE leaves each message to the default dialog handling, so a dialog under test shows just what
// its template says, with nothing filled in by program code.
INT_PTR CALLBACK NoDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// One expected child of a dialog, looked up by id. An empty text is a real expectation (the
// control must have no text), unlike nullptr.
struct Control {
  int id;
  const char* kind;  // window class, lower case
  const char* text;  // nullptr: not checked
  // The control's own WS_VISIBLE style, not whether it can be seen on screen.
  bool visible;
};

// An empty control list, as for the splash dialog, still has the caption and the hidden state
// checked.
struct Template {
  int id;
  const char* caption;
  std::vector<Control> controls;
};

TEST(ResourceScript, TrayMenuItemsInOrder) {
  HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_TRAY_MENU));
  ASSERT_NE(menu, nullptr);
  // The resource's top level is only a holder; the items sit in the popup at position 0.
  HMENU popup = GetSubMenu(menu, 0);
  ASSERT_NE(popup, nullptr);
  const struct {
    int id;
    const char* text;
    bool grey;
  } items[] = {
      {IDM_LOG, "日志记录...", false},      {IDM_UPGRADE, "升级软件", false},
      {IDM_FORCE_UPDATE, "强制更新", false}, {IDM_AUTO_UPDATE, "自动更新", true},
      {IDM_OFFLINE, "断线", false},          {IDM_DISABLE, "禁用", false},
      {IDM_ACCOUNTS, "帐号设定...", false},  {IDM_PROPERTIES, "属性...", false},
      {0, "", false},                        {IDM_HELP, "帮助...", false},
      {IDM_ABOUT, "关于...", false},         {IDM_EXIT, "退出", false},
  };
  // Must stop the test on a mismatch: the loop runs to the menu's count and indexes items with it,
  // so a longer menu would read past the table.
  ASSERT_EQ(GetMenuItemCount(popup), static_cast<int>(std::size(items)));
  for (int i = 0; i < GetMenuItemCount(popup); ++i) {
    wchar_t text[64];
    // Set up anew for every item, because cch is the buffer size going in and the text length
    // coming out. Reusing it would cut later texts to the length of earlier ones.
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_STATE | MIIM_TYPE;
    info.dwTypeData = text;
    info.cch = 64;
    // TRUE asks by position rather than by id, which keeps the order under test and also reaches
    // the separator.
    ASSERT_TRUE(GetMenuItemInfoW(popup, static_cast<UINT>(i), TRUE, &info));
    // Id 0 in the table marks a separator; it has no text or grey state to compare.
    if (items[i].id == 0) {
      EXPECT_TRUE(info.fType & MFT_SEPARATOR) << i;
      continue;
    }
    EXPECT_EQ(static_cast<int>(info.wID), items[i].id) << i;
    EXPECT_EQ(Gbk(text, static_cast<int>(info.cch)), items[i].text) << i;
    EXPECT_EQ((info.fState & MFS_GRAYED) != 0, items[i].grey) << i;
  }
  // Destroys the popup too, since it belongs to the menu.
  DestroyMenu(menu);
}

TEST(ResourceScript, DialogsHaveTheirControls) {
  const Template templates[] = {
      {IDD_PROPERTIES,
       "Skyvane 属性",
       {{IDC_PROP_AUTO_START, "button", "", true},
        {IDC_PROP_START_DISABLED, "button", "", true},
        {IDC_PROP_FIRST_CHECK, "edit", nullptr, true},
        {IDC_PROP_FORCED_INTERVAL, "edit", nullptr, true},
        {IDC_PROP_CONNECTION, "combobox", nullptr, true},
        {IDC_PROP_INTERFACE, "combobox", nullptr, true},
        {IDC_COMBO_SLEEP, "combobox", nullptr, true},
        {IDC_PROP_OFFLINE_IP, "edit", nullptr, true},
        {IDC_PROP_DONATOR, "button", "", true},
        {IDC_PROP_USE_PROXY, "button", "", true},
        {IDC_PROP_PROXY_SERVER, "edit", nullptr, true},
        {IDC_PROP_PROXY_PORT, "edit", nullptr, true},
        {IDC_PROP_VERSION_CHECK, "button", "", true},
        {IDC_PROP_VERBOSE_LOG, "button", "", true},
        {IDC_PROP_RESTORE_DEFAULTS, "button", "恢复默认值", true},
        {IDOK, "button", "确定", true},
        {IDCANCEL, "button", "取消", true},
        {IDC_PROP_UNUSED_CHECK, "button", nullptr, false},
        {IDC_PROP_BACKGROUND, "static", nullptr, true}}},
      {IDD_ABOUT,
       "关于 Skyvane",
       {{IDOK, "button", "确定", true},
        {IDC_ABOUT_PRODUCT, "static", nullptr, true},
        {IDC_ABOUT_CREDIT, "static", nullptr, true},
        {IDC_ABOUT_HOME_PAGE, "static", nullptr, true}}},
      {IDD_ACCOUNTS,
       "Skyvane帐号设定",
       {{IDC_ACC_USER_NAME, "edit", nullptr, true},
        {IDC_ACC_PASSWORD, "edit", nullptr, true},
        {IDC_ACC_ADD, "button", "增加", true},
        {IDC_ACC_DELETE, "button", "删除", true},
        {IDC_ACC_LIST, "listbox", nullptr, true},
        {IDOK, "button", "确定", true},
        {IDCANCEL, "button", "取消", true},
        {IDC_ACC_UPDATE_FLAG, "button", nullptr, false},
        {IDC_ACC_USER_NAME_LABEL, "static", "用户名", false},
        {IDC_ACC_PASSWORD_LABEL, "static", "密  码", false}}},
      {IDD_LOG,
       "Skyvane 更新日志记录",
       {{IDOK, "button", "确定", true},
        {IDC_LOG_LIST, "listbox", nullptr, false},
        {IDC_LOG_SCROLL, "scrollbar", nullptr, true}}},
      {IDD_SPLASH, "", {}},
  };
  for (const Template& t : templates) {
    // The dialog is modeless and has no owner, so the call returns at once and no message loop is
    // needed.
    HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(t.id), nullptr, NoDialogProc, 0);
    ASSERT_NE(dialog, nullptr) << "dialog " << t.id;
    // A template with WS_VISIBLE would be shown on creation. These must stay hidden until somebody
    // shows them.
    EXPECT_FALSE(IsWindowVisible(dialog)) << "dialog " << t.id;
    EXPECT_EQ(WindowTextGbk(dialog), t.caption) << "dialog " << t.id;
    for (const Control& c : t.controls) {
      HWND control = GetDlgItem(dialog, c.id);
      // Stops here on a missing control, because the checks below need a valid handle.
      ASSERT_NE(control, nullptr) << "dialog " << t.id << " control " << c.id;
      EXPECT_EQ(ClassName(control), c.kind) << "dialog " << t.id << " control " << c.id;
      if (c.text) {
        EXPECT_EQ(WindowTextGbk(control), c.text) << "dialog " << t.id << " control " << c.id;
      }
      // Reads the style bit because IsWindowVisible also asks the parent: with the dialog hidden
      // it would be false for every control.
      EXPECT_EQ((GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0, c.visible)
          << "dialog " << t.id << " control " << c.id;
    }
    DestroyWindow(dialog);
  }
}

TEST(ResourceScript, IconsInBothSizes) {
  // Walks the ids as a range, so the icon ids from IDI_ENABLED to IDI_DISABLED must stay
  // consecutive, with an icon behind each number.
  for (int id = IDI_ENABLED; id <= IDI_DISABLED; ++id) {
    for (int size : {16, 32}) {
      HICON icon = static_cast<HICON>(
          LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
      ASSERT_NE(icon, nullptr) << "icon " << id << " at " << size;
      ICONINFO info = {};
      // GetIconInfo hands out new copies of the colour and mask bitmaps. The caller owns both,
      // apart from the icon itself, hence the three releases below.
      ASSERT_TRUE(GetIconInfo(icon, &info));
      BITMAP colour = {};
      // An icon without a colour bitmap leaves the zeroed struct as it is, and the size checks
      // then fail with 0.
      GetObjectW(info.hbmColor, sizeof colour, &colour);
      EXPECT_EQ(colour.bmWidth, size) << "icon " << id;
      EXPECT_EQ(colour.bmHeight, size) << "icon " << id;
      DeleteObject(info.hbmColor);
      DeleteObject(info.hbmMask);
      DestroyIcon(icon);
    }
  }
}

// Sizes are in pixels, as stored in the resource: LoadBitmapW does no scaling.
TEST(ResourceScript, BitmapSizes) {
  const struct {
    int id;
    int width;
    int height;
  } bitmaps[] = {{IDB_ACCOUNTS_BACK, 460, 400}, {IDB_BANNER, 240, 60},  {IDB_LOG_STRIP, 600, 60},
                 {IDB_SPLASH, 480, 280},        {IDB_LOGO, 64, 64},     {IDB_PROPERTIES_BACK, 290, 405}};
  for (const auto& b : bitmaps) {
    HBITMAP bitmap = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(b.id));
    ASSERT_NE(bitmap, nullptr) << "bitmap " << b.id;
    BITMAP info = {};
    GetObjectW(bitmap, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, b.width) << "bitmap " << b.id;
    EXPECT_EQ(info.bmHeight, b.height) << "bitmap " << b.id;
    DeleteObject(bitmap);
  }
}

TEST(ResourceScript, VersionIsTheProductVersion) {
  // The null module means the running executable, so this reads the version linked into the test
  // program itself.
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));
  ASSERT_NE(found, nullptr);
  // The pointer leads into the loaded module and stays valid as long as it does; there is nothing
  // to free.
  const void* data = LockResource(LoadResource(nullptr, found));
  ASSERT_NE(data, nullptr);
  // The fixed part follows the "VS_VERSION_INFO" key, aligned to 32 bits.
  const auto* bytes = static_cast<const unsigned char*>(data);
  // Three 16-bit header fields take 6 bytes and the key 32 (15 characters and a terminator, two
  // bytes each). That makes 38, and the alignment rounds it up to 40.
  const auto* fixed = reinterpret_cast<const VS_FIXEDFILEINFO*>(bytes + 40);
  // Proves that the offset hit the fixed part; without it the version fields below could be read
  // from unrelated bytes.
  ASSERT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // The high word is the major number and the low word the minor: 2 and 7 give 0x00020007. With
  // the zero below, the version is 2.7.0.0.
  EXPECT_EQ(fixed->dwFileVersionMS, (2u << 16) | 7u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
}

}  // namespace
