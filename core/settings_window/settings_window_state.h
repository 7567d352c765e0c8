#pragma once
// The one state record of the open settings window. Everything the window
// shows and edits lives here; the window procedure, the command dispatcher,
// the painters and the workers' result handlers read and change it on the
// GUI thread only (through SettingsWindowModel).

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/checks/inspection.h"
#include "core/config/app_config.h"
#include "core/config/app_settings.h"
#include "core/service/service_console.h"
#include "core/service/service_console_view.h"
#include "core/settings_window/advertising_editor.h"
#include "core/settings_window/application_page.h"
#include "core/settings_window/chrome.h"
#include "core/settings_window/connection_page.h"
#include "core/settings_window/control_ids.h"
#include "core/settings_window/folders_page.h"
#include "core/settings_controls/ipv4_field.h"
#include "core/settings_window/receipt_page.h"
#include "core/settings_window/settings_options.h"
#include "core/settings_window/testing_page.h"
#include "core/settings_controls/text_input.h"
#include "core/shell/message_overlay.h"
#include "ui/check_message.h"
#include "ui/theme_palette.h"

namespace zlv::settingswin {

// The connection of page 0: SerialCable (COM), Network (TCP), Bluetooth.
enum class SettingsTransportChoice : std::int32_t { SerialCable = 0, Network = 1, Bluetooth = 2 };

// The connection settings last saved (the caller's at open).
struct InitialConnection {
    std::string comPort;
    std::int32_t baudRate = 0;
    core::ConnectionKind connectionType = core::ConnectionKind::Disabled;
    std::string tcpHost;
    std::int32_t tcpPort = 0;
    bool operator==(const InitialConnection&) const = default;
};
InitialConnection initialConnectionOf(const core::AppConfig& config);

// A not-tested endpoint: maker "DATECS", 115200 baud.
DeviceEndpoint defaultDeviceEndpoint();

// The items and the selection of one custom drop-down.
struct DropDownData {
    std::vector<std::u16string> items;
    std::int32_t selected = 0;
    bool operator==(const DropDownData&) const = default;
};

// One TextInputState per custom text field id (textFieldIds()), each empty
// and enabled at construction.
class SettingsTextFields {
public:
    SettingsTextFields();
    // An id without a field is a programming error; it gets a scratch state.
    TextInputState& operator[](std::int32_t id);
    const TextInputState& at(std::int32_t id) const;
    bool has(std::int32_t id) const { return fields_.count(id) != 0; }
    std::map<std::int32_t, TextInputState>& all() { return fields_; }

private:
    std::map<std::int32_t, TextInputState> fields_;
};

struct SettingsWindowState {
    SettingsWindowState();

    // Window and owner live in the Win32 layer; the renderer and the
    // monospace format too. ownerWindow is passed back to requestReport.
    OwnerWindow ownerWindow = nullptr;
    shell::MessageOverlayState messageOverlay;
    core::AppSettings editedSettings;
    std::vector<std::string> validationProblems;
    bool unsavedChanges = false;
    core::AppSettings* sourceSettings = nullptr;
    std::int32_t currentPage = 0;
    bool saved = false;
    bool closing = false;
    bool processingArmed = false;
    bool processingStarting = false;
    bool connectedEndpointKnown = false;
    DeviceEndpoint connectedEndpoint = defaultDeviceEndpoint();
    core::AppConfig connectedEndpointConfig;
    std::int32_t requestedPage = 0;
    InitialConnection initialConnection;
    std::vector<std::string> comPortNames;
    std::int32_t comListGeneration = 0;
    bool comListRunning = false;
    bool checkedEndpointValid = false;
    bool checkRunning = false;
    std::int32_t checkGeneration = 0;
    std::uint64_t sessionSerial = 0;
    std::optional<core::AppConfig> checkConfig;
    DeviceEndpoint checkedEndpoint = defaultDeviceEndpoint();
    std::optional<core::AppConfig> checkedEndpointConfig;
    // The application callbacks, copied from the options.
    decltype(SettingsWindowOptions::onServiceReport) requestReport;
    decltype(SettingsWindowOptions::onTestingSell) submitTestingSell;
    decltype(SettingsWindowOptions::onEngineeringOpenReceipt) submitEngineeringOpenReceipt;
    decltype(SettingsWindowOptions::onTestingDirect) submitTestingDirect;
    decltype(SettingsWindowOptions::onSaveSettings) applySettings;
    decltype(SettingsWindowOptions::onStartOrPause) startOrPauseProcessing;
    decltype(SettingsWindowOptions::onPause) pauseProcessing;
    decltype(SettingsWindowOptions::onLog) logLine;
    // Start readiness as the opener saw it.
    bool startAllowed = true;
    std::string startBlockerCode = "ok";
    std::string startBlockerDetail;
    bool receiptPrefsLogged = false;
    bool appStatusOk = true;
    std::string appStatusText = "ok";
    std::string appStatusDetail;
    std::int32_t hoveredControl = 0;
    std::int32_t pressedControl = 0;
    std::int32_t focusedControl = 0;
    bool keyboardCues = false;
    std::int32_t openDropDown = 0;
    std::int32_t dropDownHighlight = 0;
    SettingsChromeLayout chrome;
    FoldersPageLayout foldersPage;
    ConnectionPageLayout connectionPage;
    ReceiptPageLayout receiptPage;
    ApplicationPageLayout applicationPage;
    // Lists 12-14, 57-61, 75, 83 (starts at index 2), 105; the language (85)
    // and theme (86) lists keep their selection in languageIndex and
    // themeIndex, the console lists (50-53, 55, 56) in consoleModel.
    std::map<std::int32_t, DropDownData> dropDownItems;
    bool advertisingEditorOpen = false;
    AdvertisingEditorModel advertisingEditor;
    float advertisingEditorScroll = 0;
    float advertisingPreviewScroll = 0;
    std::int32_t languageIndex = 0;
    std::int32_t themeIndex = 0;
    std::array<bool, 10> applicationSwitches{};
    bool advertisingSwitch = false;
    bool qrSwitch = false;
    bool controlsLoaded = false;
    app::ServiceConsoleModel consoleModel;
    TestingPageLayout testingPage;
    app::ServiceConsoleView consoleView;
    SettingsTextFields textFields;
    Ipv4FieldState ipv4Field;
    bool caretVisible = true;
    bool selectingWithMouse = false;
    char16_t pendingHighSurrogate = 0;
    bool suppressNextChar = false;
    ui::ThemePalette palette = ui::makeLightPalette();
    bool lightTheme = true;
    bool backdropApplied = false;
    std::array<float, kSettingsPageCount> pageScroll{};
    std::array<float, kSettingsPageCount> pageContentHeight{};
    RectF pageViewport;
    bool folderSwitch = false;
    ui::SettingsCheckMessage checkMessage;
    bool checkMessageVisible = false;
    core::CashRegisterInspectionResult lastInspection;
    bool lastInspectionValid = false;
    std::string pendingSaleKey;
    SettingsTransportChoice transportChoice = SettingsTransportChoice::SerialCable;

    // The language of every text the window shows.
    const std::string& language() const { return editedSettings.uiLanguage; }
    // Items and selection of a drop-down in dropDownItems (created empty).
    DropDownData& dropDown(std::int32_t id) { return dropDownItems[id]; }
};

}  // namespace zlv::settingswin
