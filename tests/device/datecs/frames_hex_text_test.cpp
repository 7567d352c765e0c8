/*
 * Checks two ways of showing bytes as text, hex and a printable preview, and the parser that turns
 * hex text back into bytes. The parser accepts the form hexBytesText writes, except the empty
 * text, which it refuses.
 */
#include "device/datecs/hex_text.h"

#include <gtest/gtest.h>

namespace zlv::device::datecs {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(HexText, BytesAsUpperCaseHexSeparatedByBlanks) {
    EXPECT_EQ(hexBytesText(Bytes{0x01, 0x30, 0x2A}), "01 30 2A");
    EXPECT_EQ(hexBytesText(Bytes{0x0A}), "0A");
    EXPECT_EQ(hexBytesText(Bytes{0x00, 0xFF}), "00 FF");
    EXPECT_EQ(hexBytesText(Bytes{}), "");
}

TEST(HexText, PrintablePreviewDotsControlBytesAndCutsAt64) {
    // Bytes 20 to 7E are shown as they are; their neighbours 1F and 7F become dots.
    EXPECT_EQ(printableBytesPreview(Bytes{0x01, 0x41, 0x7F}), ".A.");
    EXPECT_EQ(printableBytesPreview(Bytes{0x20, 0x7E, 0x1F, 0x80}), " ~..");
    // The parentheses matter: Bytes{64, 'x'} would hold two bytes, not 64.
    const Bytes exactly64(64, 'x');
    EXPECT_EQ(printableBytesPreview(exactly64), std::string(64, 'x'));
    Bytes sixtyFive(64, 'x');
    sixtyFive.push_back('y');
    EXPECT_EQ(printableBytesPreview(sixtyFive), std::string(64, 'x') + "...");
    EXPECT_EQ(printableBytesPreview(Bytes{}), "");
}

TEST(HexText, ParsesTokensSeparatedByAnyWhiteSpace) {
    for (const char* text : {"01 30 2A", "01\t30\n2a", "  01 \r\n 30\v2A\f "}) {
        const auto r = hexTextToBytes(text);
        EXPECT_TRUE(r.ok) << text;
        EXPECT_EQ(r.bytes, (Bytes{0x01, 0x30, 0x2A})) << text;
        EXPECT_EQ(r.errorText, "") << text;
    }
    const auto all = hexTextToBytes("00 7f 80 FF");
    EXPECT_EQ(all.bytes, (Bytes{0x00, 0x7F, 0x80, 0xFF}));
}

TEST(HexText, RejectionsReturnNoBytesAndNameTheToken) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Length is checked before characters: 0x01 fails for having four, while -1 has two and fails
    // on the minus sign. One bad token discards everything, even the valid 01 before it.
    const Case cases[] = {
        {"", "no hex bytes provided"},
        {" \t\r\n", "no hex bytes provided"},
        {"01 2", "invalid hex token: 2"},
        {"0130", "invalid hex token: 0130"},
        {"0x01", "invalid hex token: 0x01"},
        {"01 0g", "invalid hex character in token: 0g"},
        {"01 -1 02", "invalid hex character in token: -1"},
    };
    for (const auto& c : cases) {
        const auto r = hexTextToBytes(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_TRUE(r.bytes.empty()) << c.text;
        EXPECT_EQ(r.errorText, c.error) << c.text;
    }
}

}  // namespace
}  // namespace zlv::device::datecs
