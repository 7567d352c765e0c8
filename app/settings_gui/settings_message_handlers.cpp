// The window's message handlers and input routers beyond the built-in ones.
#include "app/settings_gui/settings_window_context.h"

namespace zlv::settingsgui {

// settings_register_messages.cpp
std::optional<LRESULT> handleRegisterMessages(SettingsWindowContext&, HWND, UINT, WPARAM, LPARAM);
void installRegisterDebugLine();

// Order matters: messages and keys are offered in the order of registration and the first taker
// wins, so input handling comes before the register messages.
void installSettingsMessageHandlers(SettingsWindowExtensions& extensions) {
    // --- one line per handler or router, each in its own file ---
    installSettingsInputHandlers(extensions);  // settings_input_glue.cpp
    extensions.messageHandlers.push_back(handleRegisterMessages);
    installRegisterDebugLine();
}

const SettingsWindowExtensions& settingsWindowExtensions() {
    // Built on the first call and constant afterwards, so the installation, debug line included,
    // runs once through here.
    static const SettingsWindowExtensions extensions = [] {
        SettingsWindowExtensions e;
        installSettingsMessageHandlers(e);
        return e;
    }();
    return extensions;
}

std::optional<LRESULT> dispatchSettingsMessage(SettingsWindowContext& context, HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
    for (SettingsMessageHandler handler : settingsWindowExtensions().messageHandlers) {
        // An answer of 0 is still an answer and ends the search; only nullopt passes the message
        // on to the next handler.
        if (auto answer = handler(context, window, message, wParam, lParam)) return answer;
    }
    return std::nullopt;
}

bool routeSettingsInput(SettingsWindowContext& context, HWND window, const MSG& msg) {
    for (SettingsInputRouter router : settingsWindowExtensions().inputRouters) {
        // The first router to return true has dealt with the message, and later ones do not see
        // it.
        if (router(context, window, msg)) return true;
    }
    return false;
}

}  // namespace zlv::settingsgui
