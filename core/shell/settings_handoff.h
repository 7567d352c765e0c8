#pragma once
// The hand-off from the tray application to the settings window.
//
// The settings window reaches the rest of the application only through the
// callbacks of SettingsWindowOptions, which openSettings fills for one run of
// the window, and through the notices the shell sends it while it is open
// (SettingsWindowLink below). Nothing here holds a window handle: an owner
// window travels as an opaque OwnerWindow (the HWND on Win32, null for "the
// main window").
//
// Threading: the options are filled and every callback runs on the GUI
// thread, inside the settings window's modal loop. A callback may therefore
// change the shell's state (settings, revision, armed flag) under the open
// window. Any callback may be empty; the window tests each before use.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/bridge/queued_command.h"
#include "core/config/app_config.h"
#include "core/config/app_settings.h"
#include "core/shell/connection_test.h"
#include "core/shell/main_window_status.h"

namespace zlv::shell {

// An owner window as the portable code carries it: the native handle
// reinterpreted, or null for the main window.
using OwnerWindow = void*;

enum class SettingsInitialPage : std::int32_t {
    CashRegister = 0,
    Folders = 1,
    ReceiptAppearance = 2,
    Testing = 3,
    Application = 4,
};
// The page a value opens: the value when 0..4, else the cash register page.
SettingsInitialPage settingsPageFromValue(std::int32_t value);

// The connected register as the main window knows it.
struct DeviceSummarySnapshot {
    bool identified = false;
    std::string connectionText;
    std::string manufacturer = "DATECS";
    std::string model;
    std::string deviceNumber;
    std::string comPort;
    std::int32_t baudRate = 115200;
    bool isTcp = false;
    std::string tcpHost;
    std::int32_t tcpPort = 0;
};

// What openSettings hands the settings window. The eight callbacks, by the
// names the settings window's own code may know them under:
//   onServiceReport          = requestReport
//   onTestingSell            = submitTestingSell
//   onEngineeringOpenReceipt = submitEngineeringOpenReceipt
//   onTestingDirect          = submitTestingDirect
//   onSaveSettings           = applySettings
//   onStartOrPause           = startOrPauseProcessing
//   onPause                  = pauseProcessing
//   onLog                    = logLine
struct SettingsWindowOptions {
    // Always false in practice: the shell refuses to open the window while
    // processing is armed.
    bool processingArmed = false;
    SettingsInitialPage initialPage = SettingsInitialPage::CashRegister;

    // X report (isZ false) or Z report (isZ true). For a Z report the shell
    // asks first; its boxes are owned by `owner`, or the main window when
    // null. The outcome arrives later as a queued-command notice.
    std::function<void(OwnerWindow owner, bool isZ)> onServiceReport;
    // The testing operations: 2 without queuing while processing is armed,
    // otherwise the queue's answer (0 queued, 1 behind the running job,
    // 3 another testing operation is pending). They return at once.
    std::function<app::QueuedDeviceCommandSubmitDisposition(const app::QueuedTestingSellRequest&)> onTestingSell;
    std::function<app::QueuedDeviceCommandSubmitDisposition(const app::QueuedEngineeringOpenReceiptRequest&)>
        onEngineeringOpenReceipt;
    std::function<app::QueuedDeviceCommandSubmitDisposition(const app::QueuedTestingDirectRequest&)> onTestingDirect;
    // Persists the saved settings and applies them to the application, then
    // re-checks the folders (SettingsWindowLink::notifyFolderCheck). False
    // only when the settings file could not be written; the shell has shown
    // that failure itself.
    std::function<bool(const core::AppSettings&)> onSaveSettings;
    // Starts processing when it is not armed, else pauses it; the outcome
    // arrives as notifyStatus / notifyBusy.
    std::function<void()> onStartOrPause;
    // Pauses processing (the bridge's event logs "bridge paused"), then
    // notifyBusy(false, false).
    std::function<void()> onPause;

    // Whether processing could start with the present settings, and why not.
    bool startAllowed = true;
    std::string startBlockerCode = "ok";
    std::string startBlockerDetail;

    // The register the main window reports as connected, when it is reached
    // with the same connection settings as configured.
    bool endpointKnown = false;
    DeviceEndpoint connectedEndpoint;
    core::AppConfig endpointConfig;

    // One INFO line in the application log.
    std::function<void(std::string_view line)> onLog;

    // The processing status the window's chrome shows (UTF-8).
    bool appStatusOk = false;
    std::string appStatusText;
    std::string appStatusDetail;
};

// What the shell needs of the settings window: run it, and tell an open one
// about the application. The Win32 layer implements it with the real window
// (or a placeholder); tests with a recorder.
class SettingsWindowLink {
public:
    virtual ~SettingsWindowLink() = default;

    // Runs the window modally over the main window. `settings` is the
    // caller's copy, which a successful save overwrites. True when settings
    // were saved; false when another settings window exists (it is brought
    // to the front), it could not be created, or nothing was saved.
    virtual bool runSettingsWindow(core::AppSettings& settings, const SettingsWindowOptions& options) = 0;
    virtual bool isOpen() const = 0;

    // The processing status (posted).
    virtual void notifyStatus(bool ok, std::string_view statusText, std::string_view detail) = 0;
    // The armed and starting flags (posted).
    virtual void notifyBusy(bool armed, bool starting) = 0;
    // The result of a folder re-check (sent synchronously).
    virtual void notifyFolderCheck(bool ok, std::string_view code, std::string_view detail) = 0;
    // The outcome of a queued test sale, register test or engineering open
    // receipt (sent synchronously: the record stays the caller's).
    virtual void deliverTestingSellResult(const app::TestingSellResult& result) = 0;
    virtual void deliverTestingDirectResult(const app::TestingDirectResult& result) = 0;
    virtual void deliverEngineeringResult(const app::EngineeringOpenReceiptResult& result) = 0;
    // An X or Z report was printed: the window checks the register again (posted).
    virtual void notifyReportTaken() = 0;
};

// ---- Helpers of the hand-off -------------------------------------------------

// The label, " appQr=", 1 or 0, " revision=", the revision.
std::string formatSettingsQrTrace(std::string_view label, bool advertisingQrEnabled, std::uint64_t revision);
// "settings-session-create sourceQr=" 1/0 " modelQr=" 1/0.
std::string logSettingsSessionCreate(bool sourceQr, bool modelQr);
// True for an empty text or one of zero digits only.
bool isEmptyOrAllZeros(std::string_view text);

// The snapshot of the main window's register summary; the number is the
// deviceEcc, or probedDeviceEcc when deviceEcc is empty or all zeros.
DeviceSummarySnapshot deviceSummarySnapshot(const DeviceSummary& device, std::int32_t baudRate);
// A tested, Connected endpoint copied from the snapshot ("DATECS" when it
// names no maker).
DeviceEndpoint deviceEndpointFromSummary(const DeviceSummarySnapshot& snapshot);
// The endpoint when the snapshot is an identified, connected register with a
// number, reached with the configured connection (same COM port, or same
// TCP host and port; never for Bluetooth); otherwise nothing.
std::optional<DeviceEndpoint> connectedEndpointFor(const DeviceSummarySnapshot& snapshot,
                                                   const core::AppConfig& config);

}  // namespace zlv::shell
