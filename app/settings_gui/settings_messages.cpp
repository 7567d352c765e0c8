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
    MSG msg;
    for (const auto& [message, freer] : copy) {
        while (PeekMessageW(&msg, nullptr, message, message, PM_REMOVE)) {
            if (msg.lParam != 0 && freer) freer(msg.lParam);
        }
    }
    while (PeekMessageW(&msg, nullptr, kMsgBusy, kMsgBusy, PM_REMOVE)) {
    }
}

}  // namespace zlv::settingsgui
