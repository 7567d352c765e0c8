/*
 * Checks how a connection test becomes a status, and how that status becomes text for the
 * operator. The first test feeds raw outcomes to the classifier, the second carries a device
 * identity through makeDeviceIdentityCheck into a DeviceSummary, and the last two compare the
 * finished label and summary texts. The later tests reuse one object and change it step by step,
 * so their expectations depend on the order of the statements.
 */
#include "core/shell/connection_test.h"

#include <gtest/gtest.h>

#include "ui/text_catalog.h"

namespace zlv::shell {
namespace {

using S = ConnectionTestStatus;

TEST(ConnectionTest, Classification) {
    struct Case {
        bool portReached, identityOk, answered;
        const char* classification;
        S expected;
    };
    // An unreached port outranks the other inputs: the first row is PortUnavailable although
    // identity and answer are both good. Once the port is reached and identity has failed, the
    // text decides between ConnectionFailed and DeviceResponseError.
    const Case cases[] = {
        {false, true, true, "OK", S::PortUnavailable},
        {true, true, true, "OK", S::Connected},
        {true, true, false, "OK", S::DeviceResponseError},
        {true, false, true, "TRANSPORT_ERR", S::DeviceResponseError},  // upper case does not match
        {true, false, false, "transport timeout", S::ConnectionFailed},
        {true, false, false, "no port", S::ConnectionFailed},
        {true, false, false, "PROTOCOL_ERR", S::DeviceResponseError},
        {true, false, false, "", S::DeviceResponseError},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classifyConnectionTest(c.portReached, c.identityOk, c.answered, c.classification), c.expected)
            << c.classification;
    }
}

TEST(ConnectionTest, IdentityCheckWithAllZeroNumber) {
    device::datecs::DatecsDeviceIdentity id;
    id.ok = true;
    id.commandSent = true;
    id.model = "FP-700";
    id.outDeviceNumber = "00000000";
    id.fiscalNumber = "DT1";
    // An all-zero number is kept for display but does not count as a number, so the check is
    // Connected and yet not identified.
    DeviceIdentityCheck check = makeDeviceIdentityCheck(id);
    EXPECT_EQ(check.status, S::Connected);
    EXPECT_EQ(check.deviceNumber, "00000000");
    EXPECT_FALSE(check.hasDeviceNumber);
    EXPECT_FALSE(check.identified);

    id.outDeviceNumber.clear();  // the fiscal number stands in
    check = makeDeviceIdentityCheck(id);
    EXPECT_EQ(check.deviceNumber, "DT1");
    EXPECT_TRUE(check.identified);

    DeviceSummary summary;
    summary.deviceModel = "old";
    EXPECT_TRUE(applyIdentityCheck(summary, check));
    EXPECT_EQ(summary.connectionText, "Connected");
    EXPECT_EQ(summary.deviceModel, "FP-700");
    EXPECT_EQ(summary.deviceEcc, "DT1");

    // The same summary is used again because it must still hold FP-700 from the good check; a
    // fresh one could not show that a failed check keeps it.
    device::datecs::DatecsDeviceIdentity silent;  // nothing opened
    const DeviceIdentityCheck failed = makeDeviceIdentityCheck(silent);
    EXPECT_EQ(failed.status, S::PortUnavailable);
    EXPECT_FALSE(applyIdentityCheck(summary, failed));
    EXPECT_EQ(summary.deviceModel, "FP-700");  // empty texts keep the known values
    EXPECT_EQ(summary.connectionText, "PortUnavailable");
}

TEST(ConnectionTest, IdentityLabel) {
    EXPECT_EQ(deviceIdentityLabel("  FP-700\t", "DT1"), "FP-700 \xC2\xB7 DT1");
    // A blank part takes its separator with it, and zeros are still shown here.
    EXPECT_EQ(deviceIdentityLabel(" ", "00000000"), "00000000");
    EXPECT_EQ(deviceIdentityLabel(" FP-700 ", ""), "FP-700");
}

TEST(ConnectionTest, SummaryTexts) {
    DeviceEndpoint e;
    EXPECT_EQ(connectionCheckSummaryText(e, "en"), ui::uiText(195, "en"));
    e.tested = true;
    e.status = S::Connected;
    e.comPort = "COM3";
    e.baudRate = 115200;
    e.deviceNumber = "00000000";
    // Without a model, the all-zero number gets no identity line, although deviceIdentityLabel
    // would return the zeros.
    EXPECT_EQ(connectionCheckSummaryText(e, "en"), u"Connected\r\nDATECS\r\nCOM3 · 115200\r\n");
    e.model = "FP-700";
    e.deviceNumber = "DT1";
    EXPECT_EQ(connectionCheckSummaryText(e, "en"), u"Connected\r\nDATECS FP-700\r\nCOM3 · 115200\r\nFP-700 · DT1\r\n");
    e.status = S::PortUnavailable;
    EXPECT_EQ(connectionCheckSummaryText(e, "en"), u"Could not connect\r\nCOM3 unavailable");
    e.comPort.clear();
    EXPECT_EQ(connectionCheckSummaryText(e, "en"), u"Could not connect\r\n" + ui::uiText(121, "en"));
    // The status is still PortUnavailable, but TCP now names host and port; the baud rate set
    // earlier no longer appears.
    e.isTcp = true;
    e.tcpHost = "192.0.2.7";
    e.tcpPort = 4999;
    EXPECT_EQ(connectionCheckSummaryText(e, "en"), u"Could not reach 192.0.2.7:4999");
    e.status = S::Connected;
    EXPECT_EQ(connectionCheckSummaryText(e, "en"),
              u"The register answered and identified itself (192.0.2.7:4999)\r\nDATECS FP-700\r\nFP-700 · DT1\r\n");
}

}  // namespace
}  // namespace zlv::shell
