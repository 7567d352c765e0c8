// The identity read (command 90): both answer forms, the placeholder
// number, the device number override, and the read over both links.

#include <gtest/gtest.h>

#include <algorithm>

#include "device/datecs/device_identity.h"
#include "device/datecs/tcp_session.h"
#include "tests/devicelink/devicelink_test_util.h"
#include "tests/devicelink/support/sim_device_link.h"

namespace {

namespace dd = zlv::device::datecs;
using zlv::devicelink_test::rawLogRecords;
using zlv::devicelink_test::SimLinkScope;

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Compares whole strings, so a warning that merely contains the text does not count.
bool has(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Decodes fixed answers with no link involved. The form is chosen from the data itself, and the
// message names the form that was used.
TEST(IdentityDecode, AnswerForms) {
    struct Case {
        const char* name;
        std::string data;
        bool ok;
        const char* model;
        const char* firmware;
        const char* serial;
        // Expected in both fiscalNumber and outDeviceNumber, which the decoder fills with the same
        // value.
        const char* number;
        const char* message;
        const char* warning;  // empty: none
    };
    // With nine TAB fields the eighth is the serial number and the ninth the device number. With
    // eight, the last one serves as both, as in the row with 12345678. In the comma form a number
    // of all zeros is passed over when a real one follows, and is returned with a warning when it
    // is the only one.
    const Case cases[] = {
        {"tab, nine fields", "0\tDP-25X\t263453\t16Nov22\t1015\tA3F1\t00000000\tDT517985\t02517985\t", true, "DP-25X",
         "263453", "DT517985", "02517985", "device identity read from command 90 FMNumber field", ""},
        {"tab, eight fields", "0\tDP-25X\t263453\t16Nov22\t1015\tA3F1\t\t12345678", true, "DP-25X", "263453",
         "12345678", "12345678", "device identity read from command 90 tab-separated response", ""},
        {"tab, placeholder", "0\tDP-25X\t1\t2\t3\t4\t5\tDT1\t00000000\t", true, "DP-25X", "1", "DT1", "00000000",
         "device identity read from command 90 FMNumber field", "command 90 returned placeholder FMNumber 00000000"},
        // (the comma split drops the TABs and sees one field)
        {"tab with an error code goes to the comma form", "1\tDP-25X\t1\t2\t3\t4\t5\tDT1\t02517985\t", false,
         "1DP-25X12345DT102517985", "", "", "", "unrecognized command 90 response format", ""},
        {"comma, placeholder before the real number", "FP:DP-150,DT123 263453,00000000,02517985", true, "DP-150", "",
         "DT123", "02517985", "device identity read from command 90 comma-separated response", ""},
        {"comma, placeholder only", "FP:DP-150,DT123 x,00000000", true, "DP-150", "", "DT123", "00000000",
         "device identity read from command 90 comma-separated response",
         "command 90 returned placeholder fiscal number 00000000"},
        {"no number", "FP:DP-150,DT123", false, "DP-150", "", "DT123", "", "unrecognized command 90 response format",
         ""},
        {"empty", "", false, "", "", "", "", "empty command 90 response data", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> warnings;
        const dd::DatecsDeviceIdentity id = dd::decodeDatecsIdentityResponse(bytes(c.data), warnings);
        EXPECT_EQ(id.ok, c.ok);
        // The decoder sets a classification on success alone. On failure it stays empty, and the
        // error list holds the reason.
        EXPECT_EQ(id.classification, c.ok ? "OK" : "");
        EXPECT_EQ(id.model, c.model);
        EXPECT_EQ(id.firmwareRevision, c.firmware);
        EXPECT_EQ(id.serialNumber, c.serial);
        EXPECT_EQ(id.fiscalNumber, c.number);
        EXPECT_EQ(id.outDeviceNumber, c.number);
        EXPECT_EQ(id.message, c.message);
        // *c.warning is the first character of the text. It is zero for an empty string, which
        // here means that no warning may appear.
        EXPECT_EQ(warnings.size(), *c.warning ? 1u : 0u);
        if (*c.warning) {
            EXPECT_TRUE(has(warnings, c.warning));
        }
        // Errors and ok must agree in both directions: a success carries no error, and a failure
        // has at least one.
        EXPECT_EQ(id.errors.empty(), c.ok);
    }
}

TEST(IdentityDecode, OutDeviceNumberOverride) {
    // The outcome, not the wording of the error, tells the caller what to do:
    // another register than the settings name ends the job without a retry.
    using O = dd::DeviceNumberOutcome;
    struct Case {
        const char* override;
        bool identityOk;
        O outcome;
        const char* result;
        const char* error;
    };
    // The override is a check on the register, not a replacement for reading it: with an unread
    // identity even a well-formed 12345678 resolves to nothing. Exactly eight digits are required,
    // so " 2517985" fails in spite of its eight characters.
    const Case cases[] = {
        {"", true, O::Resolved, "02517985", ""},
        {"02517985", true, O::Resolved, "02517985", ""},
        {"12345678", true, O::OtherRegister, "",
         "configured outDeviceNumber 12345678 does not match the register 02517985"},
        {"1234567", true, O::InvalidOverride, "", "datecsOutDeviceNumberOverride must be exactly 8 digits"},
        {" 2517985", true, O::InvalidOverride, "", "datecsOutDeviceNumberOverride must be exactly 8 digits"},
        {"", false, O::IdentityUnreadable, "",
         "automatic device identity read did not provide a valid outDeviceNumber"},
        {"12345678", false, O::IdentityUnreadable, "",
         "automatic device identity read did not provide a valid outDeviceNumber"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.override) + (c.identityOk ? " read" : " unread"));
        zlv::core::AppConfig config;
        config.datecsOutDeviceNumberOverride = c.override;
        dd::DatecsDeviceIdentity id;
        id.ok = c.identityOk;
        // The number is filled in even for the unread rows. They still have to fail, which proves
        // that the ok flag decides and not the presence of a number.
        id.outDeviceNumber = "02517985";
        const dd::DeviceNumberResolution resolution = dd::resolveDeviceNumber(config, id);
        EXPECT_EQ(resolution.outcome, c.outcome);
        EXPECT_EQ(resolution.number, c.result);
        EXPECT_EQ(resolution.error, c.error);
        std::vector<std::string> errors;
        // The second function gives the same number and adds the same error text to the caller's
        // list, but not the outcome. A caller that must tell another register from an unreadable
        // one needs the resolution above.
        EXPECT_EQ(dd::resolveOutDeviceNumber(config, id, errors), c.result);
        EXPECT_EQ(errors.size(), *c.error ? 1u : 0u);
        if (*c.error) {
            EXPECT_EQ(errors[0], c.error);
        }
    }
}

// Four runs, two links by two answer forms. The register is the same in each, so model, serial
// number and device number must come out equal whichever form it speaks.
TEST(IdentityRead, ReadsTheRegisterOverBothLinks) {
    for (const bool tcp : {false, true}) {
        for (const char* form : {"tab", "comma"}) {
            SCOPED_TRACE(std::string(tcp ? "tcp " : "com ") + form);
            zlv::test::TempDir logs;
            SimLinkScope sim;
            // The form has to be set on the register before the read, because the request itself
            // is the same for both.
            sim.control(std::string("set identity-form ") + form);
            const auto config = tcp ? sim.tcpConfig(logs.path().string()) : sim.comConfig(logs.path().string());
            const dd::DatecsDeviceIdentity id = dd::readDatecsDeviceIdentity(config, 0);
            EXPECT_TRUE(id.ok) << id.message;
            EXPECT_TRUE(id.commandSent);
            EXPECT_EQ(id.classification, "OK");
            EXPECT_EQ(id.model, "DP-25X");
            EXPECT_EQ(id.serialNumber, "DT517985");
            EXPECT_EQ(id.outDeviceNumber, "02517985");
            EXPECT_FALSE(id.txHex.empty());
            EXPECT_FALSE(id.rxHex.empty());
            std::vector<std::string> errors;
            // The simulated settings carry no conflicting override, so the number just read is
            // passed on unchanged.
            EXPECT_EQ(dd::resolveOutDeviceNumber(config, id, errors), "02517985");
            const auto records = rawLogRecords(logs.path());
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].at("status"), "Success");
            EXPECT_EQ(records[0].at("commandName"), "DiagnosticsInfo");
            EXPECT_EQ(records[0].at("connectionLabel"), tcp ? "127.0.0.1:3999" : "COM7@115200");
            EXPECT_EQ(sim.link().openConnections, 0);
            const std::string text = dd::formatDatecsDeviceInformation(id);
            // The prefix test fixes the order of the first lines. The device number is searched
            // with its line breaks, so it has to stand on a line of its own.
            EXPECT_EQ(
                text.rfind("DATECS device information\nsourceCommand=90\ncommandSent=yes\nclassification=OK\n", 0), 0u);
            EXPECT_NE(text.find("\noutDeviceNumber=02517985\n"), std::string::npos);
        }
    }
}

