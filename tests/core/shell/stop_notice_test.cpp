/*
 * Follows a stop from the bridge event to the box the operator sees: the event is sorted into a
 * kind, its facts are gathered, a model with title, detail and technical lines is built in one
 * language, and a message box spec is made from that model. The event helper feeds the first two
 * steps, while the later cases enter at the model or at the box with default-constructed input, so
 * blank facts are covered too. The tests share no state. Expected details are compared whole, so a
 * changed line order or line ending fails.
 */
#include "core/shell/stop_notice.h"

#include <gtest/gtest.h>

#include "ui/text_catalog.h"

namespace zlv::shell {
namespace {

app::BridgeEvent event(std::string message, bool hasCode = false, std::int32_t code = 0) {
    app::BridgeEvent e;
    e.message = std::move(message);
    e.failedDeviceResultCodeKnown = hasCode;
    e.failedDeviceResultCode = code;
    return e;
}

TEST(StopNotice, KindPrecedence) {
    struct Case {
        app::BridgeEvent e;
        StopNoticeKind expected;
    };
    // Codes and messages are tried in turn: -111024 wins over the message mev_blocked_72h, but -1
    // belongs to no kind, so there the message decides. Messages match with exact case, which is
    // why the upper-case spelling ends as Generic.
    const Case cases[] = {
        {event("mev_blocked_72h", true, -111024), StopNoticeKind::ZReportRequired},  // the register's code first
        {event("", true, -110210), StopNoticeKind::MevBlocked72h},
        {event("mev_blocked_72h"), StopNoticeKind::MevBlocked72h},
        {event("mev_blocked_72h", true, -1), StopNoticeKind::MevBlocked72h},
        {event("ambiguous_post_mutation"), StopNoticeKind::AmbiguousPostMutation},
        {event("invalid_inp"), StopNoticeKind::InvalidInp},
        {event("MEV_BLOCKED_72H"), StopNoticeKind::Generic},
        {event("", false, -111024), StopNoticeKind::Generic},  // a code without its flag is not known
    };
    for (const Case& c : cases) EXPECT_EQ(stopNoticeKind(c.e), c.expected) << c.e.message;
}

TEST(StopNotice, TechnicalDetailsWithoutJobIdLine) {
    app::BridgeEvent e = event("z_report_required", true, -111024);
    e.deviceModel = "FP-700";
    e.deviceNumber = "DT1";
    e.fileName = "R001.inp";
    const StopNoticeFacts facts = stopNoticeFactsFromEvent(e);
    const StopNoticeModel z = buildStopNoticeModel(StopNoticeKind::ZReportRequired, facts, "en", "logs");
    EXPECT_EQ(z.code, "z_report_required_24h");
    EXPECT_EQ(z.title, u"Z report required");
    // The event is given no command code, yet the details name command 48; in the generic case
    // below, 49 comes from the facts.
    EXPECT_EQ(z.technicalDetails,
              u"model=FP-700\r\necc=DT1\r\ninp=R001.inp\r\ndeviceResultCode=-111024\r\ndatecsCommand=48\r\n"
              u"mutationMayHaveStarted=no\r\noutputWritten=no\r\nlogPath=logs\r\nmessage=z_report_required\r\n");
    EXPECT_EQ(z.technicalDetails.find(u"jobId="), std::u16string::npos);

    StopNoticeFacts generic;
    generic.message = "disk full";
    generic.hasCommandCode = true;
    generic.commandCode = 49;
    // With no known result code and an empty log path those two lines vanish completely, while
    // model, ecc and inp keep their lines with nothing after the equals sign.
    const StopNoticeModel g = buildStopNoticeModel(StopNoticeKind::Generic, generic, "en", "");
    EXPECT_EQ(g.code, "generic_stopped");
    EXPECT_EQ(g.detail, u"disk full");
    EXPECT_EQ(g.technicalDetails,
              u"model=\r\necc=\r\ninp=\r\ndatecsCommand=49\r\nmutationMayHaveStarted=no\r\n"
              u"outputWritten=no\r\nmessage=disk full\r\n");

    // The facts are blank here, so the code and the command number come from the kind itself; only
    // the word for the command follows the language.
    const StopNoticeModel mev = buildStopNoticeModel(StopNoticeKind::MevBlocked72h, StopNoticeFacts{}, "ro", "logs");
    EXPECT_EQ(mev.code, "mev_blocked_72h");
    EXPECT_EQ(mev.technicalDetails, u"DATECS -110210 / ERR_NAP_BLOCKED_72H, comanda 48");
    EXPECT_EQ(buildStopNoticeModel(StopNoticeKind::MevBlocked72h, StopNoticeFacts{}, "ru", "logs").technicalDetails,
              u"DATECS -110210 / ERR_NAP_BLOCKED_72H, \u043A\u043E\u043C\u0430\u043D\u0434\u0430 48");
    EXPECT_EQ(buildStopNoticeModel(StopNoticeKind::MevBlocked72h, StopNoticeFacts{}, "en", "logs").technicalDetails,
              u"DATECS -110210 / ERR_NAP_BLOCKED_72H, command 48");
    ASSERT_EQ(mev.buttons.size(), 4u);
    EXPECT_EQ(mev.buttons[2].actionId, 8);
    EXPECT_EQ(mev.buttons[2].label, ui::uiText(578, "ro"));
}

TEST(StopNotice, Boxes) {
    const StopNoticeModel z = buildStopNoticeModel(StopNoticeKind::ZReportRequired, StopNoticeFacts{}, "en", "");
    const ui::MessageBoxSpec zBox = makeZStopNoticeBox(z);
    ASSERT_EQ(zBox.buttons.size(), 4u);
    EXPECT_EQ(zBox.buttons[0].resultId, 101);
    EXPECT_EQ(zBox.buttons[0].label, u"Print Z report…");
    EXPECT_EQ(zBox.buttons[2].label, u"Leave stopped");
    EXPECT_EQ(zBox.buttons[3].label, u"Open logs");
    EXPECT_EQ(zBox.defaultButtonId(), 102);
    EXPECT_EQ(zBox.cancelButtonId(), 2);  // no cancel button: Escape dismisses
    // Searching backwards from position 0 can match only at the start, so this checks a prefix and
    // leaves the later technical lines open.
    EXPECT_EQ(zBox.text.rfind(z.body + u"\n\n" + z.detail + u"\n\nmodel=", 0), 0u);

    // A model with empty parts must give an empty text, without the blank lines that otherwise
    // separate them.
    StopNoticeModel bare;
    const ui::MessageBoxSpec mevBox = makeMevStopNoticeBox(bare);
    EXPECT_EQ(mevBox.text, u"");
    ASSERT_EQ(mevBox.buttons.size(), 4u);
    EXPECT_EQ(mevBox.buttons[0].label, u"Check again");
    EXPECT_EQ(mevBox.buttons[3].label, u"Logs");
    EXPECT_EQ(mevBox.defaultButtonId(), 201);
}

}  // namespace
}  // namespace zlv::shell
