// Planning options from the configuration, print text fitting, fiscal text
// payloads and the advertising block.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/planning/advertising.h"
#include "core/planning/job_dispatch.h"
#include "core/planning/plan_options.h"
#include "planning_test_support.h"

namespace {

using namespace zlv::core;

// Configuration values become planning options, and those options then shape the printed text. The
// tests follow that path: limits applied to the settings, text cleaned and cut to the register's
// width, the payload of a text line, and the block of text and QR steps planned before a receipt
// closes. The advertising tests read the planned steps back as short texts, so order, payload and
// source line are compared together.
TEST(PlanOptions, TakenFromConfigurationWithClamps) {
    AppConfig c;
    c.datecsOperatorNo = 7;
    // An empty password falls back to the operator number, here "7".
    c.datecsOperatorPassword = "";
    c.datecsDefaultUnit = "pcs";
    // Three configured lines are padded with default ones to ten, so planning can index every
    // slot.
    c.advertisingTextLines.resize(3);
    c.advertisingTextLines[0].text = "first";
    PrintPlanOptions o = printPlanOptionsFromConfig(c);
    EXPECT_EQ(o.operatorPassword, "7");
    EXPECT_EQ(o.defaultUnit, "pcs");
    EXPECT_EQ(o.unitSettings.defaultUnit, "pcs");
    ASSERT_EQ(o.advertisingLines.size(), 10u);
    EXPECT_EQ(o.advertisingLines[0].text, "first");
    EXPECT_EQ(o.advertisingLines[9], AdvertisingLine{});

    struct Clamp {
        int lineCount, qrSize, columns;
        int wantLines, wantQr, wantColumns;
    };
    // Line count and QR size move to the nearest limit, 1..10 and 3..10. Columns outside 20..80 go
    // back to 42 instead, so 81 gives 42 and not 80.
    for (const Clamp& k : std::vector<Clamp>{
             {0, 1, 19, 1, 3, 42}, {25, 12, 81, 10, 10, 42}, {3, 2, 20, 3, 3, 20}, {10, 10, 80, 10, 10, 80}}) {
        c.advertisingLineCount = k.lineCount;
        c.advertisingQrSize = k.qrSize;
        c.printColumns = k.columns;
        o = printPlanOptionsFromConfig(c);
        EXPECT_EQ(o.advertisingLineCount, k.wantLines);
        EXPECT_EQ(o.advertisingQrSize, k.wantQr);
        EXPECT_EQ(o.printColumns, k.wantColumns);
    }
}

TEST(PrintText, NormalisesAndFits) {
    // A semicolon counts as white space, and a run of white space shrinks to one blank.
    EXPECT_EQ(normalizePrintText("  Total;;  due  "), u"Total due");
    EXPECT_EQ(normalizePrintText("\t a\r\nb \xC2\xA0"), u"a b");
    EXPECT_EQ(normalizePrintText(";;"), u"");
    // The register takes two characters less than its print columns.
    const std::string fifty(50, 'x');
    bool cut = false;
    // Zero columns count as the default 42, which leaves 40 characters.
    EXPECT_EQ(fitPrintText(fifty, 0, &cut).size(), 40u);
    EXPECT_TRUE(cut);
    EXPECT_EQ(fitPrintText(fifty, 30).size(), 28u);
    // The flag is also written when nothing is cut, so the true left by the earlier call must be
    // cleared.
    EXPECT_EQ(fitPrintText(std::string(40, 'x'), 42, &cut).size(), 40u);
    EXPECT_FALSE(cut);
    // Cyrillic letters are counted as characters, not bytes.
    std::string cyrillic;
    for (int i = 0; i < 25; ++i) cyrillic += "\xD0\x96";
    // 20 columns leave 18 letters of two bytes each, hence 36 bytes.
    EXPECT_EQ(fitPrintText(cyrillic, 20), cyrillic.substr(0, 36));
    // A character outside the basic plane is never cut in half.
    const std::string emoji = std::string(17, 'a') + "\xF0\x9F\x98\x80";
    EXPECT_EQ(fitPrintText(emoji, 20), std::string(17, 'a'));
}

TEST(PrintText, FiscalTextPayloads) {
    struct Case {
        std::vector<std::string> fields;
        std::string payload;
    };
    // With several fields the text is followed by four flags and the alignment: a flag is sent as
    // 1 or left empty, and an unusable alignment such as 7 or x becomes 1. A single field goes out
    // as plain text with its blanks and semicolons kept. Text with nothing printable gives an
    // empty payload.
    const std::vector<Case> cases = {
        {{"Thank you", "1"}, "Thank you\t1\t\t\t\t1\t"},
        {{"Hello", "0", "0", "0", "0", "2"}, "Hello\t\t\t\t\t2\t"},
        {{"Hello", "", "1", " 1 ", "1", "+0"}, "Hello\t\t1\t1\t1\t0\t"},
        {{"Hello", "1", "", "", "", "7"}, "Hello\t1\t\t\t\t1\t"},
        {{"Hello", "1", "", "", "", "x"}, "Hello\t1\t\t\t\t1\t"},
        {{"Hello;world"}, "Hello;world\t"},
        {{"  spaced  "}, "  spaced  \t"},
        {{";", "1"}, ""},
        {{""}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fiscalTextPayload(c.fields, 42), c.payload) << ::testing::PrintToString(c.fields);
    }
    EXPECT_EQ(formattedTextPayload("Hi", false, false, false, false, 5, 42), "Hi\t\t\t\t\t1\t");
    // The length is passed because the text holds a zero byte, and the literal is split so that
    // the d is not read as part of the hex escape. Each control character becomes one blank, so CR
    // LF leaves two.
    EXPECT_EQ(blankControlCharacters(std::string("a\tb\r\nc\x7F"
                                                 "d\0e",
                                                 10)),
              "a b  c d e");
    EXPECT_EQ(blankControlCharacters("\xD0\x96x"), "\xD0\x96x");
}

std::vector<int> codes(const DatecsPlanBuild& b) {
    std::vector<int> out;
    for (const auto& s : b.steps) out.push_back(s.commandCode);
    return out;
}

TEST(Advertising, OrderCountsBlankLinesAndQrData) {
    PrintPlanOptions o = zlv::test::defaultOptions();
    o.advertisingEnabled = true;
    o.advertisingLineCount = 3;
    o.advertisingLines[0].text = "Visit us";
    o.advertisingLines[0].bold = true;
    o.advertisingLines[2].text = "www.example.test";
    o.advertisingLines[2].alignment = 2;
    o.advertisingQrEnabled = true;
    o.advertisingQrData = "https://example.test/promo";

    DatecsPlanBuild b;
    planAdvertising(b, o, 4, "T");
    EXPECT_EQ(codes(b), (std::vector<int>{84, 54, 54}));
    EXPECT_EQ(zlv::test::stepTexts(b),
              (std::vector<std::string>{"84|4~https://example.test/promo~5~|T|4", "54|Visit us~1~~~~1~|T|4",
                                        "54|www.example.test~~~~~2~|T|4"}));
    EXPECT_EQ(b.steps[1].notes, "Advertising text line 1");
    EXPECT_EQ(b.steps[2].notes, "Advertising text line 2");
    EXPECT_EQ(b.steps[0].stepKind, DatecsPlanStepKind::AdvertisingQr);
    EXPECT_EQ(b.steps[1].stepKind, DatecsPlanStepKind::AdvertisingText);

    o.advertisingPromoOrder = PromoOrder::AdvertisingThenQr;
    // Only the first line is in use now, so the web address in the third is not planned although
    // it is still set.
    o.advertisingLineCount = 1;
    DatecsPlanBuild b2;
    planAdvertising(b2, o, 0, "T");
    EXPECT_EQ(codes(b2), (std::vector<int>{54, 84}));

    o.advertisingEnabled = false;
    // Only the z is printable ASCII, one byte where three are needed. The QR switch is still on,
    // so the data alone decides.
    o.advertisingQrData = "\x01\xD0\x96z";
    DatecsPlanBuild b3;
    planAdvertising(b3, o, 0, "T");
    EXPECT_TRUE(b3.steps.empty()) << "fewer than three printable ASCII bytes plan no QR code";

    EXPECT_EQ(buildQrPayloadData(std::string(300, 'q')).size(), 279u);
    EXPECT_EQ(buildAdvertisingQrPayload("abc", 0), "4\tabc\t3\t");
    EXPECT_EQ(buildAdvertisingQrPayload("abc", 11), "4\tabc\t10\t");
    EXPECT_EQ(buildAdvertisingQrPayload("ab", 5), "");
}

TEST(Advertising, BareAndPaidClosesGetTheSameBlock) {
    AppConfig c;
    c.advertisingEnabled = true;
    c.advertisingTextLines[0].text = "Thanks";
    const PrintPlanOptions o = printPlanOptionsFromConfig(c);
    for (const char* pay : {"T\n", "T;0;1.00\n"}) {
        SCOPED_TRACE(pay);
        const auto plan = planRealJob(zlv::test::jobLines(std::string("S;Tea~unit~pcs;A;1.00;1\n") + pay), o);
        ASSERT_TRUE(plan.ok);
        const auto texts = zlv::test::stepTexts(plan);
        // The five steps are 48, 49, 53, the advertising text and 56: the text has to come after
        // the payment and before the close.
        ASSERT_EQ(texts.size(), 5u);
        EXPECT_EQ(texts[3], "54|Thanks~~~~~1~|T|1");
        EXPECT_EQ(texts[4], "56||T|1");
    }
}

}  // namespace
