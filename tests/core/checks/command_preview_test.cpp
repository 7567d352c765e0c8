// The command 48 preview masks the operator password everywhere it shows.

#include <gtest/gtest.h>

#include <string>

#include "core/checks/smoke_preview.h"

namespace {

using namespace zlv::core;

// Builds command 48 previews from a config and checks both the returned fields and the text report
// made from them. The preview's payloadText is the payload as built, password included;
// formatDatecsCommandPreview does the masking, starring the password field and putting a fixed
// text in place of the frame bytes. Refused input comes back with ok false and the reason in
// message, and the smoke run is tried only with a config it turns down.
TEST(CommandPreview, Command48IsMasked) {
    AppConfig config;
    config.datecsOperatorNo = 3;
    config.datecsOperatorPassword = "4821";
    config.datecsTillNumber = 2;
    const DatecsCommandPreview preview = previewDatecsCommand(48, config);
    ASSERT_TRUE(preview.ok) << preview.message;
    EXPECT_EQ(preview.payloadText, "3\t4821\t2\t\t");
    EXPECT_EQ(preview.operatorPassword, "****");
    EXPECT_EQ(preview.frameMode, "PosCompatible");
    const std::string report = formatDatecsCommandPreview(preview);
    EXPECT_EQ(report.find("4821"), std::string::npos);
    EXPECT_NE(report.find("payloadText=3\t****\t2\t\t\n"), std::string::npos);
    EXPECT_NE(report.find("frameHex=<redacted-cmd48-request>\n"), std::string::npos);
    EXPECT_NE(report.find("message=command 48 preview ready (no COM I/O)\n"), std::string::npos);

    // With no password set, the operator number is sent in its place, giving 3, 3, 2. The mask
    // follows the length of the value sent: one star here, four for 4821.
    config.datecsOperatorPassword.clear();
    const DatecsCommandPreview numberAsPassword = previewDatecsCommand(48, config);
    EXPECT_EQ(numberAsPassword.operatorPassword, "");
    EXPECT_EQ(numberAsPassword.payloadText, "3\t3\t2\t\t");
    EXPECT_NE(formatDatecsCommandPreview(numberAsPassword).find("payloadText=3\t*\t2\t\t\n"), std::string::npos);
}

TEST(CommandPreview, OtherCommandsAndBadFrameMode) {
    AppConfig config;
    const DatecsCommandPreview other = previewDatecsCommand(49, config);
    EXPECT_FALSE(other.ok);
    EXPECT_EQ(other.message, "command preview currently supports command 48 only");
    EXPECT_EQ(other.operatorNumber, config.datecsOperatorNo);
    config.datecsFiscalFrameMode = "Legacy";
    const DatecsCommandPreview bad = previewDatecsCommand(48, config);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.message, "unsupported datecsFiscalFrameMode: Legacy");
    EXPECT_EQ(formatDatecsCommandPreview(bad).find("9517"), std::string::npos);
}

TEST(CommandPreview, SmokeRefusesWhatIsNotACom) {
    AppConfig config;
    config.connectionType = zlv::core::ConnectionKind::TCP;
    // A connection other than COM is refused before a port is named or a command sent, yet the run
    // still counts as attempted.
    const KnownGoodSmokeResult r = runKnownGoodSmoke(config);
    EXPECT_TRUE(r.attempted);
    EXPECT_FALSE(r.commandSent);
    EXPECT_EQ(r.message, "invalid DATECS COM config");
    EXPECT_EQ(r.classification, "");
    EXPECT_TRUE(r.session.portName.empty());
}

}  // namespace
