#include "core/shell/recovery_card.h"

#include <algorithm>
#include <chrono>

#include "core/util/text.h"
#include "device/datecs/command_codes.h"
#include "device/datecs/error_codes.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"

namespace zlv::shell {
namespace {

constexpr ui::UiTextId kTextJobWaitsForItsRegister = 587;
constexpr ui::UiTextId kTextKeptSalePrintedOnce = 741;
constexpr ui::UiTextId kTextSaleWaitsForItsRegister = 742;
constexpr ui::UiTextId kTextCheckBeforeMovingKeptSale = 743;
constexpr ui::UiTextId kTextReceiptMayBeOpenSlip = 744;
constexpr ui::UiTextId kTextHeldByOtherBridge = 785;
constexpr ui::UiTextId kTextReceiptMayBeOpen = 745;
constexpr ui::UiTextId kTextZReportRefused = 763;
constexpr ui::UiTextId kTextNoReceiptOnConnected = 770;
constexpr ui::UiTextId kTextCheckConnectionThenAgain = 771;
constexpr ui::UiTextId kTextResolveOnRegisterThenAgain = 772;
constexpr ui::UiTextId kTextFileGoneOutcomeUnknown = 773;
constexpr ui::UiTextId kTextCheckThenRemove = 774;
constexpr ui::UiTextId kTextClaimedAt = 775;
constexpr ui::UiTextId kTextNotConfirmed = 583;
constexpr ui::UiTextId kTextNotConfirmedWhileRunning = 786;

}  // namespace

bool isMevBlockedJob(const core::WaitingJobState& job) {
    return job.reason == core::WaitingReason::MevBlocked72h || job.reasonCode == "mev_blocked_72h";
}

bool verdictProvesNoOpenReceipt(const core::WaitingJobState& job, PreservedReceiptVerdict verdict) {
    if (verdict == PreservedReceiptVerdict::NoOpenReceipt) return true;
    return job.expectedEcc.empty() && verdict == PreservedReceiptVerdict::NoOpenReceiptOnConnected;
}

namespace {

// Seconds since the Unix epoch of "YYYY-MM-DDTHH:MM:SS" (what follows is
// not read), or nothing.
std::optional<std::int64_t> unixSecondsOfUtcText(std::string_view t) {
    if (t.size() < 19 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':') {
        return std::nullopt;
    }
    auto number = [&](std::size_t at, std::size_t digits) -> std::int64_t {
        std::int64_t v = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            if (t[i] < '0' || t[i] > '9') return -1;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    const std::int64_t y = number(0, 4), mo = number(5, 2), d = number(8, 2);
    const std::int64_t h = number(11, 2), mi = number(14, 2), se = number(17, 2);
    if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 60) {
        return std::nullopt;
    }
    // Days from the civil date (proleptic Gregorian).
    const std::int64_t yy = y - (mo <= 2 ? 1 : 0);
    const std::int64_t era = yy / 400;
    const std::int64_t yoe = yy - era * 400;
    const std::int64_t doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = era * 146097 + doe - 719468;
    return days * 86400 + h * 3600 + mi * 60 + se;
}

// The milliseconds of a store id "job-<ms>-<n>", or nothing.
std::optional<std::int64_t> unixSecondsOfJobId(std::string_view id) {
    if (id.rfind("job-", 0) != 0) return std::nullopt;
    const std::size_t dash = id.find('-', 4);
    if (dash == std::string_view::npos || dash == 4 || dash - 4 > 15) return std::nullopt;
    std::int64_t ms = 0;
    for (std::size_t i = 4; i < dash; ++i) {
        if (id[i] < '0' || id[i] > '9') return std::nullopt;
        ms = ms * 10 + (id[i] - '0');
    }
    // A legacy id carries no time ("job-0-...").
    if (ms <= 0) return std::nullopt;
    return ms / 1000;
}

std::string twoDigits(std::int32_t v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

std::u16string claimedAtText(std::string_view time, std::string_view language) {
    std::u16string t = core::widenUtf8(time);
    std::replace(t.begin(), t.end(), u' ', u'\u00A0');
    return ui::formatNamedPlaceholders(ui::uiText(kTextClaimedAt, language), {{u"time", t}});
}

std::string keptJobClaimTimeText(const core::WaitingJobState& job, const core::Clock& clock) {
    // A claim file an earlier version left: its record and id were made when
    // the start-up pass took it in, and when the sale was claimed is not known.
    if (job.reasonCode == "legacy_stale_claim") return {};
    std::optional<std::int64_t> seconds = unixSecondsOfUtcText(job.createdUtc);
    if (!seconds) seconds = unixSecondsOfJobId(job.jobId);
    // Before 2001 no job of this program was claimed: no time to show.
    constexpr std::int64_t kEarliest = 978307200;
    if (!seconds || *seconds < kEarliest) return {};
    const core::CivilTime t = clock.toLocal(std::chrono::system_clock::time_point(std::chrono::seconds(*seconds)));
    return std::to_string(t.year) + "-" + twoDigits(t.month) + "-" + twoDigits(t.day) + " " + twoDigits(t.hour) + ":" +
           twoDigits(t.minute);
}

namespace {

// The sale the register refused at its first fiscal command for a due Z
// report: the record proves nothing was printed, and the kept-for-Z re-run
// prints it once.
bool keptForDueZReport(const core::WaitingJobState& wj) {
    return wj.reason == core::WaitingReason::ZReportRequired && wj.reasonCode == "z_report_required" &&
           core::provesNothingPrinted(wj);
}

void applyFacts(RecoveryCardModel& m, const core::WaitingJobState& wj, const RecoveryCardFacts& facts) {
    if (facts.jobFileMissing && !m.noJobFile) {
        // Its record is whole, its file is gone: there is nothing to move.
        m.noJobFile = true;
        if (m.messageTextId == 727) m.messageTextId = kTextFileGoneOutcomeUnknown;
    }
    m.expectedEcc = wj.expectedEcc;
    m.laterReceiptSeen = facts.laterReceiptSeen;
    m.processingRunning = facts.processingRunning;
    m.otherRegister = !wj.expectedEcc.empty() && !facts.connectedEcc.empty() && wj.expectedEcc != facts.connectedEcc;
    if (m.otherRegister) {
        // Nothing on this card can be done on another register.
        m.checkEnabled = false;
        m.moveEnabled = false;
    }
}

RecoveryCardModel baseModel(const std::optional<core::WaitingJobState>& wj, PreservedReceiptVerdict verdict,
                            bool checking) {
    RecoveryCardModel m;
    // A job stopped by the 72-hour block has its own notice (Check again).
    if (!wj || isMevBlockedJob(*wj)) return m;
    m.visible = true;
    if (!core::mutationMayHaveHappened(wj->reason)) {
        // Every other kept job: nothing says a fiscal command may have run,
        // or nothing was recorded at all. After a read-only check that found
        // no open receipt it may go to the error folder (the operator is
        // asked first); it is never printed again from here.
        // A job without its file (its record was damaged) by its folder.
        m.inputName = wj->originalInputName.empty() ? wj->jobId : wj->originalInputName;
        m.noJobFile = wj->originalInputName.empty() && wj->claimPath.empty();
        m.slipNumber = wj->slipNumber;
        m.datecsCommandCode = wj->datecsCommandCode;
        m.deviceResultCode = wj->deviceResultCode;
        m.reason = wj->reason;
        // "Nothing was printed" only where the record proves it: the bridge
        // wrote it after the register refused the job's first fiscal
        // command. A rebuilt, damaged, interrupted or legacy record, or one
        // whose register may have acted, has an unknown outcome.
        // One that names no command of the register was never sent (769).
        m.messageTextId = core::provesNothingPrinted(*wj) ? (core::provesNeverSent(*wj) ? 769 : 726)
                          : m.noJobFile                   ? kTextFileGoneOutcomeUnknown
                                                          : 727;
        m.keptForZReport = keptForDueZReport(*wj);
        m.verdict = verdict;
        m.checking = checking;
        m.checkEnabled = !checking;
        m.moveEnabled = !checking && verdictProvesNoOpenReceipt(*wj, verdict);
        return m;
    }
    m.inputName = wj->originalInputName.empty() ? wj->jobId : wj->originalInputName;
    m.slipNumber = wj->slipNumber;
    m.datecsCommandCode = wj->datecsCommandCode;
    m.deviceResultCode = wj->deviceResultCode;
    m.reason = wj->reason;
    const bool nap = m.reason == core::WaitingReason::NapEmptyData || wj->reasonCode == "nap_empty_data" ||
                     m.deviceResultCode == std::to_string(device::datecs::kErrNapEmptyData);
    // A Z report from a job file that the register refused as the job's
    // first command that may change it: the record proves no receipt came
    // of it, and a report opens none.
    const bool zReportRefused = wj->mutationSafety == core::MutationSafety::NoMutationOccurred &&
                                wj->datecsCommandCode == std::to_string(device::datecs::kCmdXZReport);
    const bool provenClosed = verdictProvesNoOpenReceipt(*wj, verdict);
    // The register refused the receipt's opening with a code (a wrong
    // operator password): no receipt was opened.
    const bool openingRefused = wj->mutationSafety == core::MutationSafety::NoMutationOccurred &&
                                wj->datecsCommandCode == std::to_string(device::datecs::kCmdOpenFiscalReceipt);
    if (nap) {
        m.messageTextId = verdict == PreservedReceiptVerdict::ReceiptOpen ? 600 : provenClosed ? 599 : 598;
    } else if (zReportRefused) {
        m.messageTextId = kTextZReportRefused;
    } else if (openingRefused) {
        m.messageTextId = 726;
    } else {
        switch (m.reason) {
            case core::WaitingReason::AmbiguousPostMutation: m.messageTextId = 594; break;
            case core::WaitingReason::IndeterminateDeviceStillWorking: m.messageTextId = 595; break;
            case core::WaitingReason::DeviceRefusedNoErrorCode: m.messageTextId = 596; break;
            default: m.messageTextId = 593; break;
        }
    }
    m.verdict = verdict;
    m.checking = checking;
    m.laterEnabled = true;
    m.checkEnabled = !checking;
    // Without the register's number the check can never prove the receipt
    // closed on the job's register: a read of the connected one that found
    // no document open has to do, or the job could never leave the store.
    m.moveEnabled = !checking && provenClosed;
    return m;
}

}  // namespace

RecoveryCardModel buildRecoveryCardModel(const std::optional<core::WaitingJobState>& wj,
                                         PreservedReceiptVerdict verdict, bool checking,
                                         const RecoveryCardFacts& facts) {
    RecoveryCardModel m = baseModel(wj, verdict, checking);
    if (m.visible) applyFacts(m, *wj, facts);
    return m;
}

std::u16string formatRecoveryCardExplanation(const RecoveryCardModel& m, std::string_view language) {
    std::u16string text = ui::uiText(m.messageTextId, language);
    // What the next start does with it; on another register the footer
    // says where it is printed instead.
    if (m.keptForZReport && !m.otherRegister) {
        text += u'\n';
        text += ui::uiText(kTextKeptSalePrintedOnce, language);
    }
    return text;
}

std::u16string formatRecoveryCardText(const RecoveryCardModel& m, std::string_view language) {
    if (m.heldElsewhere) {
        return ui::formatNamedPlaceholders(ui::uiText(kTextHeldByOtherBridge, language),
                                           {{u"path", core::widenUtf8(m.heldBy)}});
    }
    const std::u16string slip = core::widenUtf8(m.slipNumber);
    if (m.otherRegister) {
        // Which register the job waits for: a kept sale is printed there
        // once, so it is not entered again here.
        return ui::formatNamedPlaceholders(
            ui::uiText(m.keptForZReport ? kTextSaleWaitsForItsRegister : kTextJobWaitsForItsRegister, language),
            {{u"n", core::widenUtf8(m.expectedEcc)}});
    }
    // A check that proved nothing says what to do before the next one, and
    // that processing stays stopped only while it is.
    const std::u16string notConfirmed =
        ui::uiText(m.processingRunning ? kTextNotConfirmedWhileRunning : kTextNotConfirmed, language);
    switch (m.verdict) {
        case PreservedReceiptVerdict::ReceiptOpen:
            return ui::formatNamedPlaceholders(ui::uiText(582, language), {{u"n", slip.empty() ? u"?" : slip}}) +
                   u"\n\n" + ui::uiText(kTextResolveOnRegisterThenAgain, language);
        case PreservedReceiptVerdict::NoOpenReceipt: return ui::uiText(590, language);
        case PreservedReceiptVerdict::NoOpenReceiptOnConnected:
            // For a job that names its register this read is of another one.
            if (m.expectedEcc.empty()) return ui::uiText(kTextNoReceiptOnConnected, language);
            return notConfirmed + u"\n\n" + ui::uiText(kTextCheckConnectionThenAgain, language);
        case PreservedReceiptVerdict::Undetermined:
        case PreservedReceiptVerdict::IdentityUnavailable:
            return notConfirmed + u"\n\n" + ui::uiText(kTextCheckConnectionThenAgain, language);
        case PreservedReceiptVerdict::DeviceMismatch: return ui::uiText(584, language);
        default: {
            if (m.keptForZReport) return ui::uiText(kTextCheckBeforeMovingKeptSale, language);
            if (!core::mutationMayHaveHappened(m.reason))
                return ui::uiText(m.noJobFile ? kTextCheckThenRemove : 728, language);
            // Once the register printed a later receipt, no receipt of this
            // job is open on it and its slip number tells nothing more.
            if (m.laterReceiptSeen) return ui::uiText(591, language);
            std::u16string text =
                slip.empty()
                    ? ui::uiText(kTextReceiptMayBeOpen, language)
                    : ui::formatNamedPlaceholders(ui::uiText(kTextReceiptMayBeOpenSlip, language), {{u"slip", slip}});
            return text + u"\n\n" + ui::uiText(591, language);
        }
    }
}

RecoveryCardLayout layoutRecoveryCard(float W, float H, const RecoveryCardRowHeights& rows, float s) {
    RecoveryCardLayout l;
    const float h0 = rows.titleHeight > 0 ? rows.titleHeight : 24;
    const float g = rows.titleGap > 0 ? rows.titleGap : 8;
    const float h1 = rows.messageHeight > 0 ? rows.messageHeight : 22;
    const float details[4] = {rows.detailHeight1, rows.detailHeight2, rows.detailHeight3, rows.detailHeight4};
    l.contentHeight = g + h0 + h1;
    for (const float d : details) {
        if (d > 0) l.contentHeight += d;
    }
    if (rows.footerHeight > 0) l.contentHeight += rows.footerHeight + 8;

    l.cardWidth = std::min(std::max(W - 32, 0.0f), 480.0f);
    l.cardHeight = std::min(std::max(H - 32, 0.0f), l.contentHeight + 112);
    l.viewportHeight = std::max(l.cardHeight - 112, 0.0f);
    l.scrollable = l.contentHeight > l.viewportHeight + 0.01f;
    l.maxScroll = std::max(l.contentHeight - l.viewportHeight, 0.0f);
    l.scroll = std::clamp(s, 0.0f, l.maxScroll);

    const float left = (W - l.cardWidth) / 2;
    const float top = (H - l.cardHeight) / 2;
    l.cardRect = {left, top, left + l.cardWidth, top + l.cardHeight};
    const float x0 = left + 16;
    const float x1 = left + l.cardWidth - 16;
    const float y0 = top + 16;
    const float y1 = top + l.cardHeight - 16;

    l.laterButtonRect = {x0, y1 - 28, x1, y1};
    l.buttonsTop = y1 - 28 - 8 - 28;
    const float b = (x1 - x0 - 8) / 2;
    l.checkButtonRect = {x0, l.buttonsTop, x0 + b, l.buttonsTop + 28};
    l.moveButtonRect = {x1 - b, l.buttonsTop, x1, l.buttonsTop + 28};
    l.contentRect = {x0, y0, x1, std::max(l.buttonsTop - 16, y0)};

    float y = y0 - l.scroll;
    l.titleRect = {x0, y, x1, y + h0};
    y += h0 + g;
    l.messageRect = {x0, y, x1, y + h1};
    y += h1;
    for (int i = 0; i < 4; ++i) {
        if (details[i] > 0) {
            l.detailRects[i] = {x0, y, x1, y + details[i]};
            y += details[i];
        }
    }
    if (rows.footerHeight > 0) l.footerRect = {x0, y + 8, x1, y + 8 + rows.footerHeight};
    return l;
}

}  // namespace zlv::shell
