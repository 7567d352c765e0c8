/*
 * Turns the shell's facts into the layout's input in two steps: codes and counts are first
 * condensed into a snapshot, then the snapshot decides which cards and rows get room. Nothing is
 * stored between calls.
 */
#include "core/shell/main_window_snapshot.h"

#include <algorithm>

#include "core/shell/main_window_texts.h"

namespace zlv::shell {

bool isFolderProblemCode(std::string_view code) {
    return code == "input_folder_unavailable" || code == "input_folder_not_writable" ||
           code == "output_folder_unavailable" || code == "error_folder_unavailable" ||
           code == "log_folder_unavailable" || code == "archive_folder_unavailable";
}

MainWindowStatusSnapshot buildStatusSnapshot(const MainWindowStatusFacts& facts) {
    MainWindowStatusSnapshot s;
    s.armed = facts.armed;
    s.hasBlockReason = !facts.blockReasonCode.empty();
    s.blockReasonLines = isFolderProblemCode(facts.blockReasonCode) ? 2 : 1;
    // Counts what visibleAdvisories leaves: with "z_report_required" as block reason, the
    // advisories "z_report_required" and "ej_full" count as 1.
    s.advisoryCount = static_cast<std::int32_t>(visibleAdvisories(facts.blockReasonCode, facts.advisoryReasons).size());
    s.staleClaimCount = facts.staleClaimCount;
    s.recoveryPending = facts.recoveryAttention || facts.unresolvedRecoveryCount > 0;
    return s;
}

MainWindowLayoutInput layoutInputFromSnapshot(const MainWindowStatusSnapshot& s) {
    MainWindowLayoutInput in;
    // hasBlockReason can be true while armed, so the card is ruled out here, not in the snapshot.
    in.blockerCard = s.hasBlockReason && !s.armed;
    in.blockerLines = in.blockerCard ? std::max(1, s.blockReasonLines) : 0;
    in.advisoryCount = std::max(0, s.advisoryCount);
    in.jobsPill = s.staleClaimCount > 0 || s.recoveryPending;
    in.activityRow = true;
    return in;
}

}  // namespace zlv::shell
