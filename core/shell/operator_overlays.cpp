/*
 * Links the shell model and the operator actions to the painted overlays, in both directions.
 * Before a paint, addOperatorOverlays copies the overlay state into the input; afterwards
 * keepRecoveryCardScroll stores the scroll values the paint settled on. Clicks are matched against
 * the rectangles of that paint, and wheel turns against its scroll limit.
 */
#include "core/shell/shell_model.h"
#include "core/shell/operator_overlays.h"

#include <algorithm>
#include <system_error>

namespace zlv::shell {

void addOperatorOverlays(const ShellModel& model, const OperatorActions& actions, MainWindowPaintInput& input) {
    input.recoveryCardShown = model.recoveryCardShown;
    input.recoveryCardScroll = model.recoveryCardScroll;
    input.connectedEcc = model.connectedEcc();
    input.unfinishedJobs.shown = model.unfinishedJobsListShown;
    input.unfinishedJobs.notice = model.unfinishedJobsNotice;
    // The entries are rebuilt from the model, so a reused input does not collect them twice.
    input.unfinishedJobs.entries.clear();
    const std::vector<bool> needsCard = actions.entriesNeedingRecoveryCard();
    for (std::size_t i = 0; i < model.unfinishedJobs.size(); ++i) {
        const UnfinishedJobEntry& e = model.unfinishedJobs[i];
        UnfinishedJobEntryView v;
        v.originalInputName = e.originalInputName;
        v.matchesWaitingJob = e.matchesWaitingJob;
        v.datecsCommandCode = e.datecsCommandCode;
        v.slipNumber = e.slipNumber;
        v.zReportNumber = e.zReportNumber;
        v.paymentCode = e.intendedPaymentCode;
        // The flags match the entries by index; a missing flag counts as false instead of being
        // read past the end.
        v.needsRecoveryCard = i < needsCard.size() && needsCard[i];
        input.unfinishedJobs.entries.push_back(std::move(v));
    }
}

bool routeOverlayClick(OperatorActions& actions, const ShellModel& model, const MainWindowPaintOutput& paint, float x,
                       float y) {
    // The card is tested before the list, so it gets the click when both are shown.
    if (model.recoveryCardShown) {
        if (paint.recoveryCheckRect.contains(x, y)) {
            actions.startPreservedReceiptCheck();
        } else if (paint.recoveryMoveRect.contains(x, y)) {
            // While a receipt check runs, the click is swallowed: the job is not moved and the
            // card stays open.
            if (!model.preservedCheckRunning) actions.movePreservedJobToError(true);
        } else if (paint.recoveryCloseRect.contains(x, y) || !paint.recoveryCardRect.contains(x, y)) {
            actions.hideRecoveryCard();
        }
        return true;
    }
    if (model.unfinishedJobsListShown) {
        // The rectangle's index is passed on as the entry's index, so both must keep the same
        // order.
        for (std::size_t i = 0; i < paint.unfinishedJobItemRects.size(); ++i) {
            if (paint.unfinishedJobItemRects[i].contains(x, y)) {
                actions.onUnfinishedJobEntry(i);
                return true;
            }
        }
        if (paint.unfinishedJobsOpenFolderRect.contains(x, y)) {
            actions.openInputFolder();
        } else if (paint.unfinishedJobsCloseRect.contains(x, y) || !paint.unfinishedJobsCardRect.contains(x, y)) {
            actions.dismissUnfinishedJobsList();
        }
        return true;
    }
    return false;
}

bool scrollRecoveryCard(ShellModel& model, std::int32_t wheelDelta) {
    if (!model.recoveryCardShown || model.recoveryCardMaxScroll <= 0) return false;
    // A delta of 120 gives -32, towards the top; -240 gives +64.
    const float step = -32.0f * static_cast<float>(wheelDelta) / 120.0f;
    const float next = std::clamp(model.recoveryCardScroll + step, 0.0f, model.recoveryCardMaxScroll);
    // At either end the clamp returns the current value, so no repaint is requested.
    if (next == model.recoveryCardScroll) return false;
    model.recoveryCardScroll = next;
    model.effects().invalidate();
    return true;
}

void keepRecoveryCardScroll(ShellModel& model, const MainWindowPaintOutput& paint) {
    model.recoveryCardScroll = paint.recoveryCardScroll;
    model.recoveryCardMaxScroll = paint.recoveryCardMaxScroll;
}

}  // namespace zlv::shell
