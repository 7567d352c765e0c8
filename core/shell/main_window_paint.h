#pragma once
// The main window's whole client area, drawn back to front on a Canvas at
// every paint: caption band, status, cards, counters, activity row, the
// unfinished-jobs indicator, the buttons, then the recovery card and the
// unfinished-jobs list overlays and last the message box overlay.
//
// The paint reads everything from MainWindowPaintInput and publishes what
// the click handling needs (the layout, control rectangles and states) in
// MainWindowPaintOutput; it keeps no state between paints.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/jobstore/job_record.h"
#include "core/service/preserved_receipt_check.h"
#include "core/shell/main_window_layout.h"
#include "core/shell/main_window_status.h"
#include "core/shell/message_overlay.h"
#include "ui/canvas.h"
#include "ui/theme_palette.h"

namespace zlv::shell {

class ShellModel;


// One entry of the unfinished-jobs list (texts UTF-8).
struct UnfinishedJobEntryView {
    std::string originalInputName;
    bool matchesWaitingJob = false;  // the details below are shown only then
    std::string datecsCommandCode;
    std::string slipNumber;
    std::string zReportNumber;
    std::string paymentCode;
    bool needsRecoveryCard = false;  // its move button is drawn disabled
};

struct UnfinishedJobsListView {
    bool shown = false;
    std::vector<UnfinishedJobEntryView> entries;
    std::u16string notice;
};

struct MainWindowPaintInput {
    std::string language;
    bool lightTheme = true;
    bool backdropApplied = false;  // the frame's system backdrop shows through the background
    std::u16string title;          // the window title on the caption band
    std::int64_t nowSeconds = 0;   // for the relative time of the last job

    bool admissionInProgress = false;
    bool connectionTestInProgress = false;
    bool bridgeBusy = false;         // the worker runs a job, a recovery pass or a queued command
    bool heldByOtherBridge = false;  // another bridge serves the register: no test from here

    MainWindowStatus status;
    std::string inputFolder;
    std::int32_t preMutationFailures = 0;  // connection interruptions today

    std::string blockReasonCode;
    std::string blockReasonDetail;
    std::string recoveryLocation;  // the job store's recovery area, for an unsaved job
    std::vector<std::string> advisoryReasons;
    AdvisoryCardKind advisoryCardKind = AdvisoryCardKind::None;
    PostZOfferPhase postZOfferPhase = PostZOfferPhase::Idle;
    std::int32_t staleClaimCount = 0;
    bool recoveryAttention = false;
    std::int32_t unresolvedRecoveryCount = 0;

    MainWindowHit hover = MainWindowHit::None;
    bool minimisePressed = false;

    // The recovery card of a preserved job.
    bool recoveryCardShown = false;
    std::optional<core::WaitingJobState> waitingJob;
    app::PreservedReceiptVerdict preservedCheckVerdict = app::PreservedReceiptVerdict::NotChecked;
    bool preservedCheckRunning = false;
    float recoveryCardScroll = 0;
    std::string connectedEcc;
    bool laterReceiptSeen = false;  // on the waiting job's register, since it was kept
    bool jobFileMissing = false;    // the waiting job's file, at the last look
    std::string claimTime;          // when the waiting job came into the job store

    UnfinishedJobsListView unfinishedJobs;
};

// Fills the input from what the shell model holds (language, status,
// reasons, cards, counters, waiting job); the caller adds the rest.
MainWindowPaintInput paintInputFromModel(const ShellModel& model);

// The layout's input for what the paint will draw: the cards and rows the
// state has, with their texts, so that the layout can make room for them
// wrapped. The window's height and hit tests use the same.
MainWindowLayoutInput mainWindowLayoutInput(const MainWindowPaintInput& input);

// The client height (DIP) the unfinished-jobs list needs in a window
// `width` wide, or 0 when it is not shown.
float unfinishedJobsListNeededHeight(const MainWindowPaintInput& input);

struct MainWindowPaintOutput {
    MainWindowLayout layout;
    RectF secondaryActionRect;
    bool startButtonEnabled = false;
    bool startButtonIsStop = false;
    bool secondaryActionShown = false;
    NoticeAction secondaryActionKind = NoticeAction::None;
    bool testConnectionEnabled = false;

    RectF unfinishedJobsBackdropRect;
    RectF unfinishedJobsCardRect;
    RectF unfinishedJobsCloseRect;
    RectF unfinishedJobsOpenFolderRect;
    std::vector<RectF> unfinishedJobItemRects;

    RectF recoveryBackdropRect;
    RectF recoveryCardRect;
    RectF recoveryCheckRect;
    RectF recoveryMoveRect;
    RectF recoveryCloseRect;
    float recoveryCardScroll = 0;
    float recoveryCardMaxScroll = 0;
};

// The whole paint. `overlay` (may be null) is painted last and gets this
// paint's card and button rectangles.
void paintMainWindow(ui::Canvas& canvas, const MainWindowPaintInput& input, MessageOverlayState* overlay,
                     MainWindowPaintOutput& out);

void paintUnfinishedJobsList(ui::Canvas& canvas, const ui::ThemePalette& palette, const MainWindowPaintInput& input,
                             MainWindowPaintOutput& out);
void paintRecoveryCard(ui::Canvas& canvas, const ui::ThemePalette& palette, const MainWindowPaintInput& input,
                       MainWindowPaintOutput& out);
// The client height (DIP) the recovery card needs to show all its rows in a
// window `width` wide, or 0 when the card is not shown: the window grows to
// it, as far as the work area lets it, so that nothing needs scrolling.
float recoveryCardNeededHeight(const MainWindowPaintInput& input, const ui::TextMeasurer& measurer, float width);

// Where the main window's tooltip goes for a pointer position in DIPs: the
// hit code, the text and the point in client pixels (centred under the
// element, 8 pixels below it). None for elements without a tooltip.
struct TooltipPlacement {
    MainWindowHit hit = MainWindowHit::None;
    std::u16string text;
    std::int32_t x = 0;
    std::int32_t y = 0;
};
std::optional<TooltipPlacement> mainWindowTooltip(const MainWindowLayout& layout, float x, float y, float dpiScale,
                                                  std::string_view language);

}  // namespace zlv::shell
