/*
 * Turns the raw data of a register's answer into a verdict of Ok, DeviceError or Unparseable, with
 * a code and a detail text, and checks each step on tables of inputs. The first field is read as a
 * signed 32-bit number; zero or an empty field is Ok, and any other number gets a text built from
 * its code. The special case for closing a receipt works on the finished verdict, so the answer
 * has to be classified first.
 */
#include "device/datecs/answer_classification.h"

#include <gtest/gtest.h>

namespace zlv::device::datecs {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes above 0x7F keep their value whether char is signed or not, so \x80 in a row arrives as
// 0x80.
Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Blanks around the number and dots after it are dropped: " -111024. " gives -111024, but "1.0"
// fails because its dot is not at the end. A text with no digits fails, and so does a value one
// past either int32 limit.
TEST(DatecsAnswerCode, Parsing) {
    const struct {
        const char* text;
        bool ok;
        std::int32_t code;
    } cases[] = {
        {"0", true, 0},
        {"+0", true, 0},
        {"-111024", true, -111024},
        {" -111024. ", true, -111024},
        {"-111024..", true, -111024},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"12a", false, 0},
        {"abc", false, 0},
        {"", false, 0},
        {".", false, 0},
        {"-", false, 0},
        {"- 5", false, 0},
        {"1 2", false, 0},
        {"1.0", false, 0},
    };
    for (const auto& c : cases) {
        const auto r = parseDeviceErrorCode(c.text);
        EXPECT_EQ(r.success, c.ok) << c.text;
        // The 0 in a failing row is only a filler, so the code is compared on success alone.
        if (c.ok) {
            EXPECT_EQ(r.code, c.code) << c.text;
        }
    }
}

TEST(DatecsAnswerCode, ErrorTexts) {
    EXPECT_EQ(formatDeviceErrorText(-111024), "DATECS/device error -111024");
    EXPECT_EQ(formatDeviceErrorText(-102002), "DATECS/device error -102002 (ERR_OPER_WRONG_PASSWORD)");
    EXPECT_EQ(formatDeviceErrorText(-102000),
              "DATECS/device error -102000 (observed DATECS/device error; mnemonic not in protocol catalog)");
    EXPECT_EQ(formatDeviceErrorText(-111016), "DATECS/device error -111016 (observed DATECS/device error)");
    EXPECT_EQ(formatDeviceErrorText(7), "DATECS/device error 7");
}

TEST(DatecsAnswerClassify, Table) {
    const struct {
        const char* name;
        // A std::string because one row holds a zero byte, where a C string would end; its length
        // 6 counts 01, 80, 00, TAB, '0' and TAB.
        std::string data;
        // A NAK outranks the data: "0\t" would be Ok, but with the flag set it becomes a
        // DeviceError with code 1.
        bool nak;
        DatecsAnswerKind kind;
        std::int32_t code;
        // Tells a real code 0 from the 0 that stands beside an Unparseable verdict.
        bool hasCode;
        const char* detail;
    } cases[] = {
        {"success", "0\t1\t", false, DatecsAnswerKind::Ok, 0, true, "OK"},
        {"empty", "", false, DatecsAnswerKind::Ok, 0, true, "OK"},
        {"starts with TAB", "\t-5\t", false, DatecsAnswerKind::Ok, 0, true, "OK"},
        {"plus zero", "+0", false, DatecsAnswerKind::Ok, 0, true, "OK"},
        {"Z report due", " -111024. \t5\t", false, DatecsAnswerKind::DeviceError, -111024, true,
         "DATECS/device error -111024"},
        {"wrong password", "-102002\t", false, DatecsAnswerKind::DeviceError, -102002, true,
         "DATECS/device error -102002 (ERR_OPER_WRONG_PASSWORD)"},
        {"stops at LF", "-5\n0", false, DatecsAnswerKind::DeviceError, -5, true, "DATECS/device error -5"},
        {"stops at CR", "3\r", false, DatecsAnswerKind::DeviceError, 3, true, "DATECS/device error 3"},
        {"non-printables skipped",
         "-1\x0E"
         "2\t",
         false, DatecsAnswerKind::DeviceError, -12, true, "DATECS/device error -12"},
        {"letter", "P\t1", false, DatecsAnswerKind::Unparseable, 0, false, "unparseable response data"},
        {"only a dot", ".", false, DatecsAnswerKind::Unparseable, 0, false, "unparseable response data"},
        {"above int32", "2147483648\t", false, DatecsAnswerKind::Unparseable, 0, false, "unparseable response data"},
        // A result field made only of unreadable bytes proves nothing: never OK.
        {"unreadable result field", std::string("\x01\x80\x00\t0\t", 6), false, DatecsAnswerKind::Unparseable, 0, false,
         "unparseable response data"},
        {"unreadable bytes only", "\x0E\x0F", false, DatecsAnswerKind::Unparseable, 0, false,
         "unparseable response data"},
        {"NAK", "0\t", true, DatecsAnswerKind::DeviceError, 1, true, "Device returned NAK"},
        {"NAK without data", "", true, DatecsAnswerKind::DeviceError, 1, true, "Device returned NAK"},
    };
    for (const auto& c : cases) {
        const auto r = classifyDatecsAnswer(bytesOf(c.data), c.nak);
        EXPECT_EQ(r.kind, c.kind) << c.name;
        EXPECT_EQ(r.deviceErrorCode, c.code) << c.name;
        EXPECT_EQ(r.hasDeviceErrorCode, c.hasCode) << c.name;
        EXPECT_EQ(r.detail, c.detail) << c.name;
    }
    // The preview covers the whole data, with 0E and the TAB shown as dots, while the code skips
    // 0E and reads -12. The literal is split because \x0E2 would be taken as one escape.
    EXPECT_EQ(classifyDatecsAnswer(bytesOf("-1\x0E"
                                           "2\t"),
                                   false)
                  .previewText,
              "-1.2.");
}

// Code -111016 on command 56 means the goal is already reached, so the verdict turns to Ok but
// keeps the code. On 60, or with another code such as -111015, it stays a DeviceError.
TEST(DatecsAnswerClassify, ReceiptAlreadyClosedOnClose) {
    const auto closed = classifyDatecsAnswer(bytesOf("-111016\t"), false);
    const auto on56 = describeCloseReceiptAnswer(closed, 56);
    EXPECT_EQ(on56.kind, DatecsAnswerKind::Ok);
    EXPECT_EQ(on56.deviceErrorCode, -111016);
    EXPECT_TRUE(on56.hasDeviceErrorCode);
    EXPECT_EQ(on56.detail, "ERR_R_CLOSED_BON (receipt is closed)");

    const auto on60 = describeCloseReceiptAnswer(closed, 60);
    EXPECT_EQ(on60.kind, DatecsAnswerKind::DeviceError);
    EXPECT_EQ(on60.detail, "DATECS/device error -111016 (observed DATECS/device error)");

    const auto other = describeCloseReceiptAnswer(classifyDatecsAnswer(bytesOf("-111015\t"), false), 56);
    EXPECT_EQ(other.kind, DatecsAnswerKind::DeviceError);
}

TEST(DatecsAnswerClassify, HexRange) {
    const Bytes b = {0x01, 0x30, 0x2A};
    EXPECT_EQ(hexByteRangeText(b), "01 30 2A");
    EXPECT_EQ(hexByteRangeText(std::span<const std::uint8_t>(b).subspan(1, 1)), "30");
    EXPECT_EQ(hexByteRangeText({}), "");
}

}  // namespace
}  // namespace zlv::device::datecs
