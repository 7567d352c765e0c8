#pragma once

// What a click or the pointer means on the main window, decided from the
// laid-out window and what the last paint showed. The Win32 glue only
// carries the action out; the operator overlays (message boxes, the
// recovery card, the unfinished-jobs list) take their clicks before this.

#include <cstdint>

#include "core/shell/main_window_layout.h"
#include "core/shell/main_window_paint.h"

namespace zlv::shell {

enum class MainWindowClickAction : std::int32_t {
    None = 0,
    UnfinishedJobsIndicator,     // the "Unresolved jobs" pill
    PrintZReportFromNotice,      // the notice's secondary action, kind 1
    CheckOpenReceiptFromNotice,  // the notice's secondary action, kind 2
    ToggleProcessing,
    OpenSettings,  // the device area and the settings button
    OpenInputFolder,
    OpenOutputFolder,
    StartConnectionTest,
    ConnectionTestRefusedBusy,  // the test button while a job or command runs
    OpenLogFolder,
};

struct MainWindowClickContext {
    const MainWindowLayout& layout;        // the window's current layout
    const MainWindowPaintOutput& painted;  // what the last paint showed
    bool bridgeBusy = false;
};

// The one table from a point (DIP) to an action, in the order the window
// takes them: the unfinished-jobs indicator, the notice's secondary action,
// then the laid-out elements.
MainWindowClickAction mainWindowClickAction(const MainWindowClickContext& context, float x, float y);

// The hand cursor over what a click opens: the actions of the recovery card
// and of the unfinished-jobs list while one is shown, otherwise the folder
// links and the unfinished-jobs indicator (the buttons keep the arrow).
bool mainWindowWantsHandCursor(const MainWindowLayout& layout, const MainWindowPaintOutput& painted, float x, float y);

}  // namespace zlv::shell
