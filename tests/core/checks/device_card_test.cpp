// Device card texts, the diagnostic report and its export guard, from given
// inspection results.

#include <gtest/gtest.h>

#include <string>

#include "core/checks/device_card.h"
#include "core/checks/vat_group_texts.h"
#include "core/util/text.h"
#include "ui/text_catalog.h"

namespace {

using namespace zlv::core;
using zlv::ui::uiText;

// Feeds hand-made inspection results to the device card, status line, VAT summary and diagnostics
// report builders and compares their texts, so no register is needed. Most tests start from
// readyRegister and spoil or add single fields, which ties each change in the text to one cause.
// Expected wording is mostly looked up by number with uiText, while separators, line ends and
// number formats are spelled out, so a catalog rewording passes but a layout change fails.
std::u16string w(const char* utf8) { return utf8ToWide(utf8); }

// The healthy baseline: a result that gives success without a warning. The fiscalized flag itself
// is left at its default, which the report test sees as 1; only fiscalizedKnown is set. The 12 in
// answerField4 comes out as zNumber in the diagnostics report.
CashRegisterInspectionResult readyRegister() {
    CashRegisterInspectionResult r;
    r.connected = r.identified = true;
    r.configuredPort = r.actualPort = "COM7";
    r.baud = 115200;
    r.connectionType = zlv::core::ConnectionKind::COM;
    r.protocol = "V1";
    r.model = "DP-25X";
    r.ecc = "02517985";
    r.fiscalizedKnown = true;
    r.zCurrentState = ZRequirementState::Clear;
    r.receiptStatusKnown = true;
    r.receiptStatus.answerField4 = 12;
    r.readiness = "ready";
    return r;
}

// Replaces only the VatRatesRead part of the argument with the parsed answer; anything else the
// caller's object holds, such as followUp.valVat, keeps its value.
void setRates(VatRatesRead& read, const char* answer) {
    VatRatesRead parsed = parseVatRatesAnswer(answer);
    static_cast<VatRatesRead&>(read) = parsed;
}

TEST(DeviceCard, ReadyRegisterWithRatesTable) {
    CashRegisterInspectionResult r = readyRegister();
    // The first field is the result code, then come the rates from A on. 19.50 is shown as 19%,
    // cut and not rounded; 100.00 in D gives text 427 instead of a percentage; 100.01 in F and G
    // leaves those groups out, so B and C stand alone in their rows.
    setRates(r.followUp, "0\t19.50\t9.00\t0.00\t100.00\t8.00\t100.01\t100.01");
    const auto card = buildDeviceCardTexts(r, "en");
    EXPECT_EQ(card.caption, u"Check cash register");
    EXPECT_TRUE(card.headline.empty());
    EXPECT_TRUE(card.success);
    EXPECT_FALSE(card.warning);
    EXPECT_FALSE(card.detailsInline);
    const std::u16string dot = u" \u00B7 ";
    EXPECT_NE(card.detail.find(uiText(648, "en") + u": DP-25X" + dot + u"No. 02517985"), std::u16string::npos);
    EXPECT_NE(card.detail.find(uiText(647, "en") + u": COM7" + dot + u"115200"), std::u16string::npos);
    // Row 1: A and E; rows 2 to 4: B, C and D alone.
    EXPECT_NE(card.detail.find(u":\r\nA \u2014 19%\tE \u2014 8%\r\nB \u2014 9%\r\nC \u2014 0%\r\nD \u2014 " +
                               uiText(427, "en") + u"\r\n"),
              std::u16string::npos);
    EXPECT_NE(card.detail.find(uiText(657, "en") + u": " + uiText(658, "en")), std::u16string::npos);
    EXPECT_NE(card.technicalDetails.find(u"Cash register number: 02517985\r\n"), std::u16string::npos);
    EXPECT_NE(card.technicalDetails.find(u"cmd50.raw="), std::u16string::npos);
}

TEST(DeviceCard, UnreachedRegister) {
    CashRegisterInspectionResult r;
    r.configuredPort = r.actualPort = "COM3";
    r.baud = 9600;
    r.readiness = "invalid DATECS COM config";
    r.keyValueText = "DATECS device information\nmessage=invalid DATECS COM config\n";
    const auto card = buildDeviceCardTexts(r, "en");
    EXPECT_FALSE(card.success);
    EXPECT_FALSE(card.warning);
    EXPECT_NE(card.detail.find(uiText(647, "en") + u": COM3 \u00B7 9600"), std::u16string::npos);
    EXPECT_NE(card.detail.find(uiText(657, "en") + u": " + uiText(389, "en")), std::u16string::npos);
    // The inspection's key-value text closes the technical details with its bare LF kept, although
    // the card's own lines end in CR LF.
    EXPECT_TRUE(card.technicalDetails.ends_with(u"message=invalid DATECS COM config\n"));
    // Without an actual port the card shows text 389, even though configuredPort still says COM3:
    // the configured port is no substitute.
    r.actualPort.clear();
    EXPECT_NE(buildDeviceCardTexts(r, "en").detail.find(uiText(647, "en") + u": " + uiText(389, "en")),
              std::u16string::npos);
}

TEST(DeviceCard, WarningsAndFallbacks) {
    CashRegisterInspectionResult r = readyRegister();
    // With no model the number follows the label directly, without the dot that otherwise parts
    // the two.
    r.model.clear();
    r.receiptStatus.receiptOpen = true;
    r.fiscalized = false;
    r.zCurrentState = ZRequirementState::Required;
    const auto card = buildDeviceCardTexts(r, "en");
    EXPECT_FALSE(card.success);
    EXPECT_TRUE(card.warning);
    EXPECT_NE(card.detail.find(uiText(648, "en") + u": No. 02517985\r\n"), std::u16string::npos);
    // Three conditions were set above, and the status line names them all in a fixed order, joined
    // by semicolons, instead of stopping at the first.
    EXPECT_EQ(formatDeviceStatusLine(r, "en"),
              uiText(659, "en") + u"; " + uiText(669, "en") + u"; " + uiText(668, "en"));
    // valVat summary instead of a table; DP-05L gets no correspondence note.
    r.followUp.valVat.entries = {parseDeviceParameterAnswer(DeviceParameter::valVat, 1, "0\t800\t"),
                                 parseDeviceParameterAnswer(DeviceParameter::valVat, 0, "0\t2000\t")};
    // The padded model still matches DP-05L, so it is trimmed before the comparison. The answers
    // were given as index 1, then 0, yet the card shows 20% before 8%: they are ordered by index.
    // Values are hundredths of a percent, so 800 is 8%.
    r.model = " DP-05L ";
    const std::u16string dp05l = buildDeviceCardTexts(r, "en").detail;
    EXPECT_NE(dp05l.find(uiText(654, "en") + u": 20%  8%\r\n"), std::u16string::npos);
    r.model = "DP-25X";
    EXPECT_NE(buildDeviceCardTexts(r, "en").detail.find(u"20%  8% \u00B7 " + uiText(656, "en")), std::u16string::npos);
    // The two 10001 values are gathered into one line with their count, while 10000 is not counted
    // as disabled and gets text 427. Called directly, the summary puts each entry on its own line;
    // the card above joins them with two spaces.
    EXPECT_EQ(formatVatGroupsSummary({parseDeviceParameterAnswer(DeviceParameter::valVat, 0, "0\t2000"),
                                      parseDeviceParameterAnswer(DeviceParameter::valVat, 1, "0\t800"),
                                      parseDeviceParameterAnswer(DeviceParameter::valVat, 2, "0\t0"),
                                      parseDeviceParameterAnswer(DeviceParameter::valVat, 3, "0\t10001"),
                                      parseDeviceParameterAnswer(DeviceParameter::valVat, 4, "0\t10001"),
                                      parseDeviceParameterAnswer(DeviceParameter::valVat, 5, "0\t10000")},
                                     "en"),
              u"20%\r\n8%\r\n0%\r\n2 \u00B7 groups disabled\r\n" + uiText(427, "en"));
    // One disabled group is text 655 alone; several never borrow its "one".
    for (const char* lang : {"ru", "ro", "en"}) {
        const std::vector<DeviceParameterAnswer> one = {
            parseDeviceParameterAnswer(DeviceParameter::valVat, 0, "0\t10001")};
        EXPECT_EQ(formatVatGroupsSummary(one, lang), uiText(655, lang)) << lang;
    }
    const std::vector<DeviceParameterAnswer> three = {
        parseDeviceParameterAnswer(DeviceParameter::valVat, 0, "0\t10001"),
        parseDeviceParameterAnswer(DeviceParameter::valVat, 1, "0\t10001"),
        parseDeviceParameterAnswer(DeviceParameter::valVat, 2, "0\t10001")};
    EXPECT_EQ(wideToUtf8(formatVatGroupsSummary(three, "ro")), "3 \u00B7 grupe dezactivate");
    EXPECT_EQ(wideToUtf8(formatVatGroupsSummary(three, "ru")), "3 \u00B7 групп отключено");
}

TEST(DeviceCard, DiagnosticsReportAndGuard) {
    CashRegisterInspectionResult r = readyRegister();
    r.model = " DP-05L ";
    r.dfrNeeded = DeviceParameterFlag::Off;
    // Version, build and time are passed in as text, so the head of the report can be compared
    // exactly.
    const std::string report = formatDiagnosticsReport(r, "1.2.3", "2026-01-01 10:00", "2026-12-26 11:00:00");
    EXPECT_EQ(report.rfind("Zelvane\r\nversion: 1.2.3\r\nbuild: 2026-01-01 10:00\r\ngenerated: 2026-12-26 11:00:00\r\n"
                           "configuredPort: COM7\r\nactualPort: COM7\r\nbaud: 115200\r\n",
                           0),
              0u);
    EXPECT_NE(report.find("\r\nfiscalized: 1\r\nreadiness: ready\r\nzRequired: 0\r\nzCurrentState: Clear\r\n"),
              std::string::npos);
    EXPECT_NE(report.find("\r\nzDfrNeeded: 0\r\n"), std::string::npos);
    // No rates answer was given to this result, so the report names the fallback as its VAT
    // source.
    EXPECT_NE(report.find("\r\nvatSource: command50 unavailable; conservative fallback\r\n"), std::string::npos);
    EXPECT_NE(report.find("\r\nreceiptOpen: 0\r\nzNumber: 12\r\nlastDeviceError: \r\n"), std::string::npos);
    // The report has to pass its own guard, so a new report key that contains one of the markers
    // below would make this fail.
    EXPECT_FALSE(containsSecretMarker(utf8ToWide(report)));
    for (const char* marker : {"password", "iban", "privateKey", "signature=", "cardPan"}) {
        EXPECT_TRUE(containsSecretMarker(w((std::string("x ") + marker + " y").c_str()))) << marker;
    }
    // Markers match by exact case, and signature counts only with its equals sign, so ordinary
    // prose with these words is let through.
    EXPECT_FALSE(containsSecretMarker(u"Password IBAN signature"));
    // The fallback is trimmed as well as the value, and it is used when the value is blank, not
    // only when it is empty.
    EXPECT_EQ(trimmedOrFallback(u"   ", u" fb "), u"fb");
    EXPECT_EQ(trimmedOrFallback(u"", u""), u"");
    EXPECT_EQ(trimmedOrFallback(u"\tv\r\n", u"fb"), u"v");
}

}  // namespace
