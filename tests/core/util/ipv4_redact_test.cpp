/*
 * Checks three small helpers: IPv4 text is normalised or refused, the password in an open-receipt
 * payload is masked, and flag words are tested for shared bits.
 */
#include <gtest/gtest.h>

#include "core/util/bits.h"
#include "core/util/ipv4.h"
#include "core/util/redact.h"

namespace zlv::core {
namespace {

TEST(Ipv4, NormalisesValidAddresses) {
    EXPECT_EQ(normalizeIpv4Text("192.168.1.10"), "192.168.1.10");
    // Leading zeros are dropped and the digits read as decimal, so 010 is 10, not octal 8.
    // Surrounding blanks are trimmed.
    EXPECT_EQ(normalizeIpv4Text(" 010.000.001.255\t"), "10.0.1.255");
    EXPECT_EQ(normalizedIpv4Text("0.0.0.0"), "0.0.0.0");
    const Ipv4ParseResult r = parseIpv4Text("001.02.3.004");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.octets[0], "1");
    EXPECT_EQ(r.octets[3], "4");
}

TEST(Ipv4, RejectsEverythingElse) {
    for (const char* text : {"", "  ", "1.2.3", "1.2.3.4.5", "1.2.3.256", "1..3.4", "1.2.3.", ".1.2.3", "0001.2.3.4",
                             "printer.local", "1.2.3.4:80", "1.2.3.-4", "1. 2.3.4"}) {
        EXPECT_FALSE(normalizeIpv4Text(text).has_value()) << text;
        const Ipv4ParseResult r = parseIpv4Text(text);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.normalized.empty());
    }
}

TEST(Redact, OpenReceiptPasswordIsMasked) {
    // The second tab-separated field is masked with one star per character, so 9517 becomes four
    // stars and an empty field stays empty.
    EXPECT_EQ(redactCommandPayload(48, "1\t9517\t1"), "1\t****\t1");
    EXPECT_EQ(redactCommandPayload(48, "1\t\t1"), "1\t\t1");
    EXPECT_EQ(redactCommandPayload(48, "1\t12\t1\t\tI"), "1\t**\t1\t\tI");
    EXPECT_EQ(redactCommandPayload(48, "1\t9517"), "1\t****");
    // Without a tab the password field cannot be located, so the whole payload is replaced rather
    // than risk showing it.
    EXPECT_EQ(redactCommandPayload(48, "1,9517,1"), "<redacted-cmd48-payload>");
    EXPECT_EQ(redactCommandPayload(48, ""), "<redacted-cmd48-payload>");
    EXPECT_EQ(redactCommandPayload(49, "1\t9517\t1"), "1\t9517\t1");
}

TEST(Bits, TestFlags) {
    EXPECT_TRUE(testFlags(0b1010, 0b0010));
    EXPECT_FALSE(testFlags(0b1010, 0b0101));
    // One shared bit is enough, and the top bit of a 64-bit word counts.
    EXPECT_TRUE(testFlags(1ULL << 63, ~0ULL));
}

}  // namespace
}  // namespace zlv::core
