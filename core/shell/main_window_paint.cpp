/*
 * Paints the main window from a plain input struct and reports the rectangles and button states
 * that clicks are matched against. The model is copied into that input, which is turned into card
 * flags and texts; these feed the layout both when the model lays itself out and when the window
 * is painted. Painting goes from back to front: the window itself, the recovery card, the list of
 * unfinished jobs, then the message overlay. The card and the list each have a needed-height
 * function that shares its content code with the painter, so a change to the rows must keep both
 * in step. The tooltip is placed from a finished layout alone.
 */
#include "core/shell/main_window_paint.h"

#include <algorithm>
#include <cmath>

#include "core/shell/main_window_snapshot.h"
#include "core/shell/main_window_texts.h"
#include "core/shell/message_overlay_paint.h"
#include "core/shell/paint_primitives.h"
#include "core/shell/recovery_card.h"
#include "core/shell/shell_model.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "ui/text_catalog.h"

namespace zlv::shell {
namespace {

// std::to_string yields ASCII digits and perhaps a minus sign, so copying char by char into UTF-16
// is exact.
std::u16string decimal(std::int64_t v) {
    const std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

std::u16string labelled(ui::UiTextId id, std::string_view language, std::string_view valueUtf8) {
    return ui::uiText(id, language) + u": " + core::widenUtf8(valueUtf8);
}

// Runs before the list painter's early return, so that a list no longer shown leaves no rectangles
// from an earlier frame to be clicked.
void zeroListRects(MainWindowPaintOutput& out) {
    out.unfinishedJobsBackdropRect = {};
    out.unfinishedJobsCardRect = {};
    out.unfinishedJobsCloseRect = {};
    out.unfinishedJobsOpenFolderRect = {};
    out.unfinishedJobItemRects.clear();
}

// The detail lines of a list entry that matches the waiting job.
std::vector<std::u16string> entryDetails(const UnfinishedJobEntryView& e, std::string_view language) {
    std::vector<std::u16string> lines;
    // An entry for another job gets no lines even if its fields are filled. The number of lines
    // returned here also sets the entry's height.
    if (!e.matchesWaitingJob) return lines;
    if (!e.datecsCommandCode.empty()) {
        std::u16string line = labelled(569, language, e.datecsCommandCode);
        const std::u16string name = datecsCommandNameText(e.datecsCommandCode, language);
        // A code without a known name is shown alone, without the two trailing spaces.
        if (!name.empty()) line += u"  " + name;
        lines.push_back(std::move(line));
    }
    if (!e.slipNumber.empty()) lines.push_back(labelled(570, language, e.slipNumber));
    if (!e.zReportNumber.empty()) lines.push_back(labelled(571, language, e.zReportNumber));
    if (!e.paymentCode.empty()) lines.push_back(labelled(572, language, e.paymentCode));
    return lines;
}

constexpr float kEntryButtonGap = 6;

// Adds up the steps paintUnfinishedJobsList takes, so a changed step there must be changed here
// too. One entry with two detail lines and no notice needs 52 + 68 + 36 + 44 = 200; the painter
// then ends its bottom buttons at 180, leaving 20 below them.
float unfinishedJobsListContentHeight(const UnfinishedJobsListView& list,
                                      const std::vector<std::vector<std::u16string>>& details) {
    float content = 52;
    // Each entry: its name, its detail lines, 6 DIP clear of its button.
    for (const auto& d : details) content += 22 + kEntryButtonGap + 40 + 18 * static_cast<float>(d.size());
    if (!list.notice.empty()) content += 36;
    return content + 44;
}

}  // namespace

// Returns 0 under the same condition that makes the painter draw nothing. The painter caps the
// card at the window height less 32, so the window must be at least this high for the whole list
// to fit in the card.
float unfinishedJobsListNeededHeight(const MainWindowPaintInput& in) {
    const UnfinishedJobsListView& list = in.unfinishedJobs;
    if (!list.shown || list.entries.empty()) return 0;
    std::vector<std::vector<std::u16string>> details;
    for (const auto& e : list.entries) details.push_back(entryDetails(e, in.language));
    // The card's margins of 16 to the window.
    return unfinishedJobsListContentHeight(list, details) + 32;
}

// Copies what the model knows. The hover and pressed states, the title, nowSeconds, the list of
// unfinished jobs, and the recovery card's shown flag and scroll are not set here and keep their
// defaults until a caller fills them in.
MainWindowPaintInput paintInputFromModel(const ShellModel& m) {
    MainWindowPaintInput in;
    in.language = m.language();
    in.status = m.status;
    in.blockReasonCode = m.blockReasonCode;
    in.blockReasonDetail = m.blockReasonDetail;
    in.advisoryReasons = m.advisoryReasons;
    in.advisoryCardKind = m.advisoryCardKind;
    in.postZOfferPhase = m.postZOfferPhase;
    in.staleClaimCount = m.staleClaimCount;
    in.recoveryAttention = m.recoveryAttention;
    in.unresolvedRecoveryCount = m.unresolvedRecoveryCount;
    in.waitingJob = m.waitingJob;
    in.preservedCheckVerdict = m.verdictFor(m.waitingJob);  // the shown job's own, or none
    in.preservedCheckRunning = m.preservedCheckRunning;
    // Processing control and the lifecycle.
    in.lightTheme = m.lightTheme;
    in.backdropApplied = m.backdropApplied;
    in.admissionInProgress = m.admissionInProgress;
    in.connectionTestInProgress = m.connectionTestInProgress;
    in.bridgeBusy = m.bridge.busy();
    in.heldByOtherBridge = m.heldByOtherBridge();
    in.inputFolder = m.status.inputFolder;
    in.preMutationFailures = m.preMutationFailures;
    // The folder goes into the blocker text as UTF-8, so the path is converted here once.
    in.recoveryLocation = core::pathToUtf8(core::recoveryAreaPath(m.jobStoreRoot()));
    in.connectedEcc = m.connectedEcc();
    in.laterReceiptSeen = m.laterReceiptSeen(m.waitingJob);
    in.jobFileMissing = m.keptJobFileMissing(m.waitingJob);
    // The claim time needs a job to read from. Without one it stays empty, and the recovery card
    // then leaves the time out of its job line.
    if (m.waitingJob) in.claimTime = keptJobClaimTimeText(*m.waitingJob, m.effects().clock());
    return in;
}

// Works in two steps: the status snapshot decides which cards and rows exist, then the texts for
// them are added so that the layout can grow each to its wrapped height. The painter draws these
// same strings, so what was measured is what appears.
MainWindowLayoutInput mainWindowLayoutInput(const MainWindowPaintInput& in) {
    MainWindowStatusFacts facts;
    facts.armed = in.status.armed;
    facts.blockReasonCode = in.blockReasonCode;
    facts.advisoryReasons = in.advisoryReasons;
    facts.staleClaimCount = in.staleClaimCount;
    facts.recoveryAttention = in.recoveryAttention;
    facts.unresolvedRecoveryCount = in.unresolvedRecoveryCount;
    MainWindowLayoutInput layoutInput = layoutInputFromSnapshot(buildStatusSnapshot(facts));
    const std::string_view lang = in.language;
    if (layoutInput.blockerCard) {
        layoutInput.blockerText =
            blockReasonText(in.blockReasonCode, lang, in.blockReasonDetail, in.postZOfferPhase, in.recoveryLocation);
    }
    // Texts are matched to the layout's advisory rows by index, so their order here is the order
    // on the card.
    for (const std::string& code : visibleAdvisories(in.blockReasonCode, in.advisoryReasons)) {
        layoutInput.advisoryTexts.push_back(ui::uiText(advisoryReasonTextId(code), lang));
    }
    if (layoutInput.activityRow) {
        const std::u16string last = in.status.lastJob.valid ? lastJobLine(in.status.lastJob, lang, in.nowSeconds) : u"";
        // The first match wins: a running job (0), then a finished one (1), then armed without a
        // job yet (2), then not armed (3). An armed window with a valid last job and nothing
        // running therefore gets 1.
        const std::int32_t mode = in.status.jobInProgress ? 0 : in.status.lastJob.valid ? 1 : in.status.armed ? 2 : 3;
        layoutInput.activityText = activityLineText(mode, last, in.status.currentJobName, in.inputFolder, lang);
    }
    return layoutInput;
}

// Keeps the result in the model and returns the content height for sizing the window. It measures
// with the effects' measurer, while painting computes a layout of its own with the canvas's.
float ShellModel::relayout(float clientWidthDip) {
    layout = computeMainWindowLayout(clientWidthDip, mainWindowLayoutInput(paintInputFromModel(*this)), language(),
                                     &effects_.measurer());
    return layout.contentHeight;
}

// Fills out as it draws, so the rectangles and enabled flags in it describe the frame just
// painted. The overlay may be null, in which case nothing is drawn for it.
void paintMainWindow(ui::Canvas& canvas, const MainWindowPaintInput& in, MessageOverlayState* overlay,
                     MainWindowPaintOutput& out) {
    const float W = canvas.width();
    const float H = canvas.height();
    const std::string_view lang = in.language;
    const ui::ThemePalette pal = ui::selectThemePalette(in.lightTheme);
    // With a backdrop applied the window is cleared to full transparency so that the backdrop
    // shows through; otherwise the palette's background is opaque.
    canvas.clear(pal.windowBackground.withAlpha(in.backdropApplied ? 0.0f : 1.0f));

    const bool busy = in.admissionInProgress || in.connectionTestInProgress;
    const MainWindowLayoutInput layoutInput = mainWindowLayoutInput(in);
    // Laid out afresh for the canvas's real width and measurer. l refers into out, so a change to
    // l would also change what the caller uses for hit testing.
    out.layout = computeMainWindowLayout(W, layoutInput, lang, &canvas.measurer());
    MainWindowLayout& l = out.layout;

    drawCaptionBar(
        canvas, W,
        {l.captionBar, l.minimizeButton, in.hover == MainWindowHit::MinimizeButton, in.minimisePressed, in.title});

    // Busy is tested before armed: an armed window that runs a connection test shows the warning
    // colour. The title below uses the same order, so dot and title cannot disagree.
    const ui::Color dot = busy ? pal.warning : in.status.armed ? pal.success : pal.textMuted;
    canvas.fillEllipse(l.statusDot.centre(), l.statusDot.width() / 2, l.statusDot.height() / 2, dot);

    // The button means stop while armed and start otherwise. Admission or a connection test
    // disables it in both roles.
    out.startButtonIsStop = in.status.armed;
    out.startButtonEnabled = !busy;
    drawButton(canvas, l.startButton, ui::uiText(in.status.armed ? 14 : 12, lang), true, out.startButtonEnabled);

    out.secondaryActionKind =
        secondaryActionKind(in.status.armed, busy, in.advisoryCardKind == AdvisoryCardKind::OpenReceipt,
                            in.advisoryReasons, in.advisoryCardKind == AdvisoryCardKind::ZReportRequired,
                            in.postZOfferPhase == PostZOfferPhase::AwaitingClearConfirmation);
    out.secondaryActionShown = out.secondaryActionKind != NoticeAction::None;
    // Cleared before the test below, since out may still hold the button from an earlier frame.
    out.secondaryActionRect = {};
    RectF titleRect = l.statusTitle, line1 = l.deviceLine1, line2 = l.deviceLine2;
    if (out.secondaryActionShown) {
        const RectF& s = l.startButton;
        const std::u16string label =
            ui::uiText(out.secondaryActionKind == NoticeAction::PrintZReport ? 271 : 272, lang);
        // 180 wide, or as wide as its label needs.
        const float width =
            std::max(180.0f, std::ceil(canvas.measurer().formatTextWidth(label, ui::kBodySemiboldFormat)) + 16);
        out.secondaryActionRect = {s.left - 8 - width, s.top, s.left - 8, s.bottom};
        drawButton(canvas, out.secondaryActionRect, label, false, true);
        const float limit = out.secondaryActionRect.left - 8;
        // Title and device lines give way to the button: at W = 520 and the minimum width it spans
        // 196 to 376, and they end at 188. The copies alone are shortened. The layout's device
        // area keeps its full width and overlaps the button, so a caller has to try
        // secondaryActionRect before hitTest.
        for (RectF* r : {&titleRect, &line1, &line2}) r->right = std::min(r->right, limit);
    }

    const ui::UiTextId titleId = busy ? 227 : in.status.armed ? 2 : 3;
    canvas.drawText(ui::uiText(titleId, lang), ui::kHeading22Format, titleRect, pal.textPrimary, ui::kLeadingCentred);

    const std::u16string connection = connectionStatusText(in.status.device, lang);
    // Has to follow the shortening above, because the label is split by the widths the two lines
    // really have.
    const DeviceLabelLines lines =
        deviceLabelLines(in.status.device, lang, line1.width(), line2.width(), connection, canvas.measurer());
    canvas.drawText(lines.line1, ui::kBodyFormat, line1, pal.textSecondary, ui::kLeadingCentred);
    canvas.drawText(lines.line2, ui::kBodyFormat, line2, pal.textSecondary, ui::kLeadingCentred);

    if (l.blockerCard.counts()) {
        canvas.fillRoundedRect(l.blockerCard, 10, 10, pal.warningBackground);
        canvas.drawText(layoutInput.blockerText, ui::kBodyFormat, l.blockerText, pal.textPrimary,
                        ui::kLeadingTopWrapped);
    }
    if (l.advisoryCard.counts()) {
        canvas.fillRoundedRect(l.advisoryCard, 10, 10, pal.warningBackground);
        // The row count comes from the snapshot and the texts from visibleAdvisories, so the loop
        // stops at the shorter of the two.
        for (std::size_t i = 0; i < l.advisoryRows.size() && i < layoutInput.advisoryTexts.size(); ++i) {
            canvas.drawText(layoutInput.advisoryTexts[i], ui::kBodyFormat, l.advisoryRows[i], pal.textPrimary,
                            ui::kLeadingCentredWrapped);
        }
    }

    // Values and labels are paired by index, and the last two are failures. The layout measures
    // the same four label ids to set the tile height, so a changed label must be changed there as
    // well.
    const std::int64_t values[4] = {in.status.jobsFinished, in.status.jobsSucceeded, in.status.jobsFailed,
                                    in.preMutationFailures};
    const ui::UiTextId labels[4] = {279, 280, 282, 286};
    for (std::size_t i = 0; i < 4; ++i) {
        const RectF& t = l.counterTiles[i];
        // A failure count turns red once it is not zero; the finished and succeeded counts keep
        // the primary colour whatever their value.
        const bool red = i >= 2 && values[i] != 0;
        const float numberBottom = t.top + l.counterNumberHeight;
        drawCenteredNumber(canvas, decimal(values[i]), {t.left, t.top, t.right, numberBottom},
                           red ? pal.error : pal.textPrimary);
        // Secondary, not muted: the muted colour is too faint for text.
        canvas.drawText(ui::uiText(labels[i], lang), ui::kBodyFormat, {t.left + 4, numberBottom, t.right - 4, t.bottom},
                        pal.textSecondary, kCounterLabelStyle);
    }

    if (l.activityRow.counts()) {
        canvas.drawText(layoutInput.activityText, ui::kBodyFormat, l.activityRow, pal.textSecondary,
                        ui::kLeadingCentredWrapped);
    }

    // This condition is worked out from the counts, but the rectangle exists when the snapshot
    // asked for a pill. The two must agree, or the pill would be drawn without a place.
    if (in.staleClaimCount > 0 || in.unresolvedRecoveryCount > 0 || in.recoveryAttention) {
        // Unresolved jobs come first: with two unresolved and one stale claim, the pill speaks of
        // the two alone.
        const std::u16string pill = in.unresolvedRecoveryCount > 0
                                        ? unresolvedJobsPillText(in.unresolvedRecoveryCount, lang)
                                        : unfinishedJobsPillText(in.recoveryAttention, in.staleClaimCount, lang);
        canvas.fillRoundedRect(l.jobsPill, 6, 6, pal.warningBackground);
        canvas.strokeRoundedRect(l.jobsPill, 6, 6, in.hover == MainWindowHit::JobsPill ? pal.warning : pal.border,
                                 1.0f);
        canvas.drawText(pill, ui::kBodySemiboldFormat,
                        {l.jobsPill.left + 8, l.jobsPill.top, l.jobsPill.right - 8, l.jobsPill.bottom},
                        ui::readableTextColour(pal.warning, pal.warningBackground, pal.textPrimary),
                        ui::kLeadingCentred);
    }

    const LinkColours links{pal.textPrimary, ui::readableTextColour(pal.accent, pal.windowBackground, pal.textPrimary)};
    drawLinkButton(canvas, l.inputFolderLink, ui::uiText(284, lang), in.hover == MainWindowHit::InputFolderLink, links);
    drawLinkButton(canvas, l.outputFolderLink, ui::uiText(285, lang), in.hover == MainWindowHit::OutputFolderLink,
                   links);
    // Admission by itself, which disables the start button, is not tested here. A busy bridge, a
    // test already running or another bridge holding the device is what disables this one.
    out.testConnectionEnabled = !in.bridgeBusy && !in.connectionTestInProgress && !in.heldByOtherBridge;
    drawButton(canvas, l.testConnectionButton, ui::uiText(39, lang), false, out.testConnectionEnabled);
    drawIconButton(canvas, l.logButton, MainWindowIcon::Document, true);
    drawIconButton(canvas, l.settingsButton, MainWindowIcon::Settings, true);

    // Both are called for each frame, shown or not, because they also clear their own rectangles
    // in out. Their order is the stacking order: the list covers the card, and the overlay covers
    // both.
    paintRecoveryCard(canvas, pal, in, out);
    paintUnfinishedJobsList(canvas, pal, in, out);
    if (overlay != nullptr) paintMessageOverlay(canvas, pal, *overlay, W, H);
}

// Draws the list as a centred card over a dimmed window and records where its buttons are. With
// nothing to show it just clears those rectangles.
void paintUnfinishedJobsList(ui::Canvas& canvas, const ui::ThemePalette& pal, const MainWindowPaintInput& in,
                             MainWindowPaintOutput& out) {
    zeroListRects(out);
    const UnfinishedJobsListView& list = in.unfinishedJobs;
    if (!list.shown || list.entries.empty()) return;
    const float W = canvas.width(), H = canvas.height();
    const std::string_view lang = in.language;

    out.unfinishedJobsBackdropRect = {0, 0, W, H};
    canvas.fillRect(out.unfinishedJobsBackdropRect, fixed_colours::kScrim);

    std::vector<std::vector<std::u16string>> details;
    for (const auto& e : list.entries) details.push_back(entryDetails(e, lang));
    const float content = unfinishedJobsListContentHeight(list, details);
    // At most 480 wide, with 16 to the window on each side. A window of 400 by 300 with content of
    // 200 gives a card 368 wide at left 16, top 50.
    const float L = std::min(480.0f, W - 32);
    const float cardH = std::min(H - 32, content);
    const float left = (W - L) / 2, top = (H - cardH) / 2;
    out.unfinishedJobsCardRect = {left, top, left + L, top + cardH};
    canvas.fillRoundedRect(out.unfinishedJobsCardRect, 8, 8, pal.panelBackground);
    canvas.strokeRoundedRect(out.unfinishedJobsCardRect, 8, 8, pal.border, 1.0f);

    const float x = left + 16, x2 = left + L - 16;
    canvas.drawText(ui::uiText(567, lang), ui::kBodySemiboldFormat, {x, top + 16, x2, top + 38}, pal.textPrimary,
                    ui::kLeadingCentred);
    float y = top + 48;
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
        const auto& e = list.entries[i];
        canvas.drawText(core::widenUtf8(e.originalInputName), ui::kBodySemiboldFormat, {x, y, x2, y + 22},
                        pal.textPrimary, ui::kLeadingCentred);
        y += 22;
        for (const auto& line : details[i]) {
            canvas.drawText(line, ui::kBodyFormat, {x, y, x2, y + 18}, pal.textSecondary, ui::kLeadingCentred);
            y += 18;
        }
        y += kEntryButtonGap;
        const RectF button{x, y, x2, y + 28};
        // Added for disabled buttons too, so that index i is always entry i. A click handler
        // therefore has to check needsRecoveryCard itself.
        out.unfinishedJobItemRects.push_back(button);
        drawButton(canvas, button, ui::uiText(568, lang), false, !e.needsRecoveryCard);
        // The button's 28 and 12 clear before the next entry.
        y += 40;
    }
    if (!list.notice.empty()) {
        canvas.drawText(list.notice, ui::kBodyFormat, {x, y, x2, y + 32},
                        ui::readableTextColour(pal.error, pal.panelBackground, pal.textPrimary),
                        ui::kLeadingTopWrapped);
        y += 36;
    }
    // Two equal halves with 8 between them: an inner width of 336 gives 164 each.
    out.unfinishedJobsOpenFolderRect = {x, y, x + (x2 - x - 8) / 2, y + 28};
    out.unfinishedJobsCloseRect = {out.unfinishedJobsOpenFolderRect.right + 8, y, x2, y + 28};
    drawButton(canvas, out.unfinishedJobsOpenFolderRect, ui::uiText(284, lang), false, true);
    drawButton(canvas, out.unfinishedJobsCloseRect, ui::uiText(573, lang), false, true);
}

namespace {

// The recovery card's model (with the check disabled for another
// register), its row texts and their measured heights.
struct RecoveryCardContent {
    RecoveryCardModel model;
    bool mismatch = false;
    std::u16string explanation;
    std::u16string message;
    std::u16string jobLine;
    // An empty text means no row: its height becomes 0 and the painter skips it.
    std::u16string detailTexts[3];
    RecoveryCardRowHeights rows;
};

// Shared by the height calculation and the painter, so both work from the same texts and heights.
// For a hidden card it returns early with the model filled but texts and heights left at their
// defaults; callers must test visibility before using those.
RecoveryCardContent recoveryCardContent(const MainWindowPaintInput& in, const ui::TextMeasurer& measurer, float W) {
    RecoveryCardContent c;
    c.model = buildRecoveryCardModel(in.waitingJob, in.preservedCheckVerdict, in.preservedCheckRunning,
                                     {in.connectedEcc, in.laterReceiptSeen, in.jobFileMissing, in.status.armed});
    c.mismatch = c.model.otherRegister;
    if (!in.recoveryCardShown || !c.model.visible) return c;

    const std::string_view lang = in.language;
    // First the window's margins, then 16 inside the card at each side. W = 400 gives 336, and
    // from W = 512 on it stays at 448.
    const float textWidth = std::min(480.0f, W - 32) - 32;
    auto height = [&](std::u16string_view text, float minimum, const ui::TextFormat& format = ui::kBodyFormat) {
        return std::max(minimum, measurer.wrappedTextHeight(text, format, textWidth, 4096.0f));
    };
    c.explanation = formatRecoveryCardExplanation(c.model, lang);
    // While a check runs its progress text replaces the result text, which would still describe
    // the state before the check.
    c.message = c.model.checking ? ui::uiText(592, lang) : formatRecoveryCardText(c.model, lang);
    c.jobLine = core::widenUtf8(c.model.inputName);
    if (in.waitingJob) {
        // A job without its input name is already shown by its id.
        if (!in.waitingJob->jobId.empty() && in.waitingJob->jobId != c.model.inputName)
            c.jobLine += u"  " + core::widenUtf8(in.waitingJob->jobId);
        // The register's short label and its number, never parted by a line break.
        if (!in.waitingJob->expectedEcc.empty()) {
            c.jobLine += u"  " + ui::uiText(kTextDeviceShortLabel, lang) + u"\u00A0" +
                         core::widenUtf8(in.waitingJob->expectedEcc);
        }
        // When it came in: what tells the sale to enter again apart.
        if (!in.claimTime.empty()) c.jobLine += u"  " + claimedAtText(in.claimTime, lang);
    }
    if (!c.model.datecsCommandCode.empty()) c.detailTexts[0] = labelled(569, lang, c.model.datecsCommandCode);
    if (!c.model.slipNumber.empty()) c.detailTexts[1] = labelled(570, lang, c.model.slipNumber);
    if (!c.model.deviceResultCode.empty()) c.detailTexts[2] = labelled(28, lang, c.model.deviceResultCode);

    c.rows.titleHeight = 24;
    c.rows.titleGap = 8;
    // The job line is drawn semibold: measured so, it wraps where it is
    // longer than the card instead of running out of it.
    c.rows.messageHeight = height(c.jobLine, 18, ui::kBodySemiboldFormat);
    float* detailHeights[3] = {&c.rows.detailHeight1, &c.rows.detailHeight2, &c.rows.detailHeight3};
    // A missing detail takes no height at all, while a present one gets at least a line of 18.
    for (int i = 0; i < 3; ++i) *detailHeights[i] = c.detailTexts[i].empty() ? 0.0f : height(c.detailTexts[i], 18);
    // The height names do not match the texts one to one: messageHeight above holds the job line,
    // the explanation takes the fourth detail row, and the message goes into the footer.
    c.rows.detailHeight4 = height(c.explanation, 18);
    c.rows.footerHeight = height(c.message, 24);
    return c;
}

}  // namespace

// Lays the card out at a height no window reaches and without scroll, so that the window does not
// limit the result. A content height of 300 gives 444; a hidden card needs 0.
float recoveryCardNeededHeight(const MainWindowPaintInput& in, const ui::TextMeasurer& measurer, float width) {
    const RecoveryCardContent c = recoveryCardContent(in, measurer, width);
    if (!in.recoveryCardShown || !c.model.visible) return 0;
    // The card's margins of 16 to the window, and its own 112 around the rows.
    return layoutRecoveryCard(width, 1.0e6f, c.rows, 0).contentHeight + 112 + 32;
}

void paintRecoveryCard(ui::Canvas& canvas, const ui::ThemePalette& pal, const MainWindowPaintInput& in,
                       MainWindowPaintOutput& out) {
    // Reset before the visibility test, so that a hidden card leaves nothing to click. Its scroll
    // is then handed back as it came, with a maximum of 0.
    out.recoveryBackdropRect = {};
    out.recoveryCardRect = {};
    out.recoveryCheckRect = {};
    out.recoveryMoveRect = {};
    out.recoveryCloseRect = {};
    out.recoveryCardScroll = in.recoveryCardScroll;
    out.recoveryCardMaxScroll = 0;

    const float W = canvas.width(), H = canvas.height();
    const RecoveryCardContent content = recoveryCardContent(in, canvas.measurer(), W);
    const RecoveryCardModel& model = content.model;
    if (!in.recoveryCardShown || !model.visible) return;

    const std::string_view lang = in.language;
    out.recoveryBackdropRect = {0, 0, W, H};
    canvas.fillRect(out.recoveryBackdropRect, fixed_colours::kScrim);

    const RecoveryCardRowHeights& rows = content.rows;
    const std::u16string& explanation = content.explanation;
    const std::u16string& message = content.message;
    const std::u16string& jobLine = content.jobLine;
    const std::u16string(&detailTexts)[3] = content.detailTexts;
    const RecoveryCardLayout layout = layoutRecoveryCard(W, H, rows, in.recoveryCardScroll);
    // The scroll the layout settled on is reported together with its maximum, so that the caller
    // can carry on from the position really shown.
    out.recoveryCardScroll = layout.scroll;
    out.recoveryCardMaxScroll = layout.maxScroll;
    out.recoveryCardRect = layout.cardRect;
    canvas.fillRoundedRect(layout.cardRect, 8, 8, pal.panelBackground);
    canvas.strokeRoundedRect(layout.cardRect, 8, 8, pal.border, 1.0f);

    // Rows scrolled out of the content area must not paint over the card's edge or its buttons.
    // The clip has to be popped before the buttons are drawn, so no return may come in between.
    canvas.pushClip(layout.contentRect);
    canvas.drawText(ui::uiText(575, lang), ui::kBodySemiboldFormat, layout.titleRect, pal.textPrimary,
                    ui::kLeadingCentred);
    canvas.drawText(jobLine, ui::kBodySemiboldFormat, layout.messageRect, pal.textPrimary, ui::kLeadingCentredWrapped);
    for (int i = 0; i < 3; ++i) {
        if (!detailTexts[i].empty()) {
            canvas.drawText(detailTexts[i], ui::kBodyFormat, layout.detailRects[i], pal.textSecondary,
                            ui::kLeadingTopWrapped);
        }
    }
    canvas.drawText(explanation, ui::kBodyFormat, layout.detailRects[3], pal.textSecondary, ui::kLeadingTopWrapped);
    if (rows.footerHeight > 0) {
        canvas.drawText(message, ui::kBodyFormat, layout.footerRect, pal.textSecondary, ui::kLeadingTopWrapped);
    }
    canvas.popClip();

    out.recoveryCheckRect = layout.checkButtonRect;
    // The layout names its rectangles by position and out by action, so close and move look
    // swapped. Clicks must go by the names in out.
    out.recoveryCloseRect = layout.moveButtonRect;  // the right half of the upper row
    out.recoveryMoveRect = layout.laterButtonRect;  // the full-width bottom row
    // A sale kept for the Z report is printed by the next start: "Later" is
    // the card's accent, the check and the move are not.
    const bool laterIsAccent = model.keptForZReport;
    // The label changes as soon as the check has given any verdict, and stays the same for a good
    // or a bad one.
    drawButton(canvas, out.recoveryCheckRect,
               ui::uiText(model.verdict != PreservedReceiptVerdict::NotChecked ? 577 : 576, lang), !laterIsAccent,
               model.checkEnabled);
    drawButton(canvas, out.recoveryCloseRect, ui::uiText(585, lang), laterIsAccent, true);
    drawButton(canvas, out.recoveryMoveRect, ui::uiText(model.noJobFile ? 766 : 578, lang), !laterIsAccent,
               model.moveEnabled);
}

// Takes the point in layout units and gives the tooltip's position multiplied by scale. It hangs
// centred below its element rather than at the pointer, so moving within the element does not
// shift it. Elements without a tooltip, and points on no element, give nullopt.
std::optional<TooltipPlacement> mainWindowTooltip(const MainWindowLayout& layout, float x, float y, float scale,
                                                  std::string_view language) {
    const MainWindowHit hit = layout.hitTest(x, y);
    ui::UiTextId textId = 0;
    const RectF* anchor = nullptr;
    switch (hit) {
        case MainWindowHit::MinimizeButton:
            textId = 15;
            anchor = &layout.minimizeButton;
            break;
        case MainWindowHit::LogButton:
            textId = 33;
            anchor = &layout.logButton;
            break;
        case MainWindowHit::SettingsButton:
            textId = 38;
            anchor = &layout.settingsButton;
            break;
        case MainWindowHit::JobsPill:
            textId = 71;
            anchor = &layout.jobsPill;
            break;
        default: return std::nullopt;
    }
    TooltipPlacement p;
    p.hit = hit;
    p.text = ui::uiText(textId, language);
    p.x = static_cast<std::int32_t>((anchor->left + anchor->right) / 2 * scale);
    // The 8 is added after scaling, so the gap is the same at any scale. An element from 296 to
    // 324 with its bottom at 168 gives, at 1.5, x = 465 and y = 252 + 8 = 260.
    p.y = static_cast<std::int32_t>(anchor->bottom * scale) + 8;
    return p;
}

}  // namespace zlv::shell
