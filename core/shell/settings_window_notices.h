#pragma once
// What the shell tells an open settings window while its modal loop runs:
// the ShellEffects hooks settingsWindowBusy, settingsWindowStatus,
// settingsWindowTestingResult and settingsWindowReportTaken, forwarded to the
// window's link. Without a link, or with no window open, nothing happens.
//
// GUI thread only.

#include <string_view>

#include "core/bridge/bridge_event.h"
#include "core/shell/settings_handoff.h"

namespace zlv::shell {

class SettingsWindowNotices {
public:
    void setLink(SettingsWindowLink* link) { link_ = link; }

    // Processing started or starting (WM_APP+44 on Windows).
    void busy(bool armed, bool starting);
    // The processing status with its blocker code (WM_APP+42).
    void status(bool armed, std::string_view code, std::string_view detail);
    // A queued-command outcome event: the one testing result it carries goes
    // to the window (test sale WM_APP+43, register test +47, engineering
    // open receipt +46). False when it carried none or no window was open.
    bool testingResult(const app::BridgeEvent& event);
    // An X or Z report was taken (WM_APP+49).
    void reportTaken();

private:
    SettingsWindowLink* open() const { return link_ != nullptr && link_->isOpen() ? link_ : nullptr; }

    SettingsWindowLink* link_ = nullptr;
};

}  // namespace zlv::shell
