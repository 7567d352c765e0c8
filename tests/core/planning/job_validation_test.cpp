// Job input and connection validation before a real job.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/planning/job_validation.h"
#include "core/util/path.h"
#include "planning_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace zlv::core;

// A valid baseline: tests copy it and spoil single settings, so an expected error can be traced to
// that change.
AppConfig tcpConfig() {
    AppConfig c;
    c.connectionType = zlv::core::ConnectionKind::TCP;
    c.tcpHost = "192.168.1.50";
    return c;
}

TEST(JobValidation, ConnectionSettings) {
    struct Case {
        std::string type, host;
        int port;
        std::string comPort;
        int baud;
        std::vector<std::string> errors;
    };
    // Only the settings of the chosen connection are checked: a TCP row passes with an empty
    // comPort and baud 0, a COM row with an empty host and port 0. Outer spaces around the host
    // are trimmed, but one inside makes it malformed. Each of the four parts may have up to three
    // digits, so "010" passes and "0004" fails although its value is 4. Host errors come before
    // port errors, and both are reported.
    const std::vector<Case> cases = {
        {"TCP", "192.168.1.50", 3999, "COM1", 115200, {}},
        {"TCP", " 010.000.000.001 ", 1, "", 0, {}},
        {"TCP",
         "10.0.0.300",
         0,
         "COM1",
         115200,
         {"tcp host is not an IPv4 address", "tcpPort must be between 1 and 65535"}},
        {"TCP", "  ", 65536, "COM1", 115200, {"tcp host is empty", "tcpPort must be between 1 and 65535"}},
        {"TCP", "10.0. 0.1", 3999, "COM1", 115200, {"tcp host is malformed"}},
        {"TCP", "fiscal.local", 3999, "COM1", 115200, {"tcp host is not an IPv4 address"}},
        {"TCP", "1.2.3.4.5", 3999, "COM1", 115200, {"tcp host is not an IPv4 address"}},
        {"TCP", "1.2.3.", 3999, "COM1", 115200, {"tcp host is not an IPv4 address"}},
        {"TCP", "1.2.3.0004", 3999, "COM1", 115200, {"tcp host is not an IPv4 address"}},
        {"COM", "", 0, "COM3", 9600, {}},
        {"COM", "", 0, "", 0, {"comPort must not be empty", "baudRate must be positive"}},
        {"BLE", "", 0, "COM1", 9600, {"connectionType must be COM or TCP"}},
        {"Disabled", "", 0, "COM1", 9600, {"connectionType must be COM or TCP"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type + " " + k.host);
        AppConfig c;
        bool known = false;
        c.connectionType = zlv::device::datecs::parseConnectionKind(k.type, known);
        // BLE and Disabled are known names that the validator itself must refuse. A misspelled
        // type would test something else, so the test stops on it.
        ASSERT_TRUE(known);
        c.tcpHost = k.host;
        c.tcpPort = k.port;
        c.comPort = k.comPort;
        c.baudRate = k.baud;
        std::vector<std::string> errors;
        validateDatecsConnectionSettings(c, errors);
        EXPECT_EQ(errors, k.errors);
    }
    AppConfig other = tcpConfig();
    // The manufacturer is compared with its case, so lower case is refused.
    other.deviceManufacturer = "datecs";
    std::vector<std::string> errors;
    validateDatecsConnectionSettings(other, errors);
    EXPECT_EQ(errors, std::vector<std::string>{"deviceManufacturer must be DATECS"});
}

TEST(JobValidation, InputOutputNumberingAndPlan) {
    zlv::test::TempDir dir;
    const std::string input = pathToUtf8(dir / "job.inp");
    // The input check looks at the disk, so the file has to exist; the job lines themselves are
    // passed in separately.
    zlv::test::writeFileBytes(dir / "job.inp", "A\n");
    const std::string output = pathToUtf8(dir / "job.out");
    const auto good = zlv::test::jobLines("A\n");

    RealJobInputValidation v = validateRealJobInput(good, input, output, tcpConfig());
    EXPECT_TRUE(v.ok);
    EXPECT_TRUE(v.errors.empty());

    AppConfig broken = tcpConfig();
    // The connection stays broken through the path checks below. Each of them still expects a
    // single path error, which shows that validation stops at a bad path before it looks at the
    // settings.
    broken.connectionType = zlv::core::ConnectionKind::Disabled;
    v = validateRealJobInput(good, pathToUtf8(dir / "missing.inp"), output, broken);
    EXPECT_EQ(v.errors, std::vector<std::string>{"input file does not exist: " + pathToUtf8(dir / "missing.inp")});
    EXPECT_FALSE(v.ok);
    EXPECT_EQ(validateRealJobInput(good, "", output, broken).errors,
              std::vector<std::string>{"input file does not exist: "});
    EXPECT_EQ(validateRealJobInput(good, input, "", broken).errors, std::vector<std::string>{"output path is empty"});
    EXPECT_EQ(validateRealJobInput(good, input, pathToUtf8(dir / "nope" / "job.out"), broken).errors,
              std::vector<std::string>{"output parent directory does not exist: " + pathToUtf8(dir / "nope")});
    // A folder passes the input check; a bare output name is not checked.
    EXPECT_TRUE(validateRealJobInput(good, pathToUtf8(dir.path()), "job.out", tcpConfig()).ok);

    // With both paths good, the remaining checks no longer stop at the first failure: connection,
    // operator, device number, settings and plan errors gather in that order. Operator 0 is
    // reported twice, by the config check and by the settings range. "1234567A" has the right
    // length but holds a letter.
    broken.datecsOperatorNo = 0;
    broken.datecsOutDeviceNumberOverride = "1234567A";
    v = validateRealJobInput(zlv::test::jobLines("S;Bread;A;1.00;1\n"), input, output, broken);
    EXPECT_FALSE(v.ok);
    EXPECT_EQ(v.errors, (std::vector<std::string>{
                            "connectionType must be COM or TCP", "config must define operator number and till number",
                            "datecsOutDeviceNumberOverride must be exactly 8 digits",
                            "settings: datecsOperatorNo must be between 1 and 30, the register's operator numbers",
                            "Receipt must end with payment close (T) or explicit cancel (X)"}));
    // Warnings go to their own list, so the missing unit marker is not among the errors.
    EXPECT_EQ(v.warnings, std::vector<std::string>{"Line 1: unit marker missing; using legacy placeholder _"});

    // Seven digits are one short and eight pass, which pins the length apart from the digit check
    // above.
    AppConfig override7 = tcpConfig();
    override7.datecsOutDeviceNumberOverride = "1234567";
    EXPECT_EQ(validateRealJobInput(good, input, output, override7).errors,
              std::vector<std::string>{"datecsOutDeviceNumberOverride must be exactly 8 digits"});
    override7.datecsOutDeviceNumberOverride = "12345678";
    EXPECT_TRUE(validateRealJobInput(good, input, output, override7).ok);
}

}  // namespace
