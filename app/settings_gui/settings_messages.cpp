#include "app/settings_gui/settings_messages.h"

#include <functional>
#include <map>
#include <mutex>

namespace zlv::settingsgui {
namespace {

std::mutex& tableMutex() {
    static std::mutex m;
    return m;
}

std::map<UINT, PayloadFreer>& table() {
    static std::map<UINT, PayloadFreer> t = {
        {kMsgAppStatus, [](LPARAM p) { delete reinterpret_cast<AppStatusMessage*>(p); }},
        {kMsgFolderCheck, [](LPARAM p) { delete reinterpret_cast<AppStatusMessage*>(p); }},
        {kMsgWorkerDone, [](LPARAM p) { delete reinterpret_cast<std::function<void()>*>(p); }},
    };
    return t;
}

}  // namespace

void registerSettingsPayloadMessage(UINT message, PayloadFreer freer) {
    std::lock_guard<std::mutex> lock(tableMutex());
    table()[message] = freer;
}

bool freeSettingsPayload(UINT message, LPARAM payload) {
    PayloadFreer freer = nullptr;
    {
        std::lock_guard<std::mutex> lock(tableMutex());
        const auto it = table().find(message);
        if (it == table().end()) return false;
        freer = it->second;
    }
    if (payload != 0 && freer) freer(payload);
    return true;
}

void drainSettingsMessages() {
    std::map<UINT, PayloadFreer> copy;
    {
        std::lock_guard<std::mutex> lock(tableMutex());
        copy = table();
    }
    // Wine hands a pending WM_QUIT to a PeekMessage of any filter: it is
    // kept and posted again, so that the program still ends (the main
    // window may have gone, at the end of the session, while this window
    // was open).
    bool quit = false;
    WPARAM quitCode = 0;
    MSG msg;
    auto take = [&](UINT message, const PayloadFreer& freer) {
        while (!quit && PeekMessageW(&msg, nullptr, message, message, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                quitCode = msg.wParam;
                break;
            }
            if (msg.lParam != 0 && freer) freer(msg.lParam);
        }
    };
    for (const auto& [message, freer] : copy) take(message, freer);
    take(kMsgBusy, nullptr);
    if (quit) PostQuitMessage(static_cast<int>(quitCode));
}

}  // namespace zlv::settingsgui
