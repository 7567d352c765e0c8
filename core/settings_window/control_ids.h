#pragma once
// The custom control ids of the settings window and the pages they sit on.
// The ids are fixed: the window procedure, the command dispatcher and every
// page layout address controls by them.

#include <cstdint>
#include <vector>

#include "core/shell/settings_handoff.h"

namespace zlv::settingswin {

// The five pages, as the opener names them: 0 Cash register, 1 Folders,
// 2 Receipt appearance, 3 Testing, 4 Application.
using SettingsPage = shell::SettingsInitialPage;
inline constexpr std::int32_t kSettingsPageCount = 5;

namespace ctl {
// Chrome.
inline constexpr std::int32_t kNavFirst = 1;  // 1..5: pages 0..4
inline constexpr std::int32_t kNavLast = 5;
inline constexpr std::int32_t kCancel = 6;
inline constexpr std::int32_t kSave = 7;
inline constexpr std::int32_t kStartStop = 66;
// Page 1, Folders.
inline constexpr std::int32_t kBrowseInput = 8;  // 8..11 browse for fields 16..19
inline constexpr std::int32_t kBrowseLog = 11;
inline constexpr std::int32_t kSuccessActionList = 12;
inline constexpr std::int32_t kFailureActionList = 13;
inline constexpr std::int32_t kLogModeList = 14;
inline constexpr std::int32_t kAppendDateTimeSwitch = 15;
inline constexpr std::int32_t kInputFolderField = 16;
inline constexpr std::int32_t kOutputFolderField = 17;
inline constexpr std::int32_t kErrorFolderField = 18;
inline constexpr std::int32_t kLogFolderField = 19;
inline constexpr std::int32_t kInputMaskField = 20;
inline constexpr std::int32_t kOutputExtensionField = 21;
// Page 3, Testing.
inline constexpr std::int32_t kSellItem = 22;
inline constexpr std::int32_t kApplyCorrection = 23;
inline constexpr std::int32_t kOnReceipt = 24;
inline constexpr std::int32_t kCloseReceipt = 26;
inline constexpr std::int32_t kVoidReceipt = 27;
inline constexpr std::int32_t kCashIn = 28;
inline constexpr std::int32_t kCashOut = 29;
inline constexpr std::int32_t kPayCash = 30;
inline constexpr std::int32_t kPayCard = 31;
inline constexpr std::int32_t kTestingRepaint32 = 32;
inline constexpr std::int32_t kTestingCheck = 33;
inline constexpr std::int32_t kXReport = 38;
inline constexpr std::int32_t kZReport = 39;
inline constexpr std::int32_t kSaleNameField = 41;  // 41..49 the sale form
inline constexpr std::int32_t kSalePriceField = 42;
inline constexpr std::int32_t kSaleQuantityField = 43;
inline constexpr std::int32_t kSaleDepartmentField = 44;
inline constexpr std::int32_t kReceiptTextField = 45;
inline constexpr std::int32_t kCashAmountField = 46;
inline constexpr std::int32_t kPaymentAmountField = 47;
inline constexpr std::int32_t kCorrectionValueField = 48;
inline constexpr std::int32_t kAdjustmentValueField = 49;
inline constexpr std::int32_t kVatGroupList = 50;
inline constexpr std::int32_t kUnitList = 51;
inline constexpr std::int32_t kCorrectionTypeList = 52;
inline constexpr std::int32_t kCorrectionModeList = 53;
inline constexpr std::int32_t kTestingRepaint54 = 54;
inline constexpr std::int32_t kAdjustmentTypeList = 55;
inline constexpr std::int32_t kAdjustmentModeList = 56;
// Page 0, Cash register.
inline constexpr std::int32_t kConnectionTypeList = 57;
inline constexpr std::int32_t kComPortList = 58;
inline constexpr std::int32_t kBaudRateList = 59;
inline constexpr std::int32_t kBluetoothDeviceList = 60;
inline constexpr std::int32_t kBluetoothBaudList = 61;
inline constexpr std::int32_t kRefreshComPorts = 62;
inline constexpr std::int32_t kRefreshBluetooth = 63;
inline constexpr std::int32_t kCheckRegister = 64;
inline constexpr std::int32_t kDiagnostics = 65;
inline constexpr std::int32_t kHostField = 67;
inline constexpr std::int32_t kOctetField0 = 68;  // 68..71
inline constexpr std::int32_t kOctetField3 = 71;
inline constexpr std::int32_t kTcpPortField = 72;
inline constexpr std::int32_t kDeviceCard = 74;
// Page 2, Receipt appearance, and its advertising lines editor.
inline constexpr std::int32_t kUnitModeList = 75;
inline constexpr std::int32_t kDefaultUnitField = 76;
inline constexpr std::int32_t kDrawerImpulseField = 77;
inline constexpr std::int32_t kAdvertisingSwitch = 79;
inline constexpr std::int32_t kEditAdvertisingLines = 80;
inline constexpr std::int32_t kQrSwitch = 81;
inline constexpr std::int32_t kQrDataField = 82;
inline constexpr std::int32_t kQrSizeList = 83;
inline constexpr std::int32_t kPromoOrderList = 105;
inline constexpr std::int32_t kCloseAdvertisingEditor = 106;
inline constexpr std::int32_t kAddAdvertisingLine = 107;
inline constexpr std::int32_t kAdvertisingLineField0 = 108;  // 108..117
inline constexpr std::int32_t kAdvertisingLineField9 = 117;
inline constexpr std::int32_t kAdvertisingRowFirst = 118;  // 118..217: line (id-118)/10, action (id-118)%10
inline constexpr std::int32_t kAdvertisingRowLast = 217;
// Page 4, Application.
inline constexpr std::int32_t kLanguageList = 85;
inline constexpr std::int32_t kThemeList = 86;
inline constexpr std::int32_t kFirstApplicationSwitch = 87;  // 87..91 and 93..97
inline constexpr std::int32_t kNotifyAfterField = 92;
inline constexpr std::int32_t kLastApplicationSwitch = 97;
}  // namespace ctl

// The custom text fields that edit a setting or a test input (the device
// card, 74, is a read-only text area and not among them).
bool isTextInputControl(std::int32_t id);
// Every text field id with a TextInputState, 74 included.
const std::vector<std::int32_t>& textFieldIds();
// The switch index 0..9 of applicationSwitches for 87-91 and 93-97, else -1.
std::int32_t applicationSwitchIndex(std::int32_t id);

}  // namespace zlv::settingswin
