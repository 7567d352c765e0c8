/*
 * Checks how receipt and promo text is fitted to the printer's columns and put together into
 * previews. The lowest layer cuts and pads one string, counting UTF-8 characters rather than
 * bytes; name-and-unit lines, the ruler and the QR placeholder are checked next, and the two
 * preview builders last. The builders are judged by the number, order and exact padding of their
 * lines. Out-of-range settings are expected to be replaced or clamped, not reported as errors.
 */
#include "core/settings_window/receipt_preview.h"

#include <gtest/gtest.h>

#include "core/util/text.h"

namespace zlv::settingswin {
namespace {

// Text and expected result are UTF-8 bytes, while width counts characters. Alignment 1 centres and
// 2 puts the text at the right; 0 and unknown values put it at the left.
struct FitCase {
    std::string text;
    std::int32_t width;
    std::int32_t alignment;
    std::string expected;
};

TEST(FitToPrintWidth, CutsAndPadsByAlignment) {
    const std::string thirtyEight(38, 'x');
    const std::string thirtyNine(39, 'x');
    // With 39 characters in 42 columns 3 are spare, so 1 blank goes before and 2 after; with 38
    // the 4 spare blanks split evenly. In the byte strings a hex escape swallows every hex digit
    // that follows it, so a letter from a to f straight after one would change the byte.
    const std::vector<FitCase> cases = {
        {"abc", 0, 1, "abc"},  // no width: unchanged
        {"abc", -3, 0, "abc"},
        {"abc", 6, 0, "abc   "},  // left
        {"abc", 6, 7, "abc   "},  // unknown alignment: left
        {"abc", 6, 2, "   abc"},  // right
        {"abc", 6, 1, " abc  "},  // centre: floor before, rest after
        {thirtyEight, 42, 1, "  " + thirtyEight + "  "},
        {thirtyNine, 42, 1, " " + thirtyNine + "  "},
        {"abcdef", 4, 1, "abcd"},  // cut, no blanks
        {"abcd", 4, 2, "abcd"},    // exactly the width
        {"", 3, 1, "   "},
        {"\xC3\xA9t\xC3\xA9", 2, 0, "\xC3\xA9t"},  // whole characters counted
        {"\xD0\x96\xD0\x96", 4, 2, "  \xD0\x96\xD0\x96"},
        {"ab\xE2\x82", 5, 0, "ab   "},                    // a cut-off character at the end is not taken
        {"\xF0\x9F\x98\x80z", 1, 0, "\xF0\x9F\x98\x80"},  // a four-byte character is one column
    };
    for (const FitCase& c : cases) {
        EXPECT_EQ(fitToPrintWidth(c.text, c.width, c.alignment), c.expected)
            << "text=" << c.text << " width=" << c.width << " alignment=" << c.alignment;
    }
}

TEST(PreviewNameUnitLine, UnitEndsAtTheLastColumnOrIsLeftOut) {
    EXPECT_EQ(previewNameUnitLine("Milk", "kg", 10), "Milk    kg");
    EXPECT_EQ(previewNameUnitLine("Milkshake", "kg", 12), "Milkshake kg");   // a + b + 1 == width
    // Name, one blank and unit would need 10 + 1 + 2 = 13 columns. The unit is dropped whole
    // rather than cut, and the name is padded to 12.
    EXPECT_EQ(previewNameUnitLine("Milkshakes", "kg", 12), "Milkshakes  ");  // does not fit: name alone
    EXPECT_EQ(previewNameUnitLine("Milk", "", 6), "Milk  ");
    EXPECT_EQ(previewNameUnitLine("Milk", "kg", 0), "Milk");
    // Two Cyrillic letters take four bytes but two columns, leaving 6 - 2 - 2 = 2 blanks. Counted
    // in bytes, the unit would no longer fit.
    EXPECT_EQ(previewNameUnitLine("\xD0\x9C\xD0\xB8", "kg", 6), "\xD0\x9C\xD0\xB8  kg");
}

TEST(PreviewTexts, LimitRulerAndQrPlaceholder) {
    EXPECT_EQ(characterLimitText(42, false, "en"), u"Character limit: 42 (default)");
    // 19 is below the accepted range of 20 to 80, so the text shows 42, yet it still names the
    // register as the source.
    EXPECT_EQ(characterLimitText(19, true, "en"), u"Character limit: 42 (read from the register)");
    EXPECT_EQ(makeColumnRuler(20), u"12345678901234567890");
    for (std::int32_t width : {0, 19, 81}) EXPECT_EQ(makeColumnRuler(width).size(), 42u) << width;
    EXPECT_EQ(makeColumnRuler(80).size(), 80u);
    // The QR size is clamped to 3 to 10, so 2 becomes 3 and 11 becomes 10.
    EXPECT_EQ(qrPlaceholderText(2, "en"), u"[QR code, size 3]");
    EXPECT_EQ(qrPlaceholderText(11, "en"), u"[QR code, size 10]");
    EXPECT_EQ(qrPlaceholderText(7, "en"), u"[QR code, size 7]");
}

// The line that prints nothing sits between two that do, so a builder that skips the text but not
// its alignment would pair them wrongly. Callers get their own copy and may change it freely.
core::AppConfig previewSettings() {
    core::AppConfig s = core::defaultAppConfig();
    s.printColumns = 30;
    s.unitMode = "Olvetra";
    s.advertisingLineCount = 3;
    s.advertisingTextLines[0].text = "Thank you";
    s.advertisingTextLines[0].alignment = 1;
    s.advertisingTextLines[1].text = " ;; ";  // prints nothing
    s.advertisingTextLines[2].text = "Come again";
    s.advertisingTextLines[2].alignment = 2;
    return s;
}

TEST(BuildReceiptPreview, LinesAreTheWidthAndFollowThePromoOrder) {
    core::AppConfig s = previewSettings();
    const ReceiptPreviewDocument doc = buildReceiptPreview(s, true, true, "en");
    EXPECT_EQ(doc.printColumns, 30);
    EXPECT_EQ(doc.notice, u"Settings preview — not a fiscal receipt. Not for customers.");
    ASSERT_EQ(doc.items.size(), 3u);
    EXPECT_EQ(doc.items[0].cleanName, "Sample item");
    EXPECT_EQ(doc.items[0].unit, "kg");
    // 30 columns less 11 for the name and 2 for the unit leave 17 blanks.
    EXPECT_EQ(doc.items[0].line, "Sample item" + std::string(17, ' ') + "kg");
    // header, three items, total, QR placeholder, two advertising lines (the blank one is missing)
    ASSERT_EQ(doc.lines.size(), 8u);
    for (const std::string& line : doc.lines) EXPECT_EQ(utf8CharacterCount(line), 30u) << line;
    EXPECT_EQ(core::trimAsciiWhitespace(doc.lines[0]), "[header]");
    EXPECT_EQ(core::trimAsciiWhitespace(doc.lines[4]), "[total]");
    EXPECT_EQ(core::trimAsciiWhitespace(doc.lines[5]), "[QR code, size 5]");
    EXPECT_EQ(doc.lines[7], std::string(20, ' ') + "Come again");
    EXPECT_EQ(doc.advertisingTexts, (std::vector<std::string>{"Thank you", "Come again"}));
    // These are the alignments of the first and third configured lines, still in step with the
    // texts above.
    EXPECT_EQ(doc.advertisingAlignments, (std::vector<std::int32_t>{1, 2}));
    EXPECT_TRUE(doc.qrPrints);

    // Only the order changes: the QR placeholder moves from index 5 to 7 and the advertising lines
    // move up, while the line count stays at 8.
    s.advertisingPromoOrder = core::PromoOrder::AdvertisingThenQr;
    const ReceiptPreviewDocument after = buildReceiptPreview(s, true, true, "en");
    ASSERT_EQ(after.lines.size(), 8u);
    EXPECT_EQ(core::trimAsciiWhitespace(after.lines[5]), "Thank you");
    EXPECT_EQ(core::trimAsciiWhitespace(after.lines[7]), "[QR code, size 5]");
}

TEST(BuildReceiptPreview, AdvertisingOffStillShowsTheQrAndOutOfRangeWidthIs42) {
    core::AppConfig s = previewSettings();
    s.printColumns = 81;
    const ReceiptPreviewDocument doc = buildReceiptPreview(s, false, true, "en");
    EXPECT_EQ(doc.printColumns, 42);
    EXPECT_EQ(doc.ruler.size(), 42u);
    // Header, three items, total and QR placeholder. Switching advertising off removes its texts
    // but not the QR code, which has its own flag.
    ASSERT_EQ(doc.lines.size(), 6u);
    EXPECT_EQ(core::trimAsciiWhitespace(doc.lines[5]), "[QR code, size 5]");
    EXPECT_TRUE(doc.advertisingTexts.empty());

    const ReceiptPreviewDocument none = buildReceiptPreview(s, false, false, "en");
    EXPECT_EQ(none.lines.size(), 5u);
    EXPECT_FALSE(none.qrPrints);
}

TEST(BuildReceiptPreview, SamplesUseTheDefaultMarkerWhateverIsConfigured) {
    core::AppConfig s = previewSettings();
    s.unitMarker = "##";
    const ReceiptPreviewDocument doc = buildReceiptPreview(s, false, false, "en");
    // The name keeps its own "pcs" and the unit is also "pcs", so the split must come from the
    // marker and not from removing the unit's text. The configured "##" has no effect on it.
    EXPECT_EQ(doc.items[1].cleanName, "Sample pcs");
    EXPECT_EQ(doc.items[1].unit, "pcs");
}

TEST(BuildPromoPreview, LineCountLimitsAndPadding) {
    std::vector<core::AdvertisingLine> lines(12);
    for (std::size_t i = 0; i < lines.size(); ++i) lines[i].text = "L" + std::to_string(i);
    lines[1].alignment = 0;
    lines[2].alignment = 9;  // out of range: centre
    PromoPreviewRequest request;
    // The request holds a pointer, so the vector must outlive it. Later edits to the lines reach
    // the next build without setting this again.
    request.lines = &lines;
    request.printColumns = 20;
    request.advertisingLineCount = 0;  // still considers the first line
    PromoPreviewModel model = buildPromoPreview(request, "en");
    ASSERT_EQ(model.lines.size(), 1u);
    EXPECT_EQ(model.lines[0].display, u"         L0         ");
    EXPECT_EQ(model.qrPosition, PromoQrPosition::None);

    request.advertisingLineCount = 12;  // ten at most
    model = buildPromoPreview(request, "en");
    ASSERT_EQ(model.lines.size(), 10u);
    EXPECT_EQ(model.lines[1].display, u"L1" + std::u16string(18, u' '));
    // The model turns an unknown alignment into centre, whereas fitToPrintWidth on its own would
    // treat it as left.
    EXPECT_EQ(model.lines[2].alignment, 1);

    request.advertisingLineCount = 3;
    request.qrPrints = true;
    // 1 puts the QR code after the lines and 0 before them. The position is None above, where the
    // request did not ask for a QR code.
    request.promoOrder = 1;
    request.qrSize = 11;
    model = buildPromoPreview(request, "en");
    EXPECT_EQ(model.qrPosition, PromoQrPosition::AfterLines);
    EXPECT_EQ(model.qrSize, 10);
    EXPECT_EQ(model.orderText, u"Order after payment: Advertising text → QR");
    request.promoOrder = 0;
    EXPECT_EQ(buildPromoPreview(request, "en").qrPosition, PromoQrPosition::BeforeLines);

    lines[0].text = std::string(25, 'w');  // longer than the width: cut
    request.advertisingLineCount = 1;
    model = buildPromoPreview(request, "en");
    // The 25 letters are cut to 20 - 2 = 18 first and then centred in all 20 columns, which gives
    // one blank on each side.
    EXPECT_EQ(model.lines[0].text, std::string(18, 'w'));  // the register takes columns - 2
    EXPECT_EQ(model.lines[0].display.size(), 20u);         // aligned on the whole line

    request.includeLines = false;
    EXPECT_TRUE(buildPromoPreview(request, "en").lines.empty());
}

}  // namespace
}  // namespace zlv::settingswin
