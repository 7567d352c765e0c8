// The pure pieces of processing control: the start-blocker rules and their
// order, the operator's words for settings problems, the register key, the
// last-job record and its texts, the advisory reasons a job changes and the
// boxes of queued command outcomes.

#include <gtest/gtest.h>

#include "core/config/config_file.h"
#include "core/shell/bridge_events.h"
#include "core/shell/main_window_paint.h"
#include "core/shell/shell_model.h"
#include "core/shell/start_admission.h"
#include "core/util/text.h"
#include "device/datecs/operator_incidents.h"
#include "tests/core/shell/fake_effects.h"
#include "tests/core/shell/queued_outcome_events.h"
#include "ui/text_catalog.h"

namespace zlv::shell {
namespace {

using app::BridgeEvent;
using core::RealJobFinalStatus;
using core::ZRequirementState;
using test::drawerOutcome;
using test::reportOutcome;

// The starting point that is admitted with no notice. Each case below spoils one or two of these
// facts, so a new fact that can refuse a start or raise a notice needs its good value here, or
// unrelated cases will fail.
StartAdmissionFacts healthyFacts() {
    StartAdmissionFacts f;
    f.identified = f.statusAnswered = f.noOpenReceipt = f.dfrRead = f.paperAndCoverOk = true;
    f.zState = ZRequirementState::Clear;
    f.inputFolderOk = f.outputFolderOk = f.errorFolderOk = f.logFolderOk = f.archiveFolderOk = true;
    return f;
}

// Where a case breaks two refusing facts, the expected code fixes which rule is asked first:
// identity before the Z state, an open receipt before a folder. Notices are collected apart from
// that and do not refuse a start by themselves.
TEST(StartAdmissionDecision, FirstMatchingRuleWinsAndNoticesTravelAlong) {
    struct Case {
        const char* name;
        // Edits a fresh copy of the healthy facts, so no case can affect the next.
        std::function<void(StartAdmissionFacts&)> change;
        std::string code;
        AdvisoryCardKind card;
        std::vector<std::string> notices;
    };
    const Case cases[] = {
        {"healthy", [](StartAdmissionFacts&) {}, "ok", AdvisoryCardKind::None, {}},
        {"unidentified before every Z rule",
         [](StartAdmissionFacts& f) {
             f.identified = false;
             f.zState = ZRequirementState::Required;
         },
         "device_identity_unavailable",
         AdvisoryCardKind::None,
         {}},
        {"open receipt before a folder",
         [](StartAdmissionFacts& f) {
             f.noOpenReceipt = false;
             f.outputFolderOk = false;
         },
         "open_receipt",
         AdvisoryCardKind::OpenReceipt,
         {}},
        {"input folder",
         [](StartAdmissionFacts& f) { f.inputFolderOk = false; },
         "input_folder_not_writable",
         AdvisoryCardKind::None,
         {}},
        {"archive folder",
         [](StartAdmissionFacts& f) { f.archiveFolderOk = false; },
         "archive_folder_unavailable",
         AdvisoryCardKind::None,
         {}},
        {"Z required",
         [](StartAdmissionFacts& f) { f.zState = ZRequirementState::Required; },
         "z_report_required",
         AdvisoryCardKind::ZReportRequired,
         {}},
        {"Z unknown",
         [](StartAdmissionFacts& f) { f.zState = ZRequirementState::Unknown; },
         "z_report_state_unknown",
         AdvisoryCardKind::None,
         {}},
        {"Z unknown without DFR read is no refusal",
         [](StartAdmissionFacts& f) {
             // An unknown Z state refuses the start only if the DFR was read. With dfrRead true
             // the same state gives z_report_state_unknown, as in the case above.
             f.zState = ZRequirementState::Unknown;
             f.dfrRead = false;
         },
         "ok",
         AdvisoryCardKind::None,
         {}},
        {"no status answer and cover: notices only",
         [](StartAdmissionFacts& f) {
             // Both facts are bad and the start is still allowed. The lists are compared whole, so
             // the order of the notices counts too.
             f.statusAnswered = false;
             f.paperAndCoverOk = false;
         },
         "ok",
         AdvisoryCardKind::None,
         {"device_no_answer", "paper_or_cover"}},
        {"notices with a refusal",
         [](StartAdmissionFacts& f) {
             // A refusal does not drop the notices gathered with it: the decision carries the
             // refusing code and the unanswered status together.
             f.statusAnswered = false;
             f.zState = ZRequirementState::Required;
         },
         "z_report_required",
         AdvisoryCardKind::ZReportRequired,
         {"device_no_answer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAdmissionFacts f = healthyFacts();
        c.change(f);
        const StartAdmissionDecision d = evaluateStartAdmission(f);
        // The table has no separate column for this: "ok" is the one code that goes with an
        // allowed start.
        EXPECT_EQ(d.allowed, c.code == "ok");
        EXPECT_EQ(d.code, c.code);
        EXPECT_EQ(d.advisoryCardKind, c.card);
        EXPECT_EQ(d.notices, c.notices);
    }
}

// The settings check reports problems as fixed English strings, and these are matched to catalog
// texts in the operator's language. Rewording a problem string without its match here would let
// the raw English through, as the baudRate line shows for a string with no match.
TEST(StartAdmissionTexts, SettingsProblemsInTheOperatorsWords) {
    EXPECT_EQ(folderSettingProblemText("inputFolder must not be empty", "en"), ui::uiText(253, "en"));
    EXPECT_EQ(folderSettingProblemText("tcpHost must be an IPv4 address", "ro"), ui::uiText(263, "ro"));
    const std::u16string logText = folderSettingProblemText("logFolder path is a file: C:\\logs.txt", "en");
    // The path is cut from the end of the problem string and put in place of the catalog text's
    // {path} mark, so the mark must be gone and the path present.
    EXPECT_EQ(logText.find(u"{path}"), std::u16string::npos);
    EXPECT_NE(logText.find(u"C:\\logs.txt"), std::u16string::npos);
    // Only the first ten characters are compared, because the finished text differs from catalog
    // entry 261 from the mark onward.
    EXPECT_EQ(logText.substr(0, 10), ui::uiText(261, "en").substr(0, 10));
    EXPECT_EQ(folderSettingProblemText("baudRate must be positive", "en"), u"baudRate must be positive");
    // A QR text the register's request cannot hold, with what it can.
    EXPECT_EQ(folderSettingProblemText(core::qrDataTooLongProblem(207), "en"),
              u"The QR code text can hold at most 207 characters.");
    // The limit travels inside the problem string, so 207 and 208 each show up as given in the
    // operator's text.
    EXPECT_EQ(folderSettingProblemText(core::qrDataTooLongProblem(208), "ru"),
              u"Текст QR-кода может содержать не более 208 символов.");
    // An empty result means that the problem does not start with the given prefix, which lets a
    // caller tell "not this one" from a real text.
    EXPECT_TRUE(folderPathProblemText("other", "inputFolder path is a file: ", 258, "en").empty());
}

// Both numbers are trimmed before use, and one made of spaces counts as missing. So "   " with "
// 11112222" gives "11112222", and two blanks give an empty key rather than an error.
TEST(StartAdmissionTexts, RegisterKeyIsTheTrimmedFiscalNumberElseTheDeviceNumber) {
    DeviceIdentityCheck id;
    id.fiscalNumber = "  02517985 ";
    id.deviceNumber = "02517985";
    EXPECT_EQ(registerEccOf(id), "02517985");
    id.fiscalNumber = "   ";
    id.deviceNumber = " 11112222";
    EXPECT_EQ(registerEccOf(id), "11112222");
    id.deviceNumber = "";
    EXPECT_EQ(registerEccOf(id), "");
}

// The name carries the claim suffix on purpose: every record made from this event also has to show
// the name without it.
BridgeEvent finishedJob(RealJobFinalStatus status, std::string message = {}) {
    BridgeEvent e;
    e.kind = app::BridgeEventKind::JobFinished;
    e.fileName = "sale_000001.inp.zlv.processing";
    e.finalStatus = status;
    e.message = std::move(message);
    return e;
}

TEST(LastJobRecord, StateAndTextByOutcome) {
    // Taken from the incident table so that the expected title follows the table. The ASSERT
    // protects the dereference in the cases below.
    const auto mev = device::datecs::findOperatorIncidentByDeviceError(-110210);
    ASSERT_TRUE(mev);
    struct Case {
        const char* name;
        BridgeEvent event;
        LastJobDisplayState state;
        std::u16string text;
    };
    BridgeEvent deposit = finishedJob(RealJobFinalStatus::Success);
    deposit.cashOperation = core::CashOperation::CashIn;
    // A failed job whose register code is -111024 is shown as a due Z report and not as a plain
    // error, and its message "refused" is left out of the text.
    BridgeEvent z = finishedJob(RealJobFinalStatus::ExecutionFailed, "refused");
    z.failedDeviceResultCodeKnown = true;
    z.failedDeviceResultCode = -111024;
    BridgeEvent mevBlocked = finishedJob(RealJobFinalStatus::ExecutionFailed, "refused");
    mevBlocked.failedDeviceResultCodeKnown = true;
    mevBlocked.failedDeviceResultCode = -110210;
    // This and the next event are copies that differ in the code alone. The three codes take three
    // routes: -110210 uses the incident's title, -110204 has its own catalog text, and -111016
    // falls to the general "Register error" line with code and message filled in.
    BridgeEvent empty = mevBlocked;
    empty.failedDeviceResultCode = -110204;
    BridgeEvent coded = mevBlocked;
    coded.failedDeviceResultCode = -111016;
    const Case cases[] = {
        {"success", finishedJob(RealJobFinalStatus::Success), LastJobDisplayState::Successful, ui::uiText(116, "en")},
        {"cash deposit", deposit, LastJobDisplayState::Successful, ui::uiText(10, "en")},
        {"cancelled", finishedJob(RealJobFinalStatus::Cancelled), LastJobDisplayState::Cancelled, ui::uiText(7, "en")},
        {"invalid file", finishedJob(RealJobFinalStatus::ValidationFailed), LastJobDisplayState::Error,
         invalidFileText("sale_000001.inp", "en")},
        {"Z report", z, LastJobDisplayState::ZReportRequired, ui::uiText(167, "en")},
        {"tax link block", mevBlocked, LastJobDisplayState::Error, mev->title("en")},
        {"empty tax data", empty, LastJobDisplayState::Error, ui::uiText(597, "en")},
        {"device code", coded, LastJobDisplayState::Error, u"Register error -111016: refused"},
        {"failure with a message", finishedJob(RealJobFinalStatus::ExecutionFailed, "no paper"),
         LastJobDisplayState::Error, u"no paper"},
        {"failure without one", finishedJob(RealJobFinalStatus::ExecutionFailed), LastJobDisplayState::Error,
         ui::uiText(8, "en")},
        {"unknown", finishedJob(RealJobFinalStatus::Unknown, "lost"), LastJobDisplayState::Unknown,
         ui::uiText(9, "en")},
    };
    // Without a register code, a failed job shows its own message and falls back to a catalog text
    // if that is empty. An unknown outcome ignores the message: "lost" does not appear in the
    // expected text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LastJobRecord r = makeLastJobRecord(c.event, "12:00:01", "en");
        EXPECT_TRUE(r.valid);
        EXPECT_EQ(r.fileName, "sale_000001.inp");
        EXPECT_EQ(r.displayState, c.state);
        // The record keeps its text as UTF-8 while the catalog gives UTF-16, so the expected side
        // is converted.
        EXPECT_EQ(r.resultText, core::wideToUtf8(c.text));
        EXPECT_EQ(r.timeText, "12:00:01");
        // The function is handed the time as text and leaves the numeric time at 0; a caller that
        // needs it has to set it.
        EXPECT_EQ(r.time, 0);
    }
    EXPECT_EQ(ui::uiText(117, "en"), u"Register error %1: %2") << "the catalog text the case above assumes";
}

// The suffix is 15 bytes long. The first name has 20 bytes and keeps its first 5, "a.inp"; a name
// that is nothing but the suffix stays whole, so the operator does not see an empty name.
TEST(LastJobRecord, ClaimSuffixIsRemovedOnlyFromLongerNames) {
    EXPECT_EQ(jobDisplayName("a.inp.zlv.processing"), "a.inp");
    EXPECT_EQ(jobDisplayName(".zlv.processing"), ".zlv.processing") << "exactly 15 bytes";
    EXPECT_EQ(jobDisplayName("a.inp"), "a.inp");
}

// The reasons form an ordered list without repeats. Code -111024 appends the Z reason at the end
// unless it is already there, and a successful job takes out that reason alone, leaving the others
// in their order.
TEST(AdvisoryReasons, JobOutcomesChangeTheZReason) {
    AdvisoryReasonUpdate z;
    z.hasDeviceResultCode = true;
    z.deviceResultCode = -111024;
    EXPECT_EQ(updateAdvisoryReasons({"ej_full"}, z), (std::vector<std::string>{"ej_full", "z_report_required"}));
    EXPECT_EQ(updateAdvisoryReasons({"z_report_required"}, z), (std::vector<std::string>{"z_report_required"}));
    AdvisoryReasonUpdate success;
    success.successfulJob = true;
    EXPECT_EQ(updateAdvisoryReasons({"device_no_answer", "z_report_required", "ej_full"}, success),
              (std::vector<std::string>{"device_no_answer", "ej_full"}));
    // An update with neither a code nor a success keeps the Z reason: it takes a successful job to
    // clear it.
    AdvisoryReasonUpdate nothing;
    EXPECT_EQ(updateAdvisoryReasons({"z_report_required"}, nothing), (std::vector<std::string>{"z_report_required"}));
}

// The taken flag is true for a report that was taken and false for every other row, including an
// opened drawer and a Z report whose answer was lost.
TEST(QueuedOutcomeBox, TextsByOperationAndOutcome) {
    using R = app::ServiceReportStatus;
    using D = app::CashDrawerStatus;
    constexpr auto X = app::QueuedDeviceCommandKind::XReport;
    constexpr auto Z = app::QueuedDeviceCommandKind::ZReport;
    struct Case {
        const char* name;
        BridgeEvent event;
        std::u16string text;
        bool taken;
    };
    // An open document has its own text in place of the plain refusal. Otherwise a refusal's
    // detail follows the catalog text after one space, and an empty detail adds no space.
    const Case cases[] = {
        {"Z taken", reportOutcome(Z, R::Taken), ui::uiText(101, "en"), true},
        {"X printed", reportOutcome(X, R::Taken), ui::uiText(97, "en"), true},
        {"X no answer", reportOutcome(X, R::NoAnswer), ui::uiText(99, "en"), false},
        {"X sent, answer lost", reportOutcome(X, R::Undetermined), ui::uiText(735, "en"), false},
        {"Z sent, answer lost, register unread", reportOutcome(Z, R::Undetermined), ui::uiText(733, "en"), false},
        {"Z sent, still due", reportOutcome(Z, R::NotTaken), ui::uiText(734, "en"), false},
        {"Z refused, document open", reportOutcome(Z, R::Refused, "", true), ui::uiText(105, "en"), false},
        {"Z refused with detail", reportOutcome(Z, R::Refused, "code -1"), ui::uiText(102, "en") + u" code -1", false},
        {"Z refused plainly", reportOutcome(Z, R::Refused, ""), ui::uiText(102, "en"), false},
        {"drawer opened", drawerOutcome(D::Opened), ui::uiText(91, "en"), false},
        {"drawer refused", drawerOutcome(D::Refused, ""), ui::uiText(92, "en"), false},
        {"drawer, document open", drawerOutcome(D::Refused, "", true), ui::uiText(90, "en"), false},
        {"drawer refused with detail", drawerOutcome(D::Refused, "jam"), ui::uiText(92, "en") + u" jam", false},
        {"drawer no answer", drawerOutcome(D::NoAnswer), ui::uiText(93, "en"), false},
        {"drawer sent, answer lost", drawerOutcome(D::Undetermined), ui::uiText(736, "en"), false},
        // Refused by the program before sending (the receipt state was not
        // read): no "the register refused", no English detail.
        {"drawer not sent, state unread", drawerOutcome(D::Refused, "the drawer was not opened: unread", false, true),
         ui::uiText(777, "en"), false},
        {"Z not sent, state unread", reportOutcome(Z, R::Refused, "no Z report was sent: unread", false, true),
         ui::uiText(778, "en"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QueuedOutcomeBox box = queuedOutcomeBox(c.event, "en");
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.reportTaken, c.taken);
    }
    // The testing operations show no box, whatever their label carries.
    for (const auto kind : {app::QueuedDeviceCommandKind::TestingSell, app::QueuedDeviceCommandKind::TestingDirect,
                            app::QueuedDeviceCommandKind::EngineeringOpenReceipt}) {
        app::QueuedDeviceCommandOutcome o;
        o.kind = kind;
        // All three results get the same label, so whichever one the kind selects is not blank.
        // The empty title is the sign that there is no box to show.
        o.testingSell.requestId = o.testingDirect.requestId = o.engineeringOpenReceipt.requestId = "r-7";
        EXPECT_TRUE(queuedOutcomeBox(app::queuedCommandOutcomeEvent(o), "en").title.empty());
    }
}

TEST(QueuedOutcomeBox, OpenReceiptRecoveryTexts) {
    // Takes the result by value and moves that copy into the outcome, so the caller's result can
    // be changed a little and passed in again.
    auto text = [](app::OpenReceiptRecoveryResult r) {
        app::QueuedDeviceCommandOutcome o;
        o.kind = app::QueuedDeviceCommandKind::OpenReceiptRecovery;
        o.openReceiptRecovery = std::move(r);
        return queuedOutcomeBox(app::queuedCommandOutcomeEvent(o), "en").text;
    };
    app::OpenReceiptRecoveryResult r;
    r.status = app::OpenReceiptRecoveryStatus::Ok;
    r.mutationCommands = {60};
    EXPECT_EQ(text(r), ui::uiText(495, "en"));
    // The text for a completed recovery depends on which commands were sent: 60 alone gives entry
    // 495, 60 followed by 53 gives 496.
    r.mutationCommands = {60, 53};
    EXPECT_EQ(text(r), ui::uiText(496, "en"));
    // Starting from a blank result keeps the earlier command list out of the next texts.
    r = {};
    r.status = app::OpenReceiptRecoveryStatus::Blocked;
    // A block over the register's identity has its own text. Once the flag is off and the receipt
    // is known to be closed, the general text follows, with the message after a blank line.
    r.identityBlocked = true;
    EXPECT_EQ(text(r), ui::uiText(499, "en"));
    r.identityBlocked = false;
    r.receiptState = app::OpenReceiptStateKind::Closed;
    r.message = "checked";
    EXPECT_EQ(text(r), ui::uiText(500, "en") + u"\n\nchecked");
    r = {};
    r.status = app::OpenReceiptRecoveryStatus::Refused;
    EXPECT_EQ(text(r), ui::uiText(501, "en"));
    // Once the register's error code is known, the incident's title replaces the general refusal
    // text at the start of the box.
    r.deviceErrorKnown = true;
    r.deviceErrorCode = -111024;
    const auto incident = device::datecs::findOperatorIncidentByDeviceError(-111024);
    ASSERT_TRUE(incident);
    // Only the opening is compared, which leaves room for more text after the title.
    EXPECT_EQ(text(r).substr(0, incident->title("en").size()), incident->title("en"));
    r = {};
    r.status = app::OpenReceiptRecoveryStatus::Unconfirmed;
    EXPECT_EQ(text(r), ui::uiText(498, "en"));
}

// The painter works from a separate input, so a model field that is not carried over would
// silently stay at its default. The values set here are therefore ones a default would not match.
TEST(MainWindowPaintInput, CarriesTheProcessingState) {
    test::FakeEffects fx;
    fx.folder = "/shop";
    ShellModel model{fx, "en"};
    model.admissionInProgress = true;
    model.connectionTestInProgress = true;
    model.preMutationFailures = 3;
    model.status.inputFolder = "in";
    // This nested value arrives under another name, connectedEcc.
    model.status.device.deviceEcc = "02517985";
    const MainWindowPaintInput in = paintInputFromModel(model);
    EXPECT_TRUE(in.admissionInProgress);
    EXPECT_TRUE(in.connectionTestInProgress);
    EXPECT_EQ(in.preMutationFailures, 3);
    EXPECT_EQ(in.inputFolder, "in");
    EXPECT_EQ(in.connectedEcc, "02517985");
    // The test sets no such field on the model; the location is worked out while the input is
    // built, and all that is required here is that it is not empty.
    EXPECT_FALSE(in.recoveryLocation.empty());
}

}  // namespace
}  // namespace zlv::shell
