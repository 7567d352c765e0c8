#pragma once
// Every state the main window can show, as paint inputs, for the text-fit
// and contrast checks (natively with the wrapping measurers, under Wine
// with the window's own DirectWrite measurer) and for the screenshots of
// the Wine harness: idle, armed, processing, the busy titles, each blocker
// and each advisory, the secondary actions, the unfinished-jobs indicator,
// the recovery card, the unfinished-jobs list and the stop notices. The
// counters carry five-digit values and the register a long model and
// number.
//
//   for (const auto& s : test::mainWindowStates())
//       for (const auto& fault : test::mainWindowStateFaults(s, "ro", false, measurer)) ADD_FAILURE() << fault;

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/shell/about_box.h"
#include "core/shell/main_window_paint.h"
#include "core/shell/main_window_snapshot.h"
#include "core/shell/message_overlay.h"
#include "core/shell/operator_actions.h"
#include "core/shell/operator_dialog.h"
#include "core/shell/stop_notice.h"
#include "core/shell/window_placement.h"
#include "ui/text_format.h"
#include "tests/support/recording_canvas.h"
#include "tests/support/text_fit.h"
#include "tests/support/text_fit.h"

namespace zlv::test {

struct MainWindowState {
    std::string name;
    shell::MainWindowPaintInput input;  // language and theme are set per paint
    // The message box over the window: 1 the Z report stop notice, 2 the
    // 72-hour block notice, 3 the About box, 4 and 5 the exit questions of
    // a running and of an unfinished job, 6 to 8 the stop notices shown as
    // operator dialogs (an invalid job file, a fiscal outcome in doubt, any
    // other stop).
    int stopNotice = 0;
};

inline shell::MainWindowPaintInput baseMainWindowInput() {
    shell::MainWindowPaintInput in;
    in.title = u"Zelvane 1.0.0";
    in.nowSeconds = 1766750000;
    in.status.inputFolder = "C:\\Olvetra\\Exchange\\Input";
    in.status.outputFolder = "C:\\Olvetra\\Exchange\\Output";
    in.inputFolder = in.status.inputFolder;
    shell::DeviceSummary& d = in.status.device;
    d.manufacturer = "DATECS";
    d.deviceModel = "FP-700MX";
    d.comPort = "COM3";
    d.deviceEcc = "DT44556677";
    d.identified = true;
    d.connectionText = "Connected";
    in.connectedEcc = d.deviceEcc;
    in.status.jobsFinished = 88888;
    in.status.jobsSucceeded = 88887;
    in.status.jobsFailed = 10001;
    in.preMutationFailures = 88888;
    in.status.lastJob.valid = true;
    in.status.lastJob.fileName = "receipt-2026-12-26-000417.inp";
    in.status.lastJob.displayState = shell::LastJobDisplayState::Successful;
    in.status.lastJob.time = in.nowSeconds - 7 * 60;
    in.recoveryLocation = "C:\\ProgramData\\Zelvane\\JobStore\\recovery";
    return in;
}

inline core::WaitingJobState stateWaitingJob() {
    core::WaitingJobState w;
    w.reason = core::WaitingReason::FailureAfterPossibleOpenReceipt;
    w.reasonCode = "failure_after_possible_open_receipt";
    w.originalInputName = "receipt-2026-12-26-000418.inp";
    w.jobId = "job-1766700000-418";
    w.expectedEcc = "DT44556677";
    w.slipNumber = "10418";
    w.datecsCommandCode = "48";
    w.deviceResultCode = "-111015";
    return w;
}

inline std::vector<MainWindowState> mainWindowStates() {
    std::vector<MainWindowState> states;
    auto add = [&](std::string name, auto change) {
        MainWindowState s{std::move(name), baseMainWindowInput(), 0};
        change(s.input);
        states.push_back(std::move(s));
    };
    add("idle", [](shell::MainWindowPaintInput&) {});
    add("idle-unidentified", [](shell::MainWindowPaintInput& in) {
        in.status.device.identified = false;
        in.status.device.connectionText = "ConnectionFailed";
        in.status.lastJob.valid = false;
        in.status.jobsFinished = in.status.jobsSucceeded = in.status.jobsFailed = in.preMutationFailures = 0;
    });
    add("idle-tcp", [](shell::MainWindowPaintInput& in) {
        in.status.device.isTcp = true;
        in.status.device.endpointText = "192.168.100.200:4999";
    });
    add("hover-input-folder",
        [](shell::MainWindowPaintInput& in) { in.hover = shell::MainWindowHit::InputFolderLink; });
    add("armed", [](shell::MainWindowPaintInput& in) { in.status.armed = true; });
    add("last-job-invalid-file", [](shell::MainWindowPaintInput& in) {
        in.status.lastJob.outcomeKind = core::RealJobFinalStatus::ValidationFailed;
        in.status.lastJob.displayState = shell::LastJobDisplayState::Error;
    });
    add("processing", [](shell::MainWindowPaintInput& in) {
        in.status.armed = true;
        in.status.jobInProgress = true;
        in.status.currentJobName = "receipt-2026-12-26-000419.inp";
        in.bridgeBusy = true;
    });
    add("starting", [](shell::MainWindowPaintInput& in) { in.admissionInProgress = true; });
    add("checking-connection", [](shell::MainWindowPaintInput& in) { in.connectionTestInProgress = true; });
    for (const char* code :
         {"device_no_answer", "cash_register_not_found", "device_identity_unavailable", "device_waiting",
          "open_receipt", "z_report_required", "z_report_state_unknown", "paper_or_cover", "input_folder_not_writable",
          "input_folder_unavailable", "output_folder_unavailable", "error_folder_unavailable", "log_folder_unavailable",
          "archive_folder_unavailable", "job_store_unavailable", "waiting_job_blocks_next_input",
          "unknown_start_refusal"}) {
        add(std::string("blocker-") + code, [code](shell::MainWindowPaintInput& in) {
            in.blockReasonCode = code;
            if (std::string(code).find("folder") != std::string::npos) {
                in.blockReasonDetail = "C:\\Olvetra\\Exchange\\Very long folder name of the shop\\Input";
            }
            if (std::string(code) == "job_store_unavailable") {
                in.blockReasonDetail = "C:\\ProgramData\\Zelvane\\JobStore\\Very long folder name of the shop";
            }
            if (std::string(code) == "open_receipt") in.advisoryCardKind = shell::AdvisoryCardKind::OpenReceipt;
            if (std::string(code) == "z_report_required")
                in.advisoryCardKind = shell::AdvisoryCardKind::ZReportRequired;
        });
    }
    add("blocker-z-cleared-awaiting", [](shell::MainWindowPaintInput& in) {
        in.blockReasonCode = "z_report_required";
        in.postZOfferPhase = shell::PostZOfferPhase::AwaitingClearConfirmation;
    });
    for (const char* code : {"z_report_required", "paper_or_cover", "device_no_answer", "ej_full", "ej_nearly_full",
                             "fm_fewer_than_60_reports"}) {
        add(std::string("advisory-") + code, [code](shell::MainWindowPaintInput& in) {
            in.advisoryReasons = {code};
            if (std::string(code) == "z_report_required")
                in.advisoryCardKind = shell::AdvisoryCardKind::ZReportRequired;
        });
    }
    add("advisories-all", [](shell::MainWindowPaintInput& in) {
        in.blockReasonCode = "device_no_answer";
        in.advisoryReasons = {"z_report_required", "paper_or_cover", "device_no_answer",
                              "ej_full",           "ej_nearly_full", "fm_fewer_than_60_reports"};
        in.advisoryCardKind = shell::AdvisoryCardKind::ZReportRequired;
    });
    add("stale-claims", [](shell::MainWindowPaintInput& in) { in.staleClaimCount = 12345; });
    add("recovery-attention", [](shell::MainWindowPaintInput& in) { in.recoveryAttention = true; });
    add("unresolved-jobs", [](shell::MainWindowPaintInput& in) {
        in.unresolvedRecoveryCount = 12345;
        in.blockReasonCode = "waiting_job_blocks_next_input";
    });
    for (const int verdict : {0, 1, 2, 3, 4}) {
        add("recovery-card-" + std::to_string(verdict), [verdict](shell::MainWindowPaintInput& in) {
            in.blockReasonCode = "waiting_job_blocks_next_input";
            in.recoveryCardShown = true;
            in.waitingJob = stateWaitingJob();
            in.preservedCheckVerdict = static_cast<app::PreservedReceiptVerdict>(verdict);
        });
    }
    add("recovery-card-checking", [](shell::MainWindowPaintInput& in) {
        in.recoveryCardShown = true;
        in.waitingJob = stateWaitingJob();
        in.preservedCheckRunning = true;
    });
    add("recovery-card-other-register", [](shell::MainWindowPaintInput& in) {
        in.recoveryCardShown = true;
        in.waitingJob = stateWaitingJob();
        in.connectedEcc = "DT99999999";
    });
    // A sale kept for a due Z report: on its own register before and after
    // the check, and on another register.
    for (const char* connected : {"DT44556677", "DT99999999"}) {
        for (const int verdict : {0, 2}) {
            add(std::string("recovery-card-z-kept-") + connected + "-" + std::to_string(verdict),
                [connected, verdict](shell::MainWindowPaintInput& in) {
                    in.recoveryCardShown = true;
                    core::WaitingJobState w = stateWaitingJob();
                    w.reason = core::WaitingReason::ZReportRequired;
                    w.reasonCode = "z_report_required";
                    w.mutationSafety = core::MutationSafety::NoMutationOccurred;
                    w.slipNumber.clear();
                    w.deviceResultCode = "-111024";
                    in.waitingJob = w;
                    in.connectedEcc = connected;
                    in.preservedCheckVerdict = static_cast<app::PreservedReceiptVerdict>(verdict);
                });
        }
    }
    // A Z report from a job file that the register refused.
    add("recovery-card-z-report-refused", [](shell::MainWindowPaintInput& in) {
        in.recoveryCardShown = true;
        core::WaitingJobState w = stateWaitingJob();
        w.mutationSafety = core::MutationSafety::NoMutationOccurred;
        w.slipNumber.clear();
        w.datecsCommandCode = "69";
        w.deviceResultCode = "-111019";
        in.waitingJob = w;
    });
    // A kept job whose record was set aside and whose file is gone.
    add("recovery-card-no-job-file", [](shell::MainWindowPaintInput& in) {
        in.recoveryCardShown = true;
        core::WaitingJobState w;
        w.reason = core::WaitingReason::ZReportRequired;
        w.reasonCode = "record_damaged";
        w.jobId = "job-1766700000-419";
        in.waitingJob = w;
        in.preservedCheckVerdict = app::PreservedReceiptVerdict::NoOpenReceiptOnConnected;
    });
    // A kept job without its register's number after a check that read
    // nothing (no answer to 76) and after one that found no document open.
    for (const int verdict : {3, 6}) {
        add("recovery-card-no-register-" + std::to_string(verdict), [verdict](shell::MainWindowPaintInput& in) {
            in.recoveryCardShown = true;
            core::WaitingJobState w = stateWaitingJob();
            w.reason = core::WaitingReason::ZReportRequired;
            w.reasonCode = "interrupted";
            w.expectedEcc.clear();
            w.slipNumber.clear();
            w.deviceResultCode.clear();
            in.waitingJob = w;
            in.claimTime = "2026-12-26 14:05";
            in.preservedCheckVerdict = static_cast<app::PreservedReceiptVerdict>(verdict);
        });
    }
    // A kept job whose record is whole and whose file is gone.
    add("recovery-card-file-gone", [](shell::MainWindowPaintInput& in) {
        in.recoveryCardShown = true;
        core::WaitingJobState w = stateWaitingJob();
        w.reason = core::WaitingReason::ZReportRequired;
        w.reasonCode = "interrupted";
        w.deviceResultCode.clear();
        in.waitingJob = w;
        in.jobFileMissing = true;
        in.claimTime = "2026-12-26 14:05";
        in.preservedCheckVerdict = app::PreservedReceiptVerdict::NoOpenReceipt;
    });
    add("unfinished-jobs-list", [](shell::MainWindowPaintInput& in) {
        in.staleClaimCount = 2;
        in.unfinishedJobs.shown = true;
        shell::UnfinishedJobEntryView a;
        a.originalInputName = "receipt-2026-12-26-000418.inp";
        a.matchesWaitingJob = true;
        a.datecsCommandCode = "48";
        a.slipNumber = "10418";
        a.zReportNumber = "1234";
        a.paymentCode = "P";
        a.needsRecoveryCard = true;
        shell::UnfinishedJobEntryView b;
        b.originalInputName = "receipt-2026-12-26-000420.inp";
        in.unfinishedJobs.entries = {a, b};
        in.unfinishedJobs.notice = u"C:\\ProgramData\\Zelvane\\JobStore\\claims";
    });
    const char* notices[] = {"stop-notice-z-report",      "stop-notice-72h",       "about-box",
                             "exit-job-running",          "exit-job-unfinished",   "stop-notice-invalid-job",
                             "stop-notice-ambiguous",     "stop-notice-generic",   "question-move-to-error",
                             "question-remove-from-list", "details-long-raw-value"};
    for (int notice = 1; notice <= 11; ++notice) {
        MainWindowState s{notices[notice - 1], baseMainWindowInput(), notice};
        if (notice == 1) s.input.blockReasonCode = "z_report_required";
        if (notice == 2) s.input.blockReasonCode = "waiting_job_blocks_next_input";
        states.push_back(std::move(s));
    }
    return states;
}

// A state's message box in the language, ready for the overlay.
inline bool beginStateNotice(const MainWindowState& s, std::string_view language, shell::MessageOverlayState& overlay) {
    if (s.stopNotice == 0) return false;
    if (s.stopNotice == 11) {
        // A check's Details: a raw register answer of one long word, too
        // wide for the card, that breaks where each line is full.
        std::u16string details =
            u"cmd90.raw: 0.DP-25X.1.00.27Feb24.1200.ABCD.11111111.DT123456.02517985."
            u"00000000000...\r\ncmd90.txHex: 01 24 20 5A 05 30 30 3D 3B 03\r\n";
        for (int i = 0; i < 12; ++i) details += u"cmd74.statusHex: 80 80 80 80 80 80\r\n";
        return shell::beginMessageOverlay(
            overlay, ui::makeOkBox(ui::uiText(626, language), std::move(details), ui::uiText(543, language)));
    }
    if (s.stopNotice >= 9) {
        // The operator's questions before a kept job leaves the list.
        const bool remove = s.stopNotice == 10;
        const std::u16string name =
            u"receipt-2026-12-26-000418.inp\n" + shell::claimedAtText("2026-12-26 14:05", language);
        ui::MessageBoxSpec spec =
            ui::makeYesNoBox(ui::uiText(remove ? 776 : 579, language),
                             remove ? ui::formatNamedPlaceholders(ui::uiText(764, language), {{u"file", name}})
                                    : ui::uiText(580, language),
                             ui::uiText(544, language), ui::uiText(545, language));
        for (ui::MessageBoxButton& b : spec.buttons) b.isDefault = b.resultId == ui::kMessageBoxNo;
        return shell::beginMessageOverlay(overlay, std::move(spec));
    }
    if (s.stopNotice >= 6) {
        // Shown as the tray application shows them: an operator dialog with the notice's texts.
        const shell::StopNoticeKind kind = s.stopNotice == 6   ? shell::StopNoticeKind::InvalidInp
                                           : s.stopNotice == 7 ? shell::StopNoticeKind::AmbiguousPostMutation
                                                               : shell::StopNoticeKind::Generic;
        shell::StopNoticeFacts facts;
        facts.message = s.stopNotice == 6 ? "invalid_inp" : s.stopNotice == 7 ? "ambiguous_post_mutation" : "disk_full";
        facts.ecc = "DT44556677";
        facts.model = "FP-700MX";
        facts.inputName = "receipt-2026-12-26-000418.inp";
        facts.commandCode = 49;
        facts.hasCommandCode = true;
        facts.mutationMayHaveStarted = s.stopNotice == 7;
        const shell::StopNoticeModel model =
            shell::buildStopNoticeModel(kind, facts, language, "C:\\ProgramData\\Zelvane\\logs");
        shell::OperatorDialogModel dialog;
        dialog.title = model.title;
        dialog.status = model.title;
        dialog.message = model.body;
        dialog.technicalDetails = model.technicalDetails;
        dialog.showTechnicalDetails = true;
        return shell::beginMessageOverlay(overlay, shell::operatorDialogBoxSpec(dialog, model.title, language));
    }
    if (s.stopNotice >= 3) {
        ui::MessageBoxSpec spec = s.stopNotice == 3   ? shell::aboutBoxSpec(language, "1.0.0 (2026-12-26)")
                                  : s.stopNotice == 4 ? shell::makeJobInProgressExitBox(language)
                                                      : shell::makeUnfinishedJobExitBox(language);
        return shell::beginMessageOverlay(overlay, std::move(spec));
    }
    shell::StopNoticeFacts facts;
    facts.message = s.stopNotice == 1 ? "z_report_required" : "mev_blocked_72h";
    facts.ecc = "DT44556677";
    facts.model = "FP-700MX";
    facts.inputName = "receipt-2026-12-26-000418.inp";
    facts.commandCode = 48;
    facts.hasCommandCode = true;
    facts.deviceResultCode = s.stopNotice == 1 ? -111024 : -110210;
    facts.hasDeviceResultCode = true;
    const auto kind = s.stopNotice == 1 ? shell::StopNoticeKind::ZReportRequired : shell::StopNoticeKind::MevBlocked72h;
    const shell::StopNoticeModel model =
        shell::buildStopNoticeModel(kind, facts, language, "C:\\ProgramData\\Zelvane\\logs");
    ui::MessageBoxSpec spec = s.stopNotice == 1 ? shell::makeZStopNoticeBox(model) : shell::makeMevStopNoticeBox(model);
    return shell::beginMessageOverlay(overlay, std::move(spec));
}

// The height the window takes for the state: the panel's, or the recovery
// card's or the unfinished-jobs list's when that is taller.
inline float mainWindowStateHeight(const shell::MainWindowPaintInput& in, const ui::TextMeasurer& measurer) {
    RecordingCanvas probe(shell::kMainWindowWidthDip, 2000);
    probe.textMeasurer = &measurer;
    shell::MainWindowPaintOutput out;
    shell::paintMainWindow(probe, in, nullptr, out);
    const float panel = out.layout.contentHeight > 0 ? out.layout.contentHeight : shell::kMainWindowFallbackHeight;
    return std::max({panel, shell::recoveryCardNeededHeight(in, measurer, shell::kMainWindowWidthDip),
                     shell::unfinishedJobsListNeededHeight(in)});
}

inline shell::MainWindowPaintInput stateInput(const MainWindowState& s, std::string_view language, bool light) {
    shell::MainWindowPaintInput in = s.input;
    in.language = std::string(language);
    in.lightTheme = light;
    return in;
}

// Texts of the panel (before any overlay's dimming) whose boxes overlap.
inline std::vector<std::string> panelTextsOverlapping(const RecordingCanvas& canvas) {
    std::vector<const DrawCall*> texts;
    for (const DrawCall& call : canvas.calls) {
        if ((call.kind == DrawCall::Kind::FillRect) && call.colour.a < 0.999f && call.rect.left <= 0 &&
            call.rect.top <= 0) {
            break;  // an overlay's scrim: what follows lies over the panel
        }
        if (call.kind == DrawCall::Kind::Text) texts.push_back(&call);
    }
    std::vector<std::string> out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
            const ui::RectF& a = texts[i]->rect;
            const ui::RectF& b = texts[j]->rect;
            const float w = std::min(a.right, b.right) - std::max(a.left, b.left);
            const float h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
            if (w > 0.5f && h > 0.5f) {
                out.push_back(describeTextCall(*texts[i]) + ": overlaps " + describeTextCall(*texts[j]));
            }
        }
    }
    return out;
}

