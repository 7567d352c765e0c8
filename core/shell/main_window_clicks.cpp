/*
 * Maps a point to a meaning without changing any state, using the layout and the record of the
 * last paint. Both functions rely on that record being current, since the rectangles and enabled
 * flags come from it. The click function returns an action for the caller to carry out; the cursor
 * function answers only whether to show the hand.
 */
#include "core/shell/main_window_clicks.h"

namespace zlv::shell {

MainWindowClickAction mainWindowClickAction(const MainWindowClickContext& context, float x, float y) {
    const MainWindowHit hit = context.layout.hitTest(x, y);
    if (hit == MainWindowHit::JobsPill) return MainWindowClickAction::UnfinishedJobsIndicator;
    const MainWindowPaintOutput& painted = context.painted;
    // The painted action lies over the layout and takes the click. An unknown kind ends in None
    // and does not fall through to the element beneath.
    if (painted.secondaryActionShown && painted.secondaryActionRect.contains(x, y)) {
        switch (painted.secondaryActionKind) {
            case NoticeAction::PrintZReport: return MainWindowClickAction::PrintZReportFromNotice;
            case NoticeAction::CheckOpenReceipt: return MainWindowClickAction::CheckOpenReceiptFromNotice;
            default: return MainWindowClickAction::None;
        }
    }
    switch (hit) {
        case MainWindowHit::StartButton:
            return painted.startButtonEnabled ? MainWindowClickAction::ToggleProcessing : MainWindowClickAction::None;
        case MainWindowHit::DeviceArea:
        case MainWindowHit::SettingsButton: return MainWindowClickAction::OpenSettings;
        case MainWindowHit::InputFolderLink: return MainWindowClickAction::OpenInputFolder;
        case MainWindowHit::OutputFolderLink: return MainWindowClickAction::OpenOutputFolder;
        case MainWindowHit::TestConnectionButton:
            if (painted.testConnectionEnabled) return MainWindowClickAction::StartConnectionTest;
            // A disabled button still reports a click while the bridge is busy, so that the
            // refusal can be explained.
            return context.bridgeBusy ? MainWindowClickAction::ConnectionTestRefusedBusy : MainWindowClickAction::None;
        case MainWindowHit::LogButton: return MainWindowClickAction::OpenLogFolder;
        default: return MainWindowClickAction::None;
    }
}

bool mainWindowWantsHandCursor(const MainWindowLayout& layout, const MainWindowPaintOutput& painted, float x, float y) {
    const auto in = [x, y](const RectF& r) { return r.contains(x, y); };
    // An open card hides what is under it: a folder link beneath gives no hand. The recovery card
    // goes before the jobs list.
    if (painted.recoveryCardRect.counts()) {
        return in(painted.recoveryCheckRect) || in(painted.recoveryMoveRect) || in(painted.recoveryCloseRect);
    }
    if (painted.unfinishedJobsCardRect.counts()) {
        for (const RectF& r : painted.unfinishedJobItemRects) {
            if (in(r)) return true;
        }
        return in(painted.unfinishedJobsOpenFolderRect) || in(painted.unfinishedJobsCloseRect);
    }
    const MainWindowHit hit = layout.hitTest(x, y);
    return hit == MainWindowHit::InputFolderLink || hit == MainWindowHit::OutputFolderLink ||
           hit == MainWindowHit::JobsPill;
}

}  // namespace zlv::shell
