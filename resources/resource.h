// Every resource, command and timer id of the program. Plain macros, because
// the resource compiler reads this file too.
#pragma once
#include "product.h"

// Timers of the main window.
#define IDT_UPDATE 1
#define IDT_FLASH 2
#define IDT_VERSION 3
// Retries a settings reload asked for from outside until a quiet point.
#define IDT_RELOAD 4

// Private window message: mouse notifications of the tray icon (WM_USER + 1).
#define WM_TRAYNOTIFY 1025
// The one tray icon of the client.
#define TRAY_ICON_ID 1

// The dialog buttons' standard ids (as windows.h has them), for the portable
// window logic.
#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif

// Menu 106, the tray pop-up, and the commands of the main window.
#define IDR_TRAY_MENU 106
#define IDM_PROPERTIES 40002
#define IDM_HELP 40003
#define IDM_ABOUT 40004
#define IDM_EXIT 40005
#define IDM_DISABLE 40006
#define IDM_UPGRADE 40007
#define IDM_ACCOUNTS 40008
#define IDM_AUTO_UPDATE 40009
#define IDM_LOG 40012
#define IDM_FORCE_UPDATE 40013
#define IDM_OFFLINE 40014
// Not in the menu: reload the settings (skyvane-reg after a write, SIGHUP).
#define IDM_RELOAD_SETTINGS 40100

// Dialog templates.
#define IDD_PROPERTIES 102
#define IDD_ABOUT 103
#define IDD_ACCOUNTS 119
#define IDD_LOG 121
#define IDD_SPLASH 1060

// Icons: the tray states share one emblem in different colours.
#define IDI_ENABLED 124
#define IDI_CONNECTING 125
#define IDI_FAILED 126
#define IDI_EMBLEM 127
#define IDI_DISABLED 128

// Bitmaps.
#define IDB_ACCOUNTS_BACK 136
#define IDB_BANNER 137
#define IDB_LOG_STRIP 138
#define IDB_SPLASH 139
#define IDB_LOGO 140
#define IDB_PROPERTIES_BACK 141

// Controls of dialog 102, the properties window.
#define IDC_PROP_START_DISABLED 1001
#define IDC_PROP_AUTO_START 1002
#define IDC_PROP_VERSION_CHECK 1003
#define IDC_PROP_VERBOSE_LOG 1004
#define IDC_COMBO_SLEEP 1012
#define IDC_PROP_CONNECTION 1015
#define IDC_PROP_PROXY_SERVER 1016
#define IDC_PROP_PROXY_PORT 1017
#define IDC_PROP_FIRST_CHECK 1018
#define IDC_PROP_FORCED_INTERVAL 1019
#define IDC_PROP_USE_PROXY 1020
#define IDC_PROP_OFFLINE_IP 1021
#define IDC_PROP_INTERFACE 1022
#define IDC_PROP_DONATOR 1023
#define IDC_PROP_UNUSED_CHECK 1034
#define IDC_PROP_RESTORE_DEFAULTS 1041
#define IDC_PROP_BACKGROUND 1044

// Controls of dialog 119, the accounts window (the logic serves 1015, 1016,
// 1029, 1032, 1033, 1036 and 1037 also where a template lacks them).
#define IDC_ACC_USER_NAME 1013
#define IDC_ACC_PASSWORD 1014
#define IDC_ACC_HOST_NAME 1015
#define IDC_ACC_MAIL_EXCHANGER 1016
#define IDC_ACC_LIST 1028
#define IDC_ACC_DOMAIN 1029
#define IDC_ACC_ADD 1030
#define IDC_ACC_DELETE 1031
#define IDC_ACC_BACKUP_MX 1032
#define IDC_ACC_WILDCARDS 1033
#define IDC_ACC_UPDATE_FLAG 1034
#define IDC_ACC_STATUS_TEXT 1036
#define IDC_ACC_SIGN_UP 1037
#define IDC_ACC_USER_NAME_LABEL 1052
#define IDC_ACC_PASSWORD_LABEL 1053
#define IDC_ACC_BACKGROUND 1054