// Texts whose box runs past the window's edges.
inline std::vector<std::string> textsOutsideWindow(const RecordingCanvas& canvas) {
    std::vector<std::string> out;
    for (const DrawCall& call : canvas.calls) {
        if (call.kind != DrawCall::Kind::Text) continue;
        ui::RectF r = call.rect;
        if (call.clip) {
            r = {std::max(r.left, call.clip->left), std::max(r.top, call.clip->top),
                 std::min(r.right, call.clip->right), std::min(r.bottom, call.clip->bottom)};
        }
        if (r.left < -0.5f || r.top < -0.5f || r.right > canvas.width() + 0.5f || r.bottom > canvas.height() + 0.5f) {
            out.push_back(describeTextCall(call) + ": leaves the window");
        }
    }
    return out;
}

// Paints the state as the window would and lists every text that does not
// fit its box, leaves the window, overlaps another or falls below 4.5:1,
// every button label with less than 8 DIP either side, and every button
// that leaves the window's margin of 16.
inline std::vector<std::string> mainWindowStateFaults(const MainWindowState& s, std::string_view language, bool light,
                                                      const ui::TextMeasurer& measurer, float dpiScale = 1.0f) {
    const shell::MainWindowPaintInput in = stateInput(s, language, light);
    RecordingCanvas canvas(shell::kMainWindowWidthDip, mainWindowStateHeight(in, measurer), dpiScale);
    canvas.textMeasurer = &measurer;
    shell::MessageOverlayState overlay;
    const bool notice = beginStateNotice(s, language, overlay);
    shell::MainWindowPaintOutput out;
    shell::paintMainWindow(canvas, in, notice ? &overlay : nullptr, out);
    std::vector<std::string> faults = textsThatDoNotFit(canvas, measurer);
    for (std::string& f : textsOutsideWindow(canvas)) faults.push_back(std::move(f));
    for (std::string& f : panelTextsOverlapping(canvas)) faults.push_back(std::move(f));
    for (std::string& f : textsBelowContrast(canvas)) faults.push_back(std::move(f));
    // The main window's buttons keep 8 DIP either side of their bold label:
    // the notice action beside Start can be no wider and leave its row's
    // heading room (the settings window's buttons keep 12).
    for (std::string& f : buttonLabelsWithoutPadding(canvas, measurer, 8.0f)) faults.push_back(std::move(f));
    // The icon buttons carry no text: their places are checked too.
    const shell::MainWindowLayout& l = out.layout;
    const std::pair<const char*, ui::RectF> controls[] = {
        {"start button", l.startButton},       {"secondary action", out.secondaryActionRect},
        {"input folder", l.inputFolderLink},   {"output folder", l.outputFolderLink},
        {"settings button", l.settingsButton}, {"test connection", l.testConnectionButton},
        {"log button", l.logButton},
    };
    for (const auto& [name, r] : controls) {
        if (!r.counts()) continue;
        if (r.left < 15.5f || r.right > canvas.width() - 15.5f || r.bottom > canvas.height() + 0.5f) {
            faults.push_back(std::string(name) + " leaves the window's margins");
        }
    }
    return faults;
}

}  // namespace zlv::test
