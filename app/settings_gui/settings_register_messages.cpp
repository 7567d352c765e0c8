// The settings window's messages from the shell's bridge-event handler and
// from its own runner: the outcomes of a queued test sale (WM_APP+43), an
// engineering open receipt (+46) and a register test (+47), sent
// synchronously with the sender's record, and the automatic connection check
// (+48 from the runner on the Testing page, +49 from the shell). The COM port
// list and the connection check come back through the window's worker
// completion; their generations drop a stale or late result there.
#include <windows.h>

#include <string>

#include "app/settings_gui/settings_messages.h"
#include "app/settings_gui/settings_window_context.h"
#include "core/bridge/queued_command.h"
#include "core/settings_window/cash_register_page.h"
#include "core/settings_window/testing_page_controller.h"
#include "core/util/text.h"

namespace zlv::settingsgui {

std::optional<LRESULT> handleRegisterMessages(SettingsWindowContext& context, HWND, UINT message, WPARAM,
                                              LPARAM lParam) {
    settingswin::SettingsWindowModel& model = context.model;
    switch (message) {
        case kMsgTestingSellResult:
            if (const auto* result = reinterpret_cast<const app::TestingSellResult*>(lParam)) {
                settingswin::onTestingSellOutcome(model, *result);
            }
            return 0;
        case kMsgEngineeringResult:
            if (const auto* result = reinterpret_cast<const app::EngineeringOpenReceiptResult*>(lParam)) {
                settingswin::onEngineeringOutcome(model, *result);
            }
            return 0;
        case kMsgTestingDirectResult:
            if (const auto* result = reinterpret_cast<const app::TestingDirectResult*>(lParam)) {
                settingswin::onTestingDirectOutcome(model, *result);
            }
            return 0;
        case kMsgAutomaticCheck:
        case kMsgAutomaticCheckFromShell:
            if (!model.state.closing) settingswin::runAutomaticCheck(model);
            return 0;
        default: return std::nullopt;
    }
}

// The follow-up guard's one line goes to the debugger.
void installRegisterDebugLine() {
    static const bool installed = [] {
        settingswin::setDebugLineSink([](std::string_view line) {
            const std::u16string wide = core::utf8ToWide(line);
            OutputDebugStringW(reinterpret_cast<const wchar_t*>(wide.c_str()));
        });
        return true;
    }();
    (void)installed;
}

}  // namespace zlv::settingsgui
