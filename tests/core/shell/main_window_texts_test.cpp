/*
 * Checks the functions that turn state into the main window's texts: relative times, block
 * reasons, advisories, pills, connection and activity lines, the last job, device labels and
 * command names. Most tests are tables that compare a function's result either with a catalogue
 * entry fetched by uiText or with the finished sentence written out. Catalogue ids show which
 * entry is chosen, while written sentences also fix how names, paths and counts are filled in, so
 * rewording the catalogue breaks those cases. The functions take their state as arguments, so the
 * order of the tests does not matter.
 */
#include "core/shell/main_window_texts.h"

#include <gtest/gtest.h>

#include "ui/text_catalog.h"

namespace zlv::shell {
namespace {

using ui::uiText;

// Units are cut down, not rounded: 3599 seconds is still 59 minutes and 86399 is still 23 hours.
// Anything below 60 seconds reads as just now, and so does a negative age, as when the clock was
// set back.
TEST(RelativeTime, BoundariesPerLanguage) {
    struct Case {
        std::int64_t seconds;
        const char* language;
        std::u16string expected;
    };
    const Case cases[] = {
        {-5, "en", uiText(283, "en")},   {59, "en", uiText(283, "en")}, {60, "en", u"1 minute ago"},
        {3599, "en", u"59 minutes ago"}, {3600, "en", u"1 hour ago"},   {7200, "en", u"2 hours ago"},
        {60, "ro", u"acum 1 minut"},     {300, "ro", u"acum 5 minute"}, {3600, "ro", u"acum 1 oră"},
        {7200, "ro", u"acum 2 ore"},     {59, "ru", u"только что"},     {3599, "ru", u"59 минут назад"},
        {86399, "en", u"23 hours ago"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(relativeTimeText(c.seconds, c.language, "09:15"), c.expected) << c.seconds << " " << c.language;
    }
}

// Exactly 86400 seconds is already a day, and from there the prepared time text is shown
// unchanged. Without such a text the result is the just-now entry, even for three days.
TEST(RelativeTime, DayOrMoreShowsFallbackOrJustNow) {
    EXPECT_EQ(relativeTimeText(86400, "en", "2026-09-29 09:15"), u"2026-09-29 09:15");
    EXPECT_EQ(relativeTimeText(86400 * 3, "ru", ""), uiText(283, "ru"));
}

// The last digit picks the form, except that 11 to 14 take the plural of 5. So 21 goes with 1 and
// 22 with 2, but 111 goes with 11, which means the last two digits have to be looked at.
TEST(RelativeTime, RussianPluralForms) {
    struct Case {
        std::int64_t n;
        std::u16string minutes, hours;
    };
    const Case cases[] = {
        {1, u"1 минуту назад", u"1 час назад"},     {2, u"2 минуты назад", u"2 часа назад"},
        {5, u"5 минут назад", u"5 часов назад"},    {11, u"11 минут назад", u"11 часов назад"},
        {12, u"12 минут назад", u"12 часов назад"}, {13, u"13 минут назад", u"13 часов назад"},
        {14, u"14 минут назад", u"14 часов назад"}, {21, u"21 минуту назад", u"21 час назад"},
        {22, u"22 минуты назад", u"22 часа назад"}, {111, u"111 минут назад", u"111 часов назад"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(russianMinutesAgo(c.n), c.minutes);
        EXPECT_EQ(russianHoursAgo(c.n), c.hours);
    }
    // An empty language code gives Russian.
    EXPECT_EQ(relativeTimeText(21 * 60, "", ""), u"21 минуту назад");
    EXPECT_EQ(relativeTimeText(22 * 3600, "ru", ""), u"22 часа назад");
}

TEST(StartBlocker, TextIdsAndPathFilling) {
    EXPECT_EQ(startBlockerTextId("device_identity_unavailable"), 240);
    EXPECT_EQ(startBlockerTextId("waiting_job_blocks_next_input"), 507);
    EXPECT_EQ(startBlockerTextId("something_new"), 278);
    // An empty path selects a separate sentence, 246, for the input folder, while the output
    // folder keeps its heading with nothing after the line break.
    EXPECT_EQ(startBlockerText("input_folder_not_writable", "en", ""), uiText(246, "en"));
    EXPECT_EQ(startBlockerText("input_folder_not_writable", "en", "C:\\In"),
              u"The input folder is unavailable:\nC:\\In");
    EXPECT_EQ(startBlockerText("output_folder_unavailable", "en", ""), u"The output folder is unavailable:\n");
    const std::u16string store = startBlockerText("job_store_unavailable", "en", "C:\\Zelvane\\jobs\\recovery");
    // The store text holds a {path} placeholder inside the sentence. Both checks are needed: the
    // placeholder must be gone and the real path must be there.
    EXPECT_EQ(store.find(u"{path}"), std::u16string::npos);
    EXPECT_NE(store.find(u"C:\\Zelvane\\jobs\\recovery"), std::u16string::npos);
}

TEST(StartBlocker, BlockReasonText) {
    // For a required Z report the offer phase picks the text: 244 while a confirmation is awaited,
    // 243 when idle. The log folder's path goes in the third argument, the job store's path in the
    // last.
    EXPECT_EQ(blockReasonText("z_report_required", "en", "", PostZOfferPhase::AwaitingClearConfirmation, ""),
              uiText(244, "en"));
    EXPECT_EQ(blockReasonText("z_report_required", "en", "", PostZOfferPhase::Idle, ""), uiText(243, "en"));
    EXPECT_EQ(blockReasonText("something_new", "en", "", PostZOfferPhase::Idle, ""), uiText(278, "en"));
    EXPECT_EQ(blockReasonText("log_folder_unavailable", "en", "D:\\logs", PostZOfferPhase::Idle, ""),
              u"The log folder is unavailable:\nD:\\logs");
    const std::u16string store =
        blockReasonText("job_store_unavailable", "en", "", PostZOfferPhase::Idle, "C:\\Zelvane\\recovery");
    EXPECT_EQ(store.find(u"{path}"), std::u16string::npos);
    EXPECT_NE(store.find(u"C:\\Zelvane\\recovery"), std::u16string::npos);
}

TEST(Advisories, VisibleCodesAndSecondaryAction) {
    const std::vector<std::string> advisories = {"z_report_required", "ej_full"};
    EXPECT_EQ(visibleAdvisories("z_report_required", advisories), std::vector<std::string>{"ej_full"});
    EXPECT_EQ(visibleAdvisories("open_receipt", advisories), advisories);
    EXPECT_EQ(advisoryReasonTextId("ej_nearly_full"), 269);
    EXPECT_EQ(advisoryReasonTextId("open_receipt"), 242);

    // The cases go by precedence. Either of the first two flags rules out an action, then the
    // third gives the receipt check even when the last flag is set. That last flag suppresses the
    // Z report action, which otherwise follows from the fifth flag or from a z_report_required
    // advisory; ej_full alone gives nothing.
    EXPECT_EQ(secondaryActionKind(true, false, true, advisories, true, false), NoticeAction::None);
    EXPECT_EQ(secondaryActionKind(false, true, true, advisories, true, false), NoticeAction::None);
    EXPECT_EQ(secondaryActionKind(false, false, true, {}, true, true), NoticeAction::CheckOpenReceipt);
    EXPECT_EQ(secondaryActionKind(false, false, false, advisories, true, true), NoticeAction::None);
    EXPECT_EQ(secondaryActionKind(false, false, false, {}, true, false), NoticeAction::PrintZReport);
    EXPECT_EQ(secondaryActionKind(false, false, false, advisories, false, false), NoticeAction::PrintZReport);
    EXPECT_EQ(secondaryActionKind(false, false, false, {"ej_full"}, false, false), NoticeAction::None);
}

TEST(Pills, TextsWithChevron) {
    EXPECT_EQ(staleClaimsPillText(0, "en"), u"");
    EXPECT_EQ(staleClaimsPillText(3, "en"), u"Unfinished jobs found: 3  \u203A");
    // When the first argument is true the singular text is used and the count of 3 is ignored. For
    // the counted pills a count of zero gives an empty text.
    EXPECT_EQ(unfinishedJobsPillText(true, 3, "en"), u"Unfinished job  \u203A");
    EXPECT_EQ(unfinishedJobsPillText(false, 2, "en"), u"Unfinished jobs found: 2  \u203A");
    EXPECT_EQ(unresolvedJobsPillText(4, "en"), u"Unfinished jobs: 4  \u203A");
    EXPECT_EQ(unresolvedJobsPillText(0, "en"), u"");
}

TEST(ConnectionStatus, SerialAndTcpTexts) {
    DeviceSummary serial;
    DeviceSummary tcp;
    tcp.isTcp = true;
    tcp.tcpHost = "192.0.2.7";
    tcp.tcpPort = 4999;
    struct Case {
        const char* name;
        std::u16string serialText, tcpText;
    };
    // Over TCP a failed connection and an unavailable port read the same, with host and port
    // filled in, whereas the serial texts differ. An unknown state falls back to entry 9 for
    // serial and to nothing for TCP.
    const Case cases[] = {
        {"", u"", u""},
        {"Connected", uiText(118, "en"), uiText(118, "en")},
        {"ConnectionFailed", uiText(119, "en"), u"Could not reach 192.0.2.7:4999"},
        {"DeviceResponseError", uiText(120, "en"),
         u"Something answered at 192.0.2.7:4999, but it is not a cash register"},
        {"PortUnavailable", uiText(121, "en"), u"Could not reach 192.0.2.7:4999"},
        {"Odd", uiText(9, "en"), u""},
    };
    for (const Case& c : cases) {
        serial.connectionText = tcp.connectionText = c.name;
        EXPECT_EQ(connectionStatusText(serial, "en"), c.serialText) << c.name;
        EXPECT_EQ(connectionStatusText(tcp, "en"), c.tcpText) << c.name;
    }
}

TEST(FolderDisplayName, LastComponentOrDash) {
    struct Case {
        const char* path;
        std::u16string expected;
    };
    // Trailing separators of either kind are ignored before the last component is taken. A drive
    // root or a bare network share has no folder name of its own and gives the dash, as an empty
    // path does.
    const Case cases[] = {
        {"C:\\Olvetra\\in", u"in"},
        {"C:\\Olvetra\\out\\", u"out"},
        {"D:/pos/jobs//", u"jobs"},
        {"", u"—"},
        {"C:\\", u"—"},
        {"C:", u"—"},
        {"\\\\srv\\share\\", u"—"},
        {"\\\\srv\\share\\in", u"in"},
        {"relative", u"relative"},
    };
    for (const Case& c : cases) EXPECT_EQ(folderDisplayName(c.path, "en"), c.expected) << c.path;
}

TEST(ActivityLine, Modes) {
    // Mode 0 strips the .zlv.processing suffix from the claimed file's name, unless nothing would
    // be left, in which case the name is shown whole. Mode 1 returns the given last line and
    // ignores the file and folder.
    EXPECT_EQ(activityLineText(0, u"", "R001.inp.zlv.processing", "", "en"), u"Processing: R001.inp");
    EXPECT_EQ(activityLineText(0, u"", ".zlv.processing", "", "en"), u"Processing: .zlv.processing");
    EXPECT_EQ(activityLineText(0, u"", "", "", "en"), u"Processing: —");
    EXPECT_EQ(activityLineText(1, u"last", "x", "C:\\in", "en"), u"last");
    EXPECT_EQ(activityLineText(2, u"", "", "C:\\pos\\in", "en"), u"Waiting for files in the input folder in");
    EXPECT_EQ(activityLineText(3, u"", "", "", "en"), u"Input folder: —");
}

TEST(LastJobLine, StatesTimesAndInvalidFile) {
    LastJobRecord r;
    EXPECT_EQ(lastJobLine(r, "en", 1000), u"");
    r.valid = true;
    r.fileName = "R001.inp";
    r.displayState = LastJobDisplayState::Successful;
    r.timeText = "09:15";
    r.time = 1000;
    // An age of 120 seconds gives 2 minutes ago. With a time of 0 the stored time text is used
    // instead, and when that is empty too, the separator goes with it.
    EXPECT_EQ(lastJobLine(r, "en", 1000 + 120), u"Last processing result: R001.inp  ·  Successful  ·  2 minutes ago");
    r.time = 0;
    r.displayState = LastJobDisplayState::ZReportRequired;
    EXPECT_EQ(lastJobLine(r, "en", 5000), u"Last processing result: R001.inp  ·  Z report required  ·  09:15");
    r.timeText.clear();
    r.displayState = LastJobDisplayState::Paused;
    EXPECT_EQ(lastJobLine(r, "en", 5000), u"Last processing result: R001.inp  ·  Paused");
    // A value outside the known states must still give a readable line, here Unknown.
    r.displayState = static_cast<LastJobDisplayState>(42);
    EXPECT_EQ(lastJobLine(r, "en", 5000), u"Last processing result: R001.inp  ·  Unknown");
    r.outcomeKind = core::RealJobFinalStatus::ValidationFailed;
    // rfind with position 0 tests for a prefix: after a validation failure the line starts with
    // the file name and drops the usual heading, whatever the display state says.
    EXPECT_EQ(lastJobLine(r, "en", 5000).rfind(u"R001.inp · ", 0), 0u);
}

// Width = number of characters, so candidates fit by length.
class CountingMeasurer : public TextMeasurer {
public:
    // Font size and weight are ignored, so a width limit in the test below is simply a number of
    // characters.
    float textWidth(std::u16string_view text, float, bool) const override { return static_cast<float>(text.size()); }
};

TEST(DeviceLabel, LinesFallBackToShorterCandidates) {
    const CountingMeasurer m;
    DeviceSummary d;
    d.deviceModel = "FP-700";
    d.deviceEcc = "DT123456";
    d.identified = true;
    d.comPort = "COM3";
    DeviceLabelLines lines = deviceLabelLines(d, "en", 100, 100, u"Connected", m);
    EXPECT_EQ(lines.line1, u"DATECS FP-700 · ECR\u00A0DT123456");
    EXPECT_EQ(lines.line2, u"COM3 · Connected");
    // The shorter first line is exactly 21 characters, so a text that just fills the limit counts
    // as fitting. In the second line, COM3 with the status needs 16, so at a limit of 5 the port
    // stands alone.
    lines = deviceLabelLines(d, "ro", 21, 5, u"Connected", m);
    EXPECT_EQ(lines.line1, u"FP-700 · ECC\u00A0DT123456");
    EXPECT_EQ(lines.line2, u"COM3");
    lines = deviceLabelLines(d, "en", 3, 0, u"", m);
    EXPECT_EQ(lines.line1, u"ECR\u00A0DT123456");  // nothing fits: the last candidate
    // Each language names the register in its own words.
    EXPECT_EQ(deviceLabelLines(d, "ru", 100, 100, u"", m).line1, u"DATECS FP-700 · ККМ\u00A0DT123456");

    d.deviceEcc = "0000000000";
    EXPECT_EQ(deviceLabelLines(d, "en", 0, 0, u"", m).line1, u"DATECS FP-700 · " + uiText(168, "en"));
    d.isTcp = true;
    d.endpointText.clear();
    // Without an endpoint the status stands alone, with no separator before it.
    EXPECT_EQ(deviceLabelLines(d, "en", 0, 0, u"Connected", m).line2, u"Connected");
}

// The operator reads what the register does with each command: 53 takes a
// payment, 56 closes the receipt, 51 is the subtotal.
TEST(CommandName, TheRegistersMeaningOfEachCode) {
    // A leading space is accepted, as in " 53", but a code with a letter in front is not read as a
    // number. Codes without a name give an empty text.
    const struct {
        const char* code;
        const char16_t* en;
    } cases[] = {
        {"48", u"Open fiscal receipt"},
        {"49", u"Sale"},
        {"51", u"Subtotal"},
        {"53", u"Payment"},
        {"54", u"Fiscal text"},
        {"56", u"Close fiscal receipt"},
        {"60", u"Cancel receipt"},
        {"70", u"Cash in or out"},
        {"84", u"QR code"},
        {" 53", u"Payment"},
        {"90", u""},
        {"", u""},
        {"x53", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(datecsCommandNameText(c.code, "en"), c.en);
    }
    EXPECT_EQ(datecsCommandNameText("53", "ro"), u"Plata");
    EXPECT_EQ(datecsCommandNameText("56", "ru"), u"Закрытие фискального чека");
}

}  // namespace
}  // namespace zlv::shell
