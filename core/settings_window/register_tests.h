#pragma once
// The register tests and the test sale of the Testing page: which guards
// run, the request each one builds, its confirmation, its hand-over to the
// application's queue and the awaited outcome. Nothing here talks to the
// register; the bridge worker runs the request later and the outcome comes
// back as a window message whose key must match the awaited one.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/bridge/queued_command.h"
#include "core/config/app_config.h"
#include "core/service/service_console.h"
#include "core/service/testing_direct.h"
#include "core/settings_window/connection_check.h"
#include "ui/check_message.h"
#include "ui/message_box_spec.h"
#include "ui/text_catalog.h"

namespace zlv::settingswin {

using app::QueuedTestingDirectRequest;
using app::QueuedTestingSellRequest;
using app::TestingOperationKind;

// A process-wide request key: the decimal text of a counter incremented
// before use, so the first key is "1".
class RequestKeyCounter {
public:
    std::string next() { return std::to_string(value_.fetch_add(1) + 1); }

private:
    std::atomic<std::uint32_t> value_{0};
};
RequestKeyCounter& registerTestKeys();
RequestKeyCounter& testSaleKeys();

// Every byte below 32 and 127 as a blank: a pasted TAB or line break must not
// add or shift fields of the register command (54, 49) it travels in.
std::string blankControlUnits(std::string_view text);

// The register test of a Testing page button (23, 24, 26..31); none for others.
std::optional<TestingOperationKind> registerTestKindForControl(std::int32_t controlId);
// The console operation checked before anything is built.
app::ConsoleOperation consoleOperationForTest(TestingOperationKind kind);
// "Send a cash payment without closing the receipt." and the like.
ui::UiTextId registerTestDescriptionId(TestingOperationKind kind);
// What the kind says when its payload cannot be built (609, 385, 639, 391).
ui::UiTextId registerTestInputProblemId(TestingOperationKind kind);

// The payload of a register test from the console's inputs; none when an
// amount, the text or the correction value is missing or invalid.
std::optional<QueuedTestingDirectRequest> buildRegisterTestRequest(TestingOperationKind kind,
                                                                   const app::ServiceConsoleModel& console,
                                                                   std::string key);
// Yes/No box: 397, a blank line, the kind's description (and the amount).
ui::MessageBoxSpec registerTestConfirmation(const QueuedTestingDirectRequest& request, std::string_view language);

// A new message in the error style: caption, and the text as headline and body.
ui::SettingsCheckMessage errorCheckMessage(std::u16string caption, std::u16string text);

// What the window lends the actions (GUI thread only).
class TestingActionsHost {
public:
    virtual ~TestingActionsHost() = default;
    virtual bool busy() const = 0;  // processing armed or starting
    virtual void collectSettings() = 0;
    virtual app::ServiceConsoleInputs testingPageTexts() = 0;
    virtual const core::AppConfig& editedConfig() const = 0;
    virtual const core::AppConfig& sourceConfig() const = 0;  // the settings the window was opened with
    virtual std::int32_t defaultDepartment() const = 0;
    virtual std::string language() const = 0;
    virtual std::int32_t ask(const ui::MessageBoxSpec& box) = 0;
    virtual void showCheckMessage(ui::SettingsCheckMessage message) = 0;
    virtual void layoutCheckPanel() = 0;
    virtual void relayoutAndRepaint() = 0;
    // None when the application gave no callback; else the queue's answer
    // (0 queued, 1 behind the running job, 2 and 3 not queued).
    virtual std::optional<std::int32_t> submitTestingDirect(const QueuedTestingDirectRequest& request) = 0;
    virtual std::optional<std::int32_t> submitTestingSell(const QueuedTestingSellRequest& request) = 0;
};

// The register test of a kind, from the guards to the submission.
void runRegisterTest(TestingActionsHost& host, SettingsWindowState& state, TestingOperationKind kind);
// The test sale of the item in the form.
void runRealFiscalSale(TestingActionsHost& host, SettingsWindowState& state);
// The no-connection outcome (title 611 or 395): the tested connection is forgotten.
void showTestBlocked(TestingActionsHost& host, SettingsWindowState& state, ui::UiTextId titleId);

// An outcome message (WM_APP+43, +47) counts when nothing is awaited or its
// key is the awaited one.
bool acceptQueuedOutcome(std::string_view pendingSaleKey, std::string_view resultKey);
// Closing waits while a queued result is awaited (text 404).
bool closeMustWait(const app::ServiceConsoleModel& console, std::string_view pendingSaleKey);

}  // namespace zlv::settingswin
