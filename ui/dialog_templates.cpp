// The program's dialog templates as data. They must say what
// resources/skyvane.rc says; a Windows test compares them with the dialogs
// that the resources create.
#include "ui/dialog_templates.h"

#include <iterator>

#include "resources/resource.h"

namespace {
using K = ControlKind;
constexpr uint32_t Tab = ControlTabStop;

constexpr ControlTemplate kProperties[] = {
    {IDC_PROP_AUTO_START, K::CheckBox, 3, 3, 8, 8, "", 0, Tab},
    {IDC_PROP_START_DISABLED, K::CheckBox, 3, 18, 8, 8, "", 0, Tab},
    {IDC_PROP_FIRST_CHECK, K::Edit, 80, 31, 60, 12, "", 0, Tab | ControlDigitsOnly | ControlRightAligned},
    {IDC_PROP_FORCED_INTERVAL, K::Edit, 80, 46, 60, 12, "", 0, Tab | ControlDigitsOnly | ControlRightAligned},
    {IDC_PROP_CONNECTION, K::ComboBox, 80, 62, 80, 58, "", 0, Tab},
    {IDC_PROP_INTERFACE, K::ComboBox, 80, 80, 80, 58, "", 0, Tab},
    {IDC_COMBO_SLEEP, K::ComboBox, 80, 97, 80, 58, "", 0, Tab},
    {IDC_PROP_OFFLINE_IP, K::Edit, 80, 114, 80, 12, "", 0, Tab},
    {IDC_PROP_DONATOR, K::CheckBox, 3, 130, 8, 8, "", 0, Tab},
    {IDC_PROP_USE_PROXY, K::CheckBox, 3, 146, 8, 8, "", 0, Tab},
    {IDC_PROP_USE_HTTPS, K::CheckBox, 80, 146, 8, 8, "", 0, Tab},
    {IDC_PROP_PROXY_SERVER, K::Edit, 80, 160, 80, 12, "", 0, Tab | ControlDisabled},
    {IDC_PROP_PROXY_PORT, K::Edit, 80, 176, 80, 12, "", 0, Tab | ControlDisabled | ControlDigitsOnly},
    {IDC_PROP_VERSION_CHECK, K::CheckBox, 3, 194, 8, 8, "", 0, Tab},
    {IDC_PROP_VERBOSE_LOG, K::CheckBox, 3, 209, 8, 8, "", 0, Tab},
    {IDC_PROP_RESTORE_DEFAULTS, K::PushButton, 116, 202, 42, 15, "恢复默认值", 0, Tab},
    {IDOK, K::DefaultButton, 32, 224, 32, 15, "确定", 0, Tab},
    {IDCANCEL, K::PushButton, 97, 224, 32, 15, "取消", 0, Tab},
    {IDC_PROP_UNUSED_CHECK, K::CheckBox, 114, 5, 8, 10, "", 0, ControlHidden},
    {-1, K::Label, 14, 3, 100, 8, "自动启动 Skyvane client", 0, ControlHidden},
    {-1, K::Label, 14, 18, 100, 8, "启动时设定为禁用", 0, ControlHidden},
    {-1, K::Label, 3, 33, 76, 8, "首次检测的缓冲时间", 0, ControlHidden},
    {-1, K::Label, 3, 48, 76, 8, "强制更新的间隔", 0, ControlHidden},
    {-1, K::Label, 3, 64, 76, 8, "IP 检测方式", 0, ControlHidden},
    {-1, K::Label, 3, 82, 76, 8, "网络接口", 0, ControlHidden},
    {-1, K::Label, 3, 99, 76, 8, "检测的时间间隔", 0, ControlHidden},
    {-1, K::Label, 3, 116, 76, 8, "离线时的 IP", 0, ControlHidden},
    {-1, K::Label, 14, 130, 100, 8, "我是 Lumex 的使用者！", 0, ControlHidden},
    {-1, K::Label, 14, 146, 100, 8, "使用代理服务器", 0, ControlHidden},
    {-1, K::Label, 91, 146, 74, 8, "使用 HTTPS 加密连接", 0, ControlHidden},
    {-1, K::Label, 3, 162, 76, 8, "代理服务器", 0, ControlHidden},
    {-1, K::Label, 3, 178, 76, 8, "端口", 0, ControlHidden},
    {-1, K::Label, 14, 194, 100, 8, "检查 Skyvane 的新版本", 0, ControlHidden},
    {-1, K::Label, 14, 209, 100, 8, "详细的日志记录", 0, ControlHidden},
    {-1, K::Label, 144, 33, 16, 8, "秒", 0, ControlHidden},
    {-1, K::Label, 144, 48, 16, 8, "分钟", 0, ControlHidden},
    {IDC_PROP_BACKGROUND, K::Picture, 0, 0, 166, 249, "", IDB_PROPERTIES_BACK, 0},
};

constexpr ControlTemplate kAbout[] = {
    {-1, K::Icon, 13, 14, 20, 20, "", IDI_ENABLED, 0},
    {IDOK, K::DefaultButton, 239, 15, 46, 17, "确定", 0, Tab},
    {IDC_ABOUT_PRODUCT, K::Label, 43, 8, 193, 8, "", 0, 0},
    {IDC_ABOUT_CREDIT, K::Label, 43, 20, 125, 8, "Quillon Inc 出品", 0, 0},
    {IDC_ABOUT_HOME_PAGE, K::Label, 43, 33, 193, 8, "http://www.quillon.example/skyvane/", 0, 0},
    {-1, K::Picture, 12, 54, 274, 172, "", IDB_SPLASH, 0},
};

constexpr ControlTemplate kAccounts[] = {
    {IDC_ACC_UPDATE_FLAG, K::CheckBox, 3, 4, 11, 12, "", 0, ControlHidden},
    {IDC_ACC_USER_NAME_LABEL, K::Label, 11, 10, 30, 8, "用户名", 0, ControlHidden},
    {IDC_ACC_USER_NAME, K::Edit, 43, 9, 70, 12, "", 0, Tab},
    {IDC_ACC_PASSWORD_LABEL, K::Label, 11, 32, 30, 8, "密  码", 0, ControlHidden},
    {IDC_ACC_PASSWORD, K::Edit, 43, 32, 70, 12, "", 0, Tab | ControlPassword},
    {IDC_ACC_HOST_NAME, K::Edit, 172, 9, 78, 12, "", 0, Tab},
    {IDC_ACC_DOMAIN, K::ComboBox, 172, 32, 78, 80, "", 0, Tab},
    {IDC_ACC_WILDCARDS, K::CheckBox, 132, 52, 8, 8, "", 0, Tab},
    {IDC_ACC_BACKUP_MX, K::CheckBox, 192, 52, 8, 8, "", 0, Tab},
    {IDC_ACC_MAIL_EXCHANGER, K::Edit, 172, 66, 78, 12, "", 0, Tab},
    {IDC_ACC_ADD, K::PushButton, 19, 53, 32, 15, "增加", 0, Tab},
    {IDC_ACC_DELETE, K::PushButton, 72, 53, 32, 15, "删除", 0, Tab},
    {-1, K::GroupBox, 0, 78, 125, 100, "已登记的帐号", 0, ControlHidden},
    {IDC_ACC_LIST, K::ListBox, 3, 90, 119, 85, "", 0, Tab | ControlNotify},
    {IDC_ACC_STATUS_TEXT, K::Label, 130, 92, 122, 64, "", 0, 0},
    {IDC_ACC_SIGN_UP, K::PushButton, 130, 162, 70, 15, "注册新帐号...", 0, Tab},
    {IDOK, K::DefaultButton, 19, 184, 32, 15, "确定", 0, Tab},
    {IDCANCEL, K::PushButton, 72, 184, 32, 15, "取消", 0, Tab},
    {IDC_ACC_BACKGROUND, K::Picture, 0, 0, 0, 0, "", IDB_ACCOUNTS_BACK, 0},
};

constexpr ControlTemplate kLog[] = {
    {IDOK, K::DefaultButton, 119, 153, 45, 13, "确定", 0, Tab},
    {IDC_LOG_LIST, K::ListBox, 0, 0, 255, 146, "", 0, ControlHidden},
    {IDC_LOG_SCROLL, K::ScrollBar, 285, 0, 9, 144, "", 0, 0},
    {-1, K::Picture, 0, 145, 298, 30, "", IDB_LOG_STRIP, 0},
};

constexpr ControlTemplate kSplash[] = {
    {-1, K::Picture, 0, 0, 240, 140, "", IDB_SPLASH, 0},
};

constexpr DialogTemplate kDialogs[] = {
    {IDD_PROPERTIES, "Skyvane 属性", 0, 0, 166, 249, "宋体", 10, DialogCaption | DialogCentred, kProperties,
     std::size(kProperties)},
    {IDD_ABOUT, "关于 Skyvane", 0, 0, 298, 237, "宋体", 10, DialogCaption | DialogCentred, kAbout, std::size(kAbout)},
    {IDD_ACCOUNTS, "Skyvane帐号设定", 0, 0, 256, 202, "宋体", 10, DialogCaption | DialogCentred, kAccounts,
     std::size(kAccounts)},
    {IDD_LOG, "Skyvane 更新日志记录", 57, 60, 294, 173, "System", 11, DialogCaption | DialogModalFrame, kLog,
     std::size(kLog)},
    {IDD_SPLASH, "", 0, 0, 240, 165, "System", 10, 0, kSplash, std::size(kSplash)},
};

const DialogTemplate* const kAll[] = {&kDialogs[0], &kDialogs[1], &kDialogs[2], &kDialogs[3], &kDialogs[4]};
}  // namespace

const ControlTemplate* DialogTemplate::Find(int32_t id) const {
    if (id == -1) return nullptr;
    for (size_t i = 0; i < ControlCount; ++i)
        if (Controls[i].Id == id) return &Controls[i];
    return nullptr;
}

const DialogTemplate* FindDialogTemplate(int32_t id) {
    for (const DialogTemplate& d : kDialogs)
        if (d.Id == id) return &d;
    return nullptr;
}

const DialogTemplate* const* AllDialogTemplates(size_t& count) {
    count = std::size(kAll);
    return kAll;
}
