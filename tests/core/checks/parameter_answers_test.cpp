// Command 255 answers, request texts, the read-only guard and the log line.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/checks/device_parameters.h"

namespace {

using namespace zlv::core;
using S = DeviceParameterReadStatus;
using F = DeviceParameterFlag;

// Covers the text side of command 255: parsing answers, building requests, refusing commands that
// are not read-only, and writing the log line. An answer is split at TABs and its first field is
// tried as a number, which settles the status; the second field is then the value, from which a
// flag may be read. The tests work on plain strings and share no state.
TEST(ParameterAnswers, ParseTable) {
    struct Case {
        const char* data;
        S status;
        // Empty when the first field is no number: ABC is then itself the value, and the read
        // still counts as a success.
        std::optional<std::int32_t> errorCode;
        const char* value;
        // Tells an empty value from none at all: a lone 0 is a success with an empty value
        // present, while an error code leaves no value.
        bool valuePresent;
        // Only exactly 1 or 0 gives On or Off. The result field is trimmed but the value is not,
        // so a 1 followed by a space stays Unknown.
        F flag;
    };
    const std::vector<Case> cases = {
        {"0\t1\t\r\n", S::Success, 0, "1", true, F::On},
        {"0\t0\t", S::Success, 0, "0", true, F::Off},
        {" 0 \t0\t", S::Success, 0, "0", true, F::Off},
        {"0", S::Success, 0, "", true, F::Unknown},
        {"-112202\t", S::OutOfRange, -112202, "", false, F::Unknown},
        {"-111024\t", S::DeviceError, -111024, "", false, F::Unknown},
        {"ABC\tx", S::Success, std::nullopt, "ABC", true, F::Unknown},
        {"\r\n\r\n", S::Unavailable, std::nullopt, "", false, F::Unknown},
        {"", S::Unavailable, std::nullopt, "", false, F::Unknown},
        // Beyond 32 bits the first field is no number but a bare value.
        {"99999999999\t1", S::Success, std::nullopt, "99999999999", true, F::Unknown},
        // CR and LF inside a field are dropped, TABs split.
        {"0\t4\r2\t", S::Success, 0, "42", true, F::Unknown},
        {"0\t1 \t", S::Success, 0, "1 ", true, F::Unknown},
    };
    for (const Case& c : cases) {
        const DeviceParameterAnswer a = parseDeviceParameterAnswer(DeviceParameter::DFR_needed, std::nullopt, c.data);
        EXPECT_EQ(a.status, c.status) << c.data;
        EXPECT_EQ(a.errorCode, c.errorCode) << c.data;
        EXPECT_EQ(a.value, c.value) << c.data;
        EXPECT_EQ(a.valuePresent, c.valuePresent) << c.data;
        EXPECT_EQ(deviceParameterFlagOf(a), c.flag) << c.data;
        EXPECT_EQ(a.parameter, DeviceParameter::DFR_needed);
    }
}

TEST(ParameterAnswers, WholeIntAndFieldSplit) {
    // The 7 is a marker: a failed parse must leave out untouched, which the loop checks for each
    // bad text.
    std::int32_t out = 7;
    EXPECT_TRUE(parseTrimmedWholeInt(" -2147483648 ", out));
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, so negating it would
    // not give an int constant.
    EXPECT_EQ(out, -2147483647 - 1);
    EXPECT_TRUE(parseTrimmedWholeInt("+12", out));
    EXPECT_EQ(out, 12);
    for (const char* bad : {"", " ", "+", "-", "2147483648", "1x", "1 2", "0x1"}) {
        out = 7;
        EXPECT_FALSE(parseTrimmedWholeInt(bad, out)) << bad;
        EXPECT_EQ(out, 7) << bad;
    }
    // A trailing TAB yields a last empty field, and empty text yields one empty field, so neither
    // result is an empty list.
    EXPECT_EQ(splitParameterAnswerFields("a\tb\t"), (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(splitParameterAnswerFields(""), (std::vector<std::string>{""}));
}

TEST(ParameterAnswers, RequestTexts) {
    EXPECT_EQ(deviceParameterRequestText(DeviceParameter::Block24h), "Block24h\t\t\t");
    // An unknown parameter still gives a text here, with an empty name before the three TABs.
    EXPECT_EQ(deviceParameterRequestText(static_cast<DeviceParameter>(42)), "\t\t\t");
    EXPECT_EQ(indexedParameterRequestText(DeviceParameter::valVat, 3), std::optional<std::string>("valVat\t3\t\t"));
    EXPECT_EQ(indexedParameterRequestText(DeviceParameter::Unit_name, 19),
              std::optional<std::string>("Unit_name\t19\t\t"));
    // The indexed form gives no text at all for a parameter without an index or for a negative
    // index. A valid index goes between the first two TABs, so the TAB count stays three.
    EXPECT_EQ(indexedParameterRequestText(DeviceParameter::Block24h, 0), std::nullopt);
    EXPECT_EQ(indexedParameterRequestText(DeviceParameter::valVat, -1), std::nullopt);
    EXPECT_EQ(deviceParameterName(DeviceParameter::Fiscalized), "Fiscalized");
    EXPECT_EQ(deviceParameterName(static_cast<DeviceParameter>(6)), "");
    const auto request = makeDeviceParameterRequest(AppConfig{}, DeviceParameter::DFR_needed, "tag");
    EXPECT_EQ(request.commandCode, 255);
    EXPECT_EQ(request.payload, "DFR_needed\t\t\t");
    EXPECT_EQ(request.origin, "tag");
    EXPECT_TRUE(request.allowAnyReadOnlyCommand);
}

TEST(ParameterAnswers, NonReadOnlyGuard) {
    EXPECT_FALSE(hasNonReadOnlyCommand({255, 50, 76}));
    // An empty list holds nothing to object to, while one code that is not read-only, such as 48
    // beside 255, condemns the whole list.
    EXPECT_FALSE(hasNonReadOnlyCommand({}));
    EXPECT_TRUE(hasNonReadOnlyCommand({255, 48}));
    EXPECT_TRUE(hasNonReadOnlyCommand({999}));
    // Each code is tried in a list of its own, so none can pass because of another.
    for (const std::int32_t code : {49, 53, 56, 60, 61, 69, 70, 106}) {
        EXPECT_TRUE(hasNonReadOnlyCommand({code})) << code;
    }
}

TEST(ParameterAnswers, LogLine) {
    // The input holds a real backslash before the first t and a real TAB later. Doubling the
    // backslash keeps the two apart in the log.
    EXPECT_EQ(escapeDeviceLogValue("a\\tb\t\r\n"), "a\\\\tb\\t\\r\\n");
    DeviceParameterRead dfr;
    dfr.answer = parseDeviceParameterAnswer(DeviceParameter::DFR_needed, std::nullopt, "0\t1\t");
    dfr.flag = deviceParameterFlagOf(dfr.answer);
    EXPECT_EQ(formatDeviceParameterLine("dfr_needed", dfr), "dfr_needed: status=Success result=0 value=1");
    DeviceParameterRead fiscal;
    // The flag is left at its default, so the line ends in parsed=unknown; the On flag above adds
    // no such ending.
    fiscal.answer = parseDeviceParameterAnswer(DeviceParameter::Fiscalized, std::nullopt, "-111024\t");
    EXPECT_EQ(formatDeviceParameterLine("fiscalized", fiscal),
              "fiscalized: status=DeviceError result=-111024 value= parsed=unknown");
    DeviceParameterRead none;
    // A missing result code is written as a dash, which keeps it distinct from result 0.
    EXPECT_EQ(formatDeviceParameterLine("x", none), "x: status=Unavailable result=- value= parsed=unknown");
    EXPECT_EQ(deviceParameterReadStatusName(static_cast<S>(9)), "Unavailable");
}

}  // namespace