// Controls of dialog 121, the log window.
#define IDC_LOG_LIST 1034
#define IDC_LOG_SCROLL 1040

// Controls of dialog 103, the about window.
#define IDC_ABOUT_PRODUCT 1007
#define IDC_ABOUT_CREDIT 1008
#define IDC_ABOUT_HOME_PAGE 1009

// String table. An id without an entry loads as the empty text.
// Tray tooltips and the toggle label of menu item 40006.
#define IDS_TRAY_ENABLED 103
#define IDS_USER_AGENT_VERSION 104
#define IDS_TRAY_DISABLED 105
#define IDS_MENU_ENABLE 106
#define IDS_MENU_DISABLE 107
#define IDS_TRAY_FAILED 108
#define IDS_TRAY_CONNECTING 109
#define IDS_FORCE_UPDATE_WARNING 110
#define IDS_PRODUCT_TITLE 113
// Check interval formats of the properties window.
#define IDS_INTERVAL_MINUTE 114
#define IDS_INTERVAL_MINUTES 115
#define IDS_INTERVAL_HOUR 116
#define IDS_INTERVAL_HOURS 117
#define IDS_INTERVAL_DAY 118
// Start-up and shutdown.
#define IDS_NO_WINDOW_CLASS 120
#define IDS_SIGNALLED_PREVIOUS 121
#define IDS_NO_WINDOW 122
#define IDS_NO_MUTEX 123
#define IDS_INITIALISED 124
#define IDS_STARTED_VERSION 125
#define IDS_TERMINATED 126
// Dial-up library.
#define IDS_RAS_UNLOADED 127
#define IDS_RAS_CHECK 128
#define IDS_RAS_LOADED 129
#define IDS_RAS_NO_FUNCTIONS 130
#define IDS_RAS_LOAD_FAILED 131
#define IDS_RAS_CONNECTED 132
#define IDS_RAS_NOT_CONNECTED 133
#define IDS_RAS_ENUM_FAILED 134
#define IDS_RAS_NONE_LAN 135
// HTTP exchange.
#define IDS_RESOLVING 136
#define IDS_RESOLVED 137
#define IDS_RESOLVE_FAILED 138
#define IDS_ALREADY_ADDRESS 139
#define IDS_WINSOCK_STARTED 140
#define IDS_SOCKET_CREATED 141
#define IDS_SOCKET_FAILED 142
#define IDS_WINSOCK_FAILED 143
#define IDS_CONNECTING 144
#define IDS_ADDRESS_OK_CONNECTING 145
#define IDS_CONNECTED_SENDING 146
#define IDS_REQUEST_SENT_TEXT 147
#define IDS_SENT_WAITING 148
#define IDS_SEND_FAILED 149
#define IDS_CONNECT_FAILED 150
#define IDS_BAD_SERVER_ADDRESS 151
#define IDS_DATA_RECEIVED 152
#define IDS_SOCKET_CLOSED 153
#define IDS_WINSOCK_CLEANED 154
#define IDS_WEB_IP_RECEIVED 155
// Reply interpretation.
#define IDS_PAGE_UPDATED 156
#define IDS_PAGE_AUTH_FAILED 157
#define IDS_PAGE_NOT_YOURS 158
#define IDS_PAGE_ABUSE 159
#define IDS_PAGE_BAD_HOST 160
#define IDS_PAGE_UNKNOWN 161
#define IDS_RETURN_CODE 162
#define IDS_UPDATED 163
#define IDS_NOCHG 165
#define IDS_DONATOR 168
#define IDS_NOTFQDN 170
#define IDS_NOHOST 171
#define IDS_NOT_YOURS 172
#define IDS_ABUSE 173
#define IDS_SERVER_ERROR_LOG 174
#define IDS_SERVER_ERROR 175
#define IDS_EMERGENCY_LOG 176
#define IDS_EMERGENCY 177
#define IDS_BADAUTH 178
#define IDS_BADSYS 179
#define IDS_UNRECOGNISED_LOG 180
#define IDS_UNRECOGNISED 181
#define IDS_NO_HEADER_END 182
// Account update.
#define IDS_NO_INTERFACE_LOG 183
#define IDS_NO_INTERFACE 184
#define IDS_NO_CONNECTION_TIP 185
#define IDS_CURRENT_IP 186
#define IDS_NO_OFFLINE 187
#define IDS_NOT_CHANGED 188
#define IDS_NOT_DUE 189
#define IDS_UPDATE_OK_TIP 190
#define IDS_UPDATING_TO 191
#define IDS_UPDATING 192
#define IDS_BAD_CREDENTIALS 193
#define IDS_COMMUNICATION_FAILED 194
#define IDS_RECEIVE_FAILED 195
#define IDS_TRY_WEB_BASED 196
// Update pass.
#define IDS_CHECKING 197
#define IDS_PASS_FAILED_TIP 198
#define IDS_PASS_FAILED 199
#define IDS_PASS_OK_TIP 200
#define IDS_PASS_OK 201
#define IDS_PASS_NO_CONNECTION_TIP 202
// Version check.
#define IDS_VERSION_CHECKING 203
#define IDS_VERSION_RECEIVED 204
#define IDS_VERSION_FOUND 205
#define IDS_NEW_VERSION_LOG 206
#define IDS_NEW_VERSION 207
#define IDS_NEW_FEATURES 208
#define IDS_DOWNLOAD_NOW 209
#define IDS_NEW_VERSION_CAPTION 210
#define IDS_VERSION_CURRENT 211
#define IDS_NO_VERSION_INFO 212
// Auto-start entry.
#define IDS_AUTO_START_ON 213
#define IDS_AUTO_START_OFF 214
#define IDS_AUTO_START_FAILED 215
#define IDS_AUTO_START_NO_PATH 216
// Settings persistence.
#define IDS_LOAD_PREV_PREFS 217
#define IDS_LOAD_PREFS 218
#define IDS_NEW_PREFS 219
#define IDS_LOAD_PREV_ACCOUNTS 220
#define IDS_LOAD_ACCOUNTS 221
#define IDS_RETRIEVED 222
#define IDS_STORE_PREFS 223
#define IDS_STORE_ACCOUNTS 224
#define IDS_STORED 225
#define IDS_BIND_ACCOUNTS 226
#define IDS_BIND_ACCOUNT 227
#define IDS_BIND_PREFS 228
// Detection methods, accounts window.
#define IDS_CONNECTION_MODEM 229
#define IDS_CONNECTION_LAN 230
#define IDS_CONNECTION_WEB 231
#define IDS_NEW_ACCOUNT 232
#define IDS_ACCOUNT_DISABLED 233
// Main window commands.
#define IDS_CLIENT_ENABLED 238
#define IDS_CLIENT_DISABLED 239
#define IDS_TIMERS_RESET 240
#define IDS_MANUAL_UPDATE 241
// Interfaces.
#define IDS_INTERFACE_OK 244
#define IDS_INTERFACE_LOOPBACK 245
#define IDS_BUTTON_UPDATE 246
#define IDS_BUTTON_ADD 247
#define IDS_NOT_ACTIVE 248
// Has no entry: loads as the empty text.
#define IDS_BADAGENT 249
// Failures that name the server and the cause.
#define IDS_FAILED_NOT_FOUND 320
#define IDS_FAILED_RESOLVE_TIMEOUT 321
#define IDS_FAILED_BAD_ADDRESS 322
#define IDS_FAILED_REFUSED 323
#define IDS_FAILED_CONNECT_TIMEOUT 324
#define IDS_FAILED_UNREACHABLE 325
#define IDS_FAILED_CONNECT 326
#define IDS_FAILED_SEND_TIMEOUT 327
#define IDS_FAILED_RESET 328
#define IDS_FAILED_SEND 329
#define IDS_FAILED_ANSWER_TIMEOUT 330
#define IDS_FAILED_CLOSED 331
#define IDS_FAILED_RECEIVE 332
#define IDS_FAILED_HTTP_STATUS 333
#define IDS_PEER_PROXY 334
#define IDS_UPDATE_FAILED_BECAUSE 335
#define IDS_WEB_IP_FAILED 336
#define IDS_WEB_IP_NO_ADDRESS 338
#define IDS_NEXT_UPDATE 337