TEST(IdentityRead, Failures) {
    // sent and logged are separate columns because a failed connection is logged although no
    // command went out. An empty message means that the text is not compared for that row.
    struct Case {
        const char* name;
        bool tcp;
        const char* fault;  // empty: none
        void (*edit)(zlv::core::AppConfig&);
        const char* classification;
        const char* message;
        bool sent;
        bool logged;
    };
    // Named once for the rows that leave the settings alone. It captures nothing, so it converts
    // to the function pointer in the table.
    const auto none = [](zlv::core::AppConfig&) {};
    // The rows fail at three stages. Bad settings stop before the connection: not sent, not
    // logged. A port or host that cannot be opened is logged but not sent. A bad or absent answer
    // is both. Silence is classified by link, PROTOCOL_ERR on TCP and TRANSPORT_ERR on COM, with
    // the same message.
    const Case cases[] = {
        {"silent tcp", true, "cmd=90 action=noanswer", none, "PROTOCOL_ERR",
         "no response bytes received for command 90", true, true},
        {"silent com", false, "cmd=90 action=noanswer", none, "TRANSPORT_ERR",
         "no response bytes received for command 90", true, true},
        {"wrong seq", false, "cmd=90 action=badseq", none, "PROTOCOL_ERR", "", true, true},
        {"nak", true, "cmd=90 action=nak", none, "PROTOCOL_ERR", "", true, true},
        {"refused", true, "", [](zlv::core::AppConfig& c) { c.tcpPort = 4000; }, "TRANSPORT_ERR",
         "failed to connect tcp socket", false, true},
        {"missing port", false, "", [](zlv::core::AppConfig& c) { c.comPort = "COM8"; }, "TRANSPORT_ERR",
         "failed to open COM port", false, true},
        {"legacy frame mode", false, "", [](zlv::core::AppConfig& c) { c.datecsFiscalFrameMode = "Legacy"; }, "",
         "unsupported datecsFiscalFrameMode: Legacy", false, false},
        {"tcp host", true, "", [](zlv::core::AppConfig& c) { c.tcpHost = "a b"; }, "CONFIG_ERR",
         "tcp host is malformed", false, false},
        {"com config", false, "", [](zlv::core::AppConfig& c) { c.baudRate = 0; }, "", "invalid DATECS COM config",
         false, false},
        {"manufacturer", true, "", [](zlv::core::AppConfig& c) { c.deviceManufacturer = "OTHER"; }, "",
         "invalid DATECS TCP config", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zlv::test::TempDir logs;
        SimLinkScope sim;
        if (*c.fault) sim.control(std::string("fault ") + c.fault);
        auto config = c.tcp ? sim.tcpConfig(logs.path().string()) : sim.comConfig(logs.path().string());
        // The edit comes after the config is built, so it overrides the working values of the
        // simulated link.
        c.edit(config);
        const dd::DatecsDeviceIdentity id = dd::readDatecsDeviceIdentity(config, 0);
        EXPECT_FALSE(id.ok);
        EXPECT_EQ(id.classification, c.classification);
        if (*c.message) {
            EXPECT_EQ(id.message, c.message);
        }
        EXPECT_FALSE(id.errors.empty());
        EXPECT_EQ(id.commandSent, c.sent);
        const auto records = rawLogRecords(logs.path());
        EXPECT_EQ(records.size(), c.logged ? 1u : 0u);
        if (!records.empty()) {
            // The exact status is left open here. What counts is that a failed read is not logged
            // as a success.
            EXPECT_NE(records[0].at("status"), "Success");
        }
        // At most one write covers both kinds of row: none where the failure came before sending,
        // one where the command went out, and no second attempt after it.
        EXPECT_LE(sim.link().writes.size(), 1u);
        EXPECT_EQ(dd::networkStartupCount(), 0);
    }
}

// Two reads in a row on one line (register-wide duplicate guard): both are
// executed, neither is answered from the guard's memory.
TEST(IdentityRead, TwoReadsInARowAreBothExecuted) {
    SimLinkScope sim;
    const auto first = dd::readDatecsDeviceIdentity(sim.comConfig(), 0);
    // The second read goes over TCP to the same register, so the sequence value has to move on
    // across links as well.
    const auto second = dd::readDatecsDeviceIdentity(sim.tcpConfig(), 0);
    EXPECT_TRUE(first.ok);
    EXPECT_TRUE(second.ok);
    // Both frames ask for the same command. They differ because each takes a new sequence value,
    // and that keeps the register from treating the second as a repeat.
    EXPECT_NE(first.txHex, second.txHex);
    EXPECT_EQ(sim.reg().journal().count("rx"), 2u);
    EXPECT_EQ(sim.reg().journal().count("duplicate"), 0u);
}

}  // namespace
