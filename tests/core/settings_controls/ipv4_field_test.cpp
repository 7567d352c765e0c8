/*
 * Checks the editing of an IPv4 address held as four octet strings and an active index, with
 * rawText for text that is not an address. Each edit takes a state and returns a new one together
 * with the handled, changed and focusMoved flags, so a sequence of keys is run by feeding each
 * returned state into the next call. Parsing and composing convert between that state and a single
 * string.
 */
#include "core/settings_controls/ipv4_field.h"

#include <gtest/gtest.h>

namespace zlv::settingswin {
namespace {

// Feeds the keys one by one and keeps only the state. A refused character returns the state as it
// was, so typing simply goes on, and "1a2" ends as "12".
Ipv4FieldState typed(const std::string& keys, Ipv4FieldState s = {}) {
    for (char c : keys) s = ipv4TypeCharacter(s, static_cast<char16_t>(c)).state;
    return s;
}

using Octets = std::array<std::string, 4>;

TEST(Ipv4Field, TypingJumpsAfterThreeDigitsAndOnDots) {
    struct Case {
        const char* keys;
        Octets octets;
        std::int32_t active;
    };
    // In "1.2.3.4.5" three dots lead to octet 3, the fourth has nowhere to go, and so 5 is
    // appended to 4, giving "45". The jump depends on three digits being present and not on their
    // value, so "000" jumps as well.
    const Case cases[] = {
        {"192", {"192", "", "", ""}, 1},
        {"1921", {"192", "1", "", ""}, 1},
        {"256", {"25", "", "", ""}, 0},  // 256 refused, no jump
        {"10.0.0.1", {"10", "0", "0", "1"}, 3},
        {"1.2.3.4.5", {"1", "2", "3", "45"}, 3},  // a dot in the last octet does nothing
        {"000", {"000", "", "", ""}, 1},
        {"1a2", {"12", "", "", ""}, 0},
    };
    for (const Case& c : cases) {
        const Ipv4FieldState s = typed(c.keys);
        EXPECT_EQ(s.octets, c.octets) << c.keys;
        EXPECT_EQ(s.activeOctet, c.active) << c.keys;
    }
    // After a jump the next digit replaces the next octet's text.
    Ipv4FieldState s;
    // The old "77" shows that the jump marks octet 1 for replacement: the last 1 gives "1" and not
    // "771".
    s.octets = {"", "77", "", ""};
    s = typed("1921", s);
    EXPECT_EQ(s.octets[1], "1");
}

TEST(Ipv4Field, RefusedDigitIsNotHandled) {
    const Ipv4FieldState s = typed("25");
    const Ipv4EditResult r = ipv4TypeCharacter(s, u'6');
    EXPECT_FALSE(r.handled);
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(r.state, s);
}

TEST(Ipv4Field, BackspaceCrossesIntoThePreviousOctet) {
    Ipv4FieldState s;
    s.octets = {"10", "20", "", ""};
    s.activeOctet = 2;
    // With the default of true a delete takes the whole octet, as the selected case below shows.
    // Here only one digit should go: octet 2 is empty, so focus moves to octet 1 and "20" becomes
    // "2".
    s.replaceOnType = false;
    Ipv4EditResult r = ipv4DeleteCharacter(s);
    EXPECT_TRUE(r.handled);
    EXPECT_TRUE(r.focusMoved);
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(r.state.activeOctet, 1);
    EXPECT_EQ(r.state.octets[1], "2");

    Ipv4FieldState first;  // empty first octet: handled, nothing else
    r = ipv4DeleteCharacter(first);
    EXPECT_TRUE(r.handled);
    EXPECT_FALSE(r.changed);
    EXPECT_FALSE(r.focusMoved);

    Ipv4FieldState selected;  // replaceOnType: the whole octet goes
    selected.octets = {"123", "", "", ""};
    EXPECT_EQ(ipv4DeleteCharacter(selected).state.octets[0], "");

    Ipv4FieldState raw = ipv4FieldFromText("printer.local");
    EXPECT_EQ(ipv4DeleteCharacter(raw).state.rawText, "printer.loca");
}

TEST(Ipv4Field, PastingAddressesDigitsAndEverythingElse) {
    Ipv4EditResult r = ipv4PasteText({}, "  010.001.002.003 ");
    EXPECT_TRUE(r.handled);
    EXPECT_TRUE(r.changed);
    EXPECT_TRUE(r.focusMoved);
    EXPECT_EQ(r.state.octets, (Octets{"10", "1", "2", "3"}));
    EXPECT_EQ(r.state.activeOctet, 3);

    // Text made only of digits goes in as if typed: 123 fills octet 0 and jumps, 4 and 5 follow,
    // and 6 would make 456. The paste still counts as handled because some digits were taken.
    r = ipv4PasteText({}, "123456");  // 456 refused: ends the paste
    EXPECT_EQ(r.state.octets, (Octets{"123", "45", "", ""}));
    EXPECT_TRUE(r.handled);

    // An incomplete address is refused whole; "1.2.3" is neither four octets nor plain digits.
    for (const char* refused : {"host.example", "1.2.3", "", "  "}) {
        r = ipv4PasteText({}, refused);
        EXPECT_FALSE(r.handled) << refused;
        EXPECT_FALSE(r.changed) << refused;
    }
}

TEST(Ipv4Field, AHostNameStaysRawUntilADigitReplacesIt) {
    const Ipv4FieldState raw = ipv4FieldFromText(" kassa-1 ");
    EXPECT_EQ(raw.rawText, "kassa-1");
    EXPECT_EQ(composeIpv4Text(raw), "kassa-1");
    EXPECT_FALSE(ipv4TypeCharacter(raw, u'.').handled);
    // The first digit drops the host name and starts octet 0.
    const Ipv4EditResult r = ipv4TypeCharacter(raw, u'7');
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(r.state.rawText, "");
    EXPECT_EQ(r.state.octets[0], "7");
    EXPECT_EQ(composeIpv4Text(r.state), "7...");
}

TEST(Ipv4Field, ParsingAndComposing) {
    for (const char* bad : {"1.2.3.4.5", "1..3.4", "1.2.3.1234", "1.2.3.256", "", "a.b.c.d"}) {
        EXPECT_FALSE(parseIpv4Text(bad).ok) << bad;
        EXPECT_FALSE(normalizeIpv4Text(bad).has_value()) << bad;
    }
    EXPECT_EQ(normalizeIpv4Text(" 192.168.001.050 ").value_or(""), "192.168.1.50");
    Ipv4FieldState s;
    s.octets = {"10", "", "", ""};
    EXPECT_EQ(composeIpv4Text(s), "10...");
    // Four empty octets compose to an empty string and not to "...", unlike a partly filled
    // address.
    EXPECT_EQ(composeIpv4Text({}), "");
    // This looks at the characters only, so partial and empty text passes although parseIpv4Text
    // refuses it.
    EXPECT_TRUE(isIpv4LikeText(" 10.0. "));
    EXPECT_TRUE(isIpv4LikeText(""));
    EXPECT_FALSE(isIpv4LikeText("10.0.0.x"));
    EXPECT_TRUE(isIpv4OctetControl(true, 70));
    EXPECT_FALSE(isIpv4OctetControl(true, 67));
    EXPECT_TRUE(isIpv4OctetControl(false, 67));
    EXPECT_FALSE(isIpv4OctetControl(false, 72));
}

}  // namespace
}  // namespace zlv::settingswin
