#pragma once
// The main window's card for a preserved job whose last command may have
// changed the register's fiscal state: model, check-result text and geometry.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/jobstore/job_record.h"
#include "core/service/preserved_receipt_check.h"
#include "core/shell/main_window_layout.h"
#include "core/util/clock.h"

namespace zlv::shell {

using app::PreservedReceiptVerdict;

struct RecoveryCardModel {
    bool visible = false;
    bool checkEnabled = true;
    bool moveEnabled = false;
    bool checking = false;
    bool laterEnabled = true;
    std::string inputName;
    std::string slipNumber;
    std::string datecsCommandCode;
    std::string deviceResultCode;
    core::WaitingReason reason = core::WaitingReason::FailureAfterPossibleOpenReceipt;
    std::int32_t messageTextId = 593;
    PreservedReceiptVerdict verdict = PreservedReceiptVerdict::NotChecked;
    // A sale the register refused for a due Z report: nothing of it was
    // printed and a start without a due Z report prints it once. Its card
    // leads to "Later" (take the Z report, then start), not to the error folder.
    bool keptForZReport = false;
    // Its file is gone (its record was damaged, or the file is no longer
    // where the record says): the move removes it from the store's list,
    // nothing goes to the error folder.
    bool noJobFile = false;
    // The job's register is known and another one is connected: the card
    // says which register it waits for and offers no check and no move.
    bool otherRegister = false;
    std::string expectedEcc;
    // A later receipt was seen on the job's register: its slip number no
    // longer tells which receipt may be open.
    bool laterReceiptSeen = false;
    // Another bridge holds the job store: the card is shown read-only with a
    // line naming what holds it (heldBy: "<folder> (process N)").
    bool heldElsewhere = false;
    std::string heldBy;
    // Processing runs (a kept job that does not stop it): a check that
    // proved nothing does not say that processing stays stopped.
    bool processingRunning = false;
};

// What the card knows besides the job and the last check.
struct RecoveryCardFacts {
    std::string connectedEcc;  // the connected register's number, or empty
    bool laterReceiptSeen = false;
    bool jobFileMissing = false;  // the last look found no file of the job
    bool processingRunning = false;
};

// Whether a check's verdict proves that no receipt of the job is open: a
// closed receipt on the job's own register, or, for a job that names no
// register, a read of the connected one that found no document open. No
// answer, an error answer, an open receipt or another register prove
// nothing.
bool verdictProvesNoOpenReceipt(const core::WaitingJobState& job, PreservedReceiptVerdict verdict);

// When the job came into the job store, as local time "YYYY-MM-DD HH:MM":
// the time its record was made, else the time in its store id; empty when
// neither is known, and for a claim file an earlier version left (taken in
// long after it was claimed, perhaps).
std::string keptJobClaimTimeText(const core::WaitingJobState& job, const core::Clock& clock);
// "claimed <time>" in the language, the time never parted by a line break.
std::u16string claimedAtText(std::string_view time, std::string_view language);

// Waits for the 72-hour check again: reason mev_blocked_72h or its code.
bool isMevBlockedJob(const core::WaitingJobState& job);

// Visible for every kept job but one stopped by the 72-hour block (its stop
// notice handles it). Move (or, for a job without its file, the removal
// from the list) needs a check whose verdict proves no receipt of the job
// open (verdictProvesNoOpenReceipt).
RecoveryCardModel buildRecoveryCardModel(const std::optional<core::WaitingJobState>& waitingJob,
                                         PreservedReceiptVerdict verdict, bool checking,
                                         const RecoveryCardFacts& facts = {});
// The explanation under the job's details: its message text, and for a sale
// kept for the Z report on its own register what the next start does.
std::u16string formatRecoveryCardExplanation(const RecoveryCardModel& model, std::string_view language);
// The footer: the check's result, or what the operator can do now.
std::u16string formatRecoveryCardText(const RecoveryCardModel& model, std::string_view language);

// Measured row heights; a value not above 0 was not measured (the first
// three then take 24, 8 and 22; a detail row or the footer is absent).
struct RecoveryCardRowHeights {
    float titleHeight = 0;
    float titleGap = 0;
    float messageHeight = 0;
    float detailHeight1 = 0;
    float detailHeight2 = 0;
    float detailHeight3 = 0;
    float detailHeight4 = 0;
    float footerHeight = 0;
};

struct RecoveryCardLayout {
    float cardWidth = 0;
    float cardHeight = 0;
    RectF cardRect;
    RectF contentRect;
    RectF titleRect;
    RectF messageRect;
    RectF detailRects[4];
    RectF footerRect;
    RectF checkButtonRect;
    RectF moveButtonRect;
    RectF laterButtonRect;
    float contentHeight = 0;
    float viewportHeight = 0;
    float maxScroll = 0;
    float scroll = 0;
    float buttonsTop = 0;
    bool scrollable = false;
};

RecoveryCardLayout layoutRecoveryCard(float width, float height, const RecoveryCardRowHeights& rows, float scroll);

}  // namespace zlv::shell
