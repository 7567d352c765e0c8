// The texts an operator reads that are built beside the catalog keep its
// one name per thing (tests/support/one_term.h): the incidents, the stop
// notices, the register-check dialogs, the device card, the tray's header
// line and the settings window's own save problems, in all three languages
// and in each of their outcomes. Technical details (key=value lines) are
// for support and are not operator wording.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/checks/device_card.h"
#include "core/settings_window/settings_save.h"
#include "core/shell/check_result_dialogs.h"
#include "core/shell/operator_actions.h"
#include "core/shell/operator_dialog.h"
#include "core/shell/stop_notice.h"
#include "core/shell/tray_menu.h"
#include "device/datecs/operator_incidents.h"
#include "tests/support/one_term.h"

namespace zlv::settingswin {
namespace {

// One wording to check, with a label of its origin for the failure message.
struct Text {
    std::string where;
    std::u16string text;
};

// All four parts go in under the same label, so a failure names the dialog but not the part. The
// texts are copied, which keeps the list valid after the model is gone.
void addDialog(std::vector<Text>& out, const std::string& where, const shell::OperatorDialogModel& m) {
    for (const std::u16string* t : {&m.title, &m.status, &m.message, &m.nextStep}) out.push_back({where, *t});
}

// Builds the texts from made-up results chosen to reach the different outcomes and returns them as
// one flat list, so the test can treat them all alike. A new kind of operator text is checked only
// once it is added here.
std::vector<Text> operatorTexts(const std::string& language) {
    std::vector<Text> out;
    // The incident records.
    for (const char* key : {"z_report_required_24h", "mev_blocked_72h", "nap_empty_data",
                            "command_not_permitted_112005", "open_fiscal_receipt_102000", "ambiguous_post_mutation"}) {
        const auto incident = device::datecs::findOperatorIncidentByKey(key);
        EXPECT_TRUE(incident.has_value()) << key;
        // ASSERT_TRUE needs a function that returns void, so a missing key is reported by
        // EXPECT_TRUE and then skipped; the remaining texts are still gathered.
        if (!incident) continue;
        const std::string where = std::string("incident ") + key;
        out.push_back({where + " title", incident->title(language)});
        out.push_back({where + " message", incident->message(language)});
        out.push_back({where + " actions", incident->actions(language)});
    }
    // The stop notices of every kind.
    using shell::StopNoticeKind;
    // The kinds are listed by hand, since nothing here walks the enum: a new kind has to be added
    // to be checked.
    for (const StopNoticeKind kind :
         {StopNoticeKind::ZReportRequired, StopNoticeKind::MevBlocked72h, StopNoticeKind::InvalidInp,
          StopNoticeKind::AmbiguousPostMutation, StopNoticeKind::Generic}) {
        shell::StopNoticeFacts facts;
        facts.commandCode = 48;
        // Marks commandCode as present, so that wording which depends on a known command can be
        // built.
        facts.hasCommandCode = true;
        const shell::StopNoticeModel m = shell::buildStopNoticeModel(kind, facts, language, "C:\\Zelvane\\logs");
        const std::string where = "stop notice " + std::to_string(static_cast<int>(kind));
        out.push_back({where + " title", m.title});
        out.push_back({where + " body", m.body});
        out.push_back({where + " detail", m.detail});
        // The number of action lines and buttons may differ between kinds, so each gets an entry
        // of its own.
        for (const std::u16string& line : m.actionLines) out.push_back({where + " action", line});
        for (const shell::StopNoticeButton& b : m.buttons) out.push_back({where + " button", b.label});
    }
    // The readiness check in each of its outcomes, the identity read and the open-receipt check.
    const device::datecs::DatecsPreflightBlocker z{"ZReportRequired24h", "", "", "", "Command74", -111024};
    const device::datecs::DatecsPreflightBlocker paper{"PaperOut", "", "", "", "Command74", -111001};
    const device::datecs::DatecsPreflightBlocker clock{"ClockDriftTooLarge", "", "", "", "Command62", -111025};
    // Holds the three fields that differ between the cases; the rest of each DatecsPreflightResult
    // keeps its defaults.
    struct Preflight {
        core::PreflightVerdict verdict;
        bool allowed;
        std::vector<device::datecs::DatecsPreflightBlocker> blockers;
    };
    // Two blockers that stop the receipt, a start allowed in spite of a clock blocker, a plain
    // pass and an undecided check. The clock case shows that a blocker in the list does not by
    // itself mean a refusal.
    const Preflight preflights[] = {{core::PreflightVerdict::Blocked, false, {z}},
                                    {core::PreflightVerdict::Blocked, false, {paper}},
                                    {core::PreflightVerdict::Allow, true, {clock}},
                                    {core::PreflightVerdict::Allow, true, {}},
                                    {core::PreflightVerdict::NeedsReview, false, {}}};
    for (const Preflight& p : preflights) {
        core::DatecsPreflightResult r;
        r.result = p.verdict;
        r.allowedToStartFiscalReceipt = p.allowed;
        r.blockers = p.blockers;
        addDialog(out, "readiness check", shell::showReadinessCheckResult(r, language));
    }
    shell::EndpointDescription endpoint;
    endpoint.comPort = "COM3";
    endpoint.baudRate = 115200;
    // Model, number and endpoint are the same in both rounds; just the outcome of the read
    // differs.
    for (const bool ok : {true, false}) {
        addDialog(out, "identity read",
                  shell::showDeviceIdentityResult("FP-700", "DT44556677", endpoint, ok, language));
    }
    // Left at its defaults, which stands for an exchange that did not succeed.
    device::datecs::DatecsCommandExchangeResult failed;
    addDialog(out, "open-receipt check failed", shell::showOpenReceiptCheckResult(failed, language));
    device::datecs::DatecsCommandExchangeResult closed;
    closed.ok = true;
    closed.parseOk = true;
    // Two fields split by a TAB. The second gives the receipt state: '0' for closed here and '1'
    // for open in the copy below.
    closed.simplifiedResponse.responsePayload = {'0', '\t', '0'};
    closed.simplifiedResponse.statusBytes = {0x80, 0x80, 0x80, 0x80, 0x80, 0x88, 0x80, 0x80};
    addDialog(out, "open-receipt check closed", shell::showOpenReceiptCheckResult(closed, language));
    // Starts from the closed result, so the flags and status bytes are equal and the last payload
    // byte alone separates the two cases.
    device::datecs::DatecsCommandExchangeResult open = closed;
    open.parseOk = true;
    open.simplifiedResponse.responsePayload = {'0', '\t', '1'};
    addDialog(out, "open-receipt check open", shell::showOpenReceiptCheckResult(open, language));
    // The device card of a register that answered, and of one that did not.
    core::CashRegisterInspectionResult inspected;
    inspected.connected = inspected.identified = true;
    inspected.model = "FP-700";
    inspected.ecc = "DT44556677";
    inspected.actualPort = "COM3";
    // Marks the false on the next line as a value that was read, not one that is merely unset.
    inspected.fiscalizedKnown = true;
    inspected.fiscalized = false;
    core::CashRegisterInspectionResult silent;
    // Both results pass through the same three builders, so the card, the summary and the status
    // line are each checked for a known and for an unknown register.
    for (const core::CashRegisterInspectionResult* r : {&inspected, &silent}) {
        const ui::SettingsCheckMessage card = core::buildDeviceCardTexts(*r, language);
        for (const std::u16string* t : {&card.caption, &card.headline, &card.body, &card.detail}) {
            out.push_back({"device card", *t});
        }
        out.push_back({"device summary", core::formatDeviceSummaryLines(*r, language)});
        out.push_back({"device status line", core::formatDeviceStatusLine(*r, language)});
    }
    // The tray's header line, with and without the register's number.
    shell::DeviceSummary device;
    device.deviceModel = "FP-700";
    device.comPort = "COM3";
    device.deviceEcc = "DT44556677";
    device.identified = true;
    out.push_back({"tray header", shell::trayMenuDeviceText(device, language)});
    // The number stays in deviceEcc, so the second header differs through this flag alone.
    device.identified = false;
    out.push_back({"tray header unidentified", shell::trayMenuDeviceText(device, language)});
    // The settings window's own wording of the save problems.
    out.push_back({"save problems",
                   validationProblemsText({"tcpPort must be a number from 1 to 65535",
                                           "tcpHost must not be empty for TCP connection", "comPort must not be empty"},
                                          language)});
    return out;
}

// ADD_FAILURE does not stop the loop, so one run lists the faults of all the texts, each with its
// language and origin.
TEST(OperatorTextTerms, TextsBuiltBesideTheCatalogUseItsNames) {
    for (const std::string language : {"en", "ro", "ru"}) {
        const std::vector<Text> texts = operatorTexts(language);
        // Keeps the test from passing on a nearly empty list. Before action lines and buttons
        // there are 18 incident texts, 15 from stop notices, 40 from dialogs, 12 from device
        // cards, 2 tray headers and 1 save text, 88 in all.
        ASSERT_GT(texts.size(), 80u) << language;
        for (const Text& t : texts) {
            for (const std::string& fault : test::oneTermFaults(t.text, language)) {
                ADD_FAILURE() << language << " " << t.where << " " << fault;
            }
        }
    }
}

// The register's number in the tray's header and the device card stands
// after the register's name or its short label in the menu's language.
TEST(OperatorTextTerms, TheRegistersNumberFollowsItsLabelInEachLanguage) {
    shell::DeviceSummary device;
    device.deviceModel = "FP-700";
    device.comPort = "COM3";
    device.deviceEcc = "DT44556677";
    device.identified = true;
    core::CashRegisterInspectionResult inspected;
    // connected and identified are not set here, so the summary has to show the number on the
    // strength of ecc alone.
    inspected.model = "FP-700";
    inspected.ecc = "DT44556677";
    // A no-break space (U+00A0) joins label and number so that they cannot be split over two
    // lines. A header with an ordinary space there would not match.
    const std::pair<const char*, std::u16string_view> labels[] = {
        {"en", u"ECR\u00A0DT44556677"}, {"ro", u"ECC\u00A0DT44556677"}, {"ru", u"\u041A\u041A\u041C\u00A0DT44556677"}};
    for (const auto& [language, label] : labels) {
        // The label may stand anywhere in the header; what counts is that the number follows it
        // directly.
        EXPECT_NE(shell::trayMenuDeviceText(device, language).find(label), std::u16string::npos) << language;
        // The summary takes its label from uiText and adds a colon and an ordinary space, unlike
        // the tray. A reworded entry 192 is followed here by itself, while the tray labels above
        // would need changing by hand.
        EXPECT_NE(core::formatDeviceSummaryLines(inspected, language).find(ui::uiText(192, language) + u": DT44556677"),
                  std::u16string::npos)
            << language;
    }
}

}  // namespace
}  // namespace zlv::settingswin
