/*
 * Feeds hand-made preflight, identity and clock readings to the functions that turn them into
 * operator dialogs, and compares the resulting texts and flags; no register is involved. Expected
 * wording is either spelled out or looked up in the text catalog by number, so a change to a
 * spelled-out text must be repeated here. The clock notice differs from the rest in keeping state
 * between calls, so there the order of the calls is part of what is tested.
 */
#include "core/shell/check_result_dialogs.h"

#include <gtest/gtest.h>

#include "ui/text_catalog.h"

namespace zlv::shell {
namespace {

using core::PreflightVerdict;
using device::datecs::DatecsPreflightBlocker;

// Fills in a COM port and baud rate but no clock or status readings, so those keep their defaults
// and show up as such in the technical details.
core::DatecsPreflightResult preflight(PreflightVerdict verdict, bool allowed,
                                      std::vector<DatecsPreflightBlocker> blockers) {
    core::DatecsPreflightResult p;
    p.result = verdict;
    p.allowedToStartFiscalReceipt = allowed;
    p.blockers = std::move(blockers);
    p.portName = "COM3";
    p.baudRate = 115200;
    return p;
}

TEST(ReadinessResult, OutcomeOrder) {
    const DatecsPreflightBlocker z{"ZReportRequired24h", "", "", "", "Command74", -111024};
    const DatecsPreflightBlocker clock{"ClockDriftTooLarge", "", "", "", "Command62", -111025};
    const DatecsPreflightBlocker paper{"PaperOut", "", "", "", "Command74", -111001};
    struct Case {
        core::DatecsPreflightResult p;
        std::u16string message;
        bool success, warning;
    };
    const std::u16string notReady = u"The register is not ready for a new receipt right now.";
    // The blockers decide before the verdict's own text does. A required Z report wins even when
    // listed after the paper blocker, while clock drift gives its own warning only when it does
    // not stand beside a paper blocker. An Allow verdict without permission to start a receipt
    // reads the same as NeedsReview.
    const Case cases[] = {
        {preflight(PreflightVerdict::Blocked, false, {paper, z}),
         u"A Z report is required.\nThe register will not accept new receipts: more than 24 hours without a Z report.",
         false, true},
        {preflight(PreflightVerdict::Blocked, false, {clock, paper}), notReady, false, false},
        {preflight(PreflightVerdict::Allow, true, {clock}), ui::uiText(375, "en"), false, true},
        {preflight(PreflightVerdict::Allow, true, {}), u"The register is ready.", true, false},
        {preflight(PreflightVerdict::Allow, false, {}), ui::uiText(373, "en"), false, true},
        {preflight(PreflightVerdict::NeedsReview, false, {}), ui::uiText(373, "en"), false, true},
        {preflight(PreflightVerdict::Failed, false, {}), notReady, false, false},
    };
    for (const Case& c : cases) {
        const OperatorDialogModel m = showReadinessCheckResult(c.p, "en");
        EXPECT_EQ(m.title, u"Check readiness");
        EXPECT_EQ(m.message, c.message);
        EXPECT_EQ(m.isSuccess, c.success);
        EXPECT_EQ(m.isWarning, c.warning);
        EXPECT_EQ(m.status, c.success ? u"Success" : c.warning ? u"Warning" : u"Error");
        EXPECT_FALSE(m.showTechnicalDetails);
    }
    // Index 2 is the case with only the clock blocker, so reordering the table breaks this check.
    const OperatorDialogModel clockOnly = showReadinessCheckResult(cases[2].p, "en");
    EXPECT_EQ(clockOnly.nextStep, ui::uiText(376, "en"));
    // The drift appears twice, as a blocker and as an advisory. The drift of 0 minutes and the
    // ok=no lines come from readings the helper never filled in.
    EXPECT_EQ(
        clockOnly.technicalDetails,
        u"preflightResult=Allow\r\nport=COM3 baud=115200\r\nblocker=ClockDriftTooLarge internalErrorCode=-111025\r\n"
        u"advisory=ClockDriftTooLarge internalErrorCode=-111025\r\ncommand=62\r\nclockOk=no\r\n"
        u"driftMinutesAbs=0\r\ncommand=74 ok=no\r\ncommand=76 ok=no\r\n");
}

TEST(ReadinessResult, TcpEndpointLine) {
    core::DatecsPreflightResult p = preflight(PreflightVerdict::Allow, true, {});
    // The helper's COM3 and 115200 stay set, so their absence below shows that the connection kind
    // picks the endpoint line.
    p.connectionKind = device::datecs::DatecsTransportConnectionType::TCP;
    p.endpoint = "192.0.2.7:4999";
    const std::u16string details = showReadinessCheckResult(p, "en").technicalDetails;
    EXPECT_NE(details.find(u"endpoint=192.0.2.7:4999\r\n"), std::u16string::npos);
    EXPECT_EQ(details.find(u"port="), std::u16string::npos);
    EXPECT_EQ(details.find(u"baud="), std::u16string::npos);
}

TEST(IdentityResult, SuccessAndErrorForms) {
    EndpointDescription serial{device::datecs::DatecsTransportConnectionType::COM, "COM3 @ 115200", "COM3", 115200};
    // An empty model is still a success as long as the fiscal number was read: DATECS takes the
    // heading, and the details keep the model empty.
    OperatorDialogModel m = showDeviceIdentityResult("", "DT1", serial, true, "en");
    EXPECT_TRUE(m.isSuccess);
    EXPECT_EQ(m.title, ui::uiText(299, "en"));
    EXPECT_EQ(m.message, u"DATECS\r\nCOM3 · 115200\r\n" + ui::uiText(192, "en") + u" DT1");
    EXPECT_EQ(m.technicalDetails, u"model=\r\nfiscalDeviceNumber=DT1\r\ncom=COM3 baud=115200\r\n");

    // The reverse case fails, since a model without a fiscal number does not identify the
    // register.
    m = showDeviceIdentityResult("FP-700", "", serial, true, "en");
    EXPECT_FALSE(m.isSuccess);
    EXPECT_EQ(m.status, u"Error");
    EXPECT_EQ(m.message, u"Could not read the register's identity.");

    EndpointDescription tcp{device::datecs::DatecsTransportConnectionType::TCP, "192.0.2.7:4999", "", 0};
    m = showDeviceIdentityResult("FP-700", "DT1", tcp, true, "ro");
    // 24 characters cover the first two lines: 6 for the model, 14 for the endpoint and 2 for each
    // line break.
    EXPECT_EQ(m.message.substr(0, 24), u"FP-700\r\n192.0.2.7:4999\r\n");
    EXPECT_NE(m.technicalDetails.find(u"endpoint=192.0.2.7:4999"), std::u16string::npos);
}

// Texts of the records are UTF-8: a warning naming a Cyrillic folder reads
// as written, not byte by byte.
TEST(ReadinessResult, RecordTextsAreReadAsUtf8) {
    core::DatecsPreflightResult p = preflight(PreflightVerdict::Allow, true, {});
    p.warnings.push_back("папка Чек");
    const std::u16string details = showReadinessCheckResult(p, "en").technicalDetails;
    EXPECT_NE(details.find(u"warning=папка Чек\r\n"), std::u16string::npos);
}

TEST(ClockNotice, OncePerRunEvenWhenTheFirstReadingIsFine) {
    device::datecs::DatecsClockDriftCheck fine;
    fine.ok = true;
    fine.severity = device::datecs::DatecsCheckSeverity::Ok;
    fine.driftMinutesAbs = 2;
    device::datecs::DatecsClockDriftCheck drifted = fine;
    drifted.severity = device::datecs::DatecsCheckSeverity::Blocking;
    drifted.driftMinutesAbs = 40;
    device::datecs::DatecsClockDriftCheck unknown;

    ClockDriftNoticeOnce once;
    EXPECT_FALSE(once.take("en", false, drifted));  // not answered: the chance stays
    EXPECT_FALSE(once.take("en", true, unknown));
    EXPECT_FALSE(once.used());
    // A good reading uses up the single chance, so the 40-minute drift that follows gives no
    // notice.
    EXPECT_FALSE(once.take("en", true, fine));
    EXPECT_TRUE(once.used());
    EXPECT_FALSE(once.take("en", true, drifted));

    // A new object is needed because the first one is already used.
    ClockDriftNoticeOnce fresh;
    const auto box = fresh.take("en", true, drifted);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->title, ui::uiText(377, "en"));
    EXPECT_EQ(box->text, ui::uiText(375, "en") + u"\n" + ui::uiText(382, "en"));
    EXPECT_EQ(box->defaultButtonId(), 6);
    EXPECT_EQ(box->buttons[1].label, ui::uiText(381, "en"));
}

}  // namespace
}  // namespace zlv::shell
