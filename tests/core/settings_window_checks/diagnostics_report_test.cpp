/*
 * Exercises the diagnostics report along its path: built from an inspection result and a clock,
 * turned into box text, split into printed pages and saved to disk. Fixed inputs make the results
 * exact: a FixedClock for the time, a ten-per-unit width function for wrapping, and a file system
 * that breaks one chosen call for saving. The save test writes a good file first and then checks
 * that it survives each injected failure. The last test covers the check message box, which
 * withholds its details button when the details contain a password.
 */
#include "core/settings_window/diagnostics_report.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "core/shell/shell_startup.h"
#include "core/util/product_version.h"
#include "core/util/text.h"
#include "tests/core/settings_window_checks/checks_test_support.h"
#include "tests/support/test_support.h"

namespace zlv::settingswin {
namespace {

// Gives each UTF-16 unit a width of 10, so line breaks follow from arithmetic and not from a font.
std::int32_t unitsWide(std::u16string_view text) { return static_cast<std::int32_t>(text.size()) * 10; }

// Keeps just the lines of each page, so a whole pagination can be compared with a nested list:
// outer level pages, inner level lines.
std::vector<std::vector<std::u16string>> pagesOf(std::u16string_view report, PrintGeometry g) {
    std::vector<std::vector<std::u16string>> out;
    for (const PrintedPage& p : paginateReport(report, g, unitsWide)) out.push_back(p.lines);
    return out;
}

TEST(DiagnosticsReport, PrintPagination) {
    PrintGeometry g;
    g.pageWidth = 36 * 2 + 50;   // five units of 10 fit
    g.pageHeight = 36 * 2 + 48;  // three lines of 16 fit
    g.margin = 36;
    g.lineHeight = 16;
    using L = std::vector<std::u16string>;
    // CRLF counts as one break, and the blank line between the two paragraphs keeps its place on
    // the page.
    EXPECT_EQ(pagesOf(u"abc\r\n\r\nde", g), (std::vector<L>{{u"abc", u"", u"de"}}));
    // Twelve units of 10 against a usable width of 50 wrap as 5 + 5 + 2, without needing a space
    // to break at.
    EXPECT_EQ(pagesOf(u"abcdefghijkl", g), (std::vector<L>{{u"abcde", u"fghij", u"kl"}}));
    // Seven lines at three per page make pages of 3, 3 and 1.
    EXPECT_EQ(pagesOf(u"1\n2\n3\n4\n5\n6\n7", g), (std::vector<L>{{u"1", u"2", u"3"}, {u"4", u"5", u"6"}, {u"7"}}));
    // The final newline must not open a fourth line; with three lines per page, that would print
    // an extra blank page.
    EXPECT_EQ(pagesOf(u"1\n2\n3\n", g), (std::vector<L>{{u"1", u"2", u"3"}}));
    // An empty report still gives one page, with no lines on it.
    EXPECT_EQ(pagesOf(u"", g), (std::vector<L>{{}}));
    // A single unit wider than the page stays on its line.
    g.pageWidth = 36 * 2 + 5;
    EXPECT_EQ(pagesOf(u"ab", g), (std::vector<L>{{u"a", u"b"}}));
    // 150 is a quarter of 600, but a quarter of 96 would be 24, so the expected 36 shows that the
    // margin is not one fixed fraction of the argument.
    EXPECT_EQ(printMargin(96), 36);
    EXPECT_EQ(printMargin(600), 150);
}

TEST(DiagnosticsReport, StampedWithTheBuildVersionAndGuarded) {
    // 05:06:07 UTC with an offset of 120 minutes must be printed as 07:06:07, so the report shows
    // local time.
    const core::FixedClock clock(core::utcInstant(2026, 3, 4, 5, 6, 7), std::chrono::minutes(120));
    EXPECT_EQ(diagnosticsGeneratedText(clock), "2026-03-04 07:06:07");
    core::CashRegisterInspectionResult r;
    r.model = "DP-25X";
    const auto report = buildDiagnosticsReport(r, clock);
    ASSERT_TRUE(report);
    const std::string text = core::wideToUtf8(*report);
    EXPECT_NE(text.find("version: " + std::string(core::productVersionText()) + "\r\n"), std::string::npos);
    EXPECT_NE(text.find("generated: 2026-03-04 07:06:07\r\n"), std::string::npos);
    // The build line carries the build stamp, as the About box does, not the build type.
    EXPECT_NE(text.find("build: " + std::string(shell::kProductBuildStamp) + "\r\n"), std::string::npos);
    EXPECT_EQ(text.find("build: Release"), std::string::npos);
    // A password in any reported field has to suppress the whole report, here through the device
    // error. The report built above is a separate value and is still used for the menu below.
    r.lastDeviceError = "password=1234";
    EXPECT_FALSE(buildDiagnosticsReport(r, clock));

    const ui::MessageBoxSpec menu = diagnosticsMenuSpec(*report, "en");
    ASSERT_EQ(menu.buttons.size(), 4u);
    EXPECT_EQ(menu.buttons[0].resultId, kDiagnosticsCopy);
    EXPECT_EQ(menu.buttons[1].label, u"Save as TXT");
    EXPECT_EQ(menu.buttons[2].resultId, kDiagnosticsPrint);
    EXPECT_EQ(menu.cancelButtonId(), 1);
}

// What the box shows: TAB-separated fields stay apart, a long raw answer
// with no space is continued on the next line; the report itself (copied,
// saved, printed) is unchanged.
TEST(DiagnosticsReport, TheBoxShowsFieldsApartAndLongAnswersWhole) {
    struct Case {
        std::u16string report, shown;
    };
    // Forty units is the longest run shown unbroken; the cases below test exactly 40, then 42 and
    // 81.
    const std::u16string forty(40, u'9');
    // A run past 40 units continues on a new line indented by two spaces: 81 units become 40 + 40
    // + 1. Where the run has dots, the break moves back to the last dot that fits. In the dotted
    // answer that is after 34 units, since the next dot would make 43.
    const Case cases[] = {
        {u"command74: 0\t0\t01000.00\t0.00\r\n", u"command74: 0 \u00B7 0 \u00B7 01000.00 \u00B7 0.00\r\n"},
        {u"a\t\tb", u"a \u00B7  \u00B7 b"},  // an empty field is seen too
        {u"command90: " + forty, u"command90: " + forty},
        {u"command90: " + forty + u"12", u"command90: " + forty + u"\n  12"},
        {u"x: " + forty + forty + u"7", u"x: " + forty + u"\n  " + forty + u"\n  7"},
        {u"command90: 0.DP-25X.263453.16Nov22.1015.A3F1.00000000.DT517985.02517985.",
         u"command90: 0.DP-25X.263453.16Nov22.1015.A3F1.\n  00000000.DT517985.02517985."},
        {u"short line\r\nnext", u"short line\r\nnext"},
    };
    for (const Case& c : cases) EXPECT_EQ(diagnosticsDisplayText(c.report), c.shown) << core::wideToUtf8(c.report);

    core::CashRegisterInspectionResult r;
    // Holds both a tab and a run of 60 units, so the box text has to differ from the report in
    // both ways.
    r.command90Raw = "DP-25X,ECC01234567,FW1.00 01Jan26 1200,0000,PR123456\t" + std::string(60, '7');
    const core::FixedClock clock(core::utcInstant(2026, 3, 4, 5, 6, 7), std::chrono::minutes(0));
    const auto report = buildDiagnosticsReport(r, clock);
    ASSERT_TRUE(report);
    const ui::MessageBoxSpec menu = diagnosticsMenuSpec(*report, "en");
    EXPECT_EQ(menu.text, diagnosticsDisplayText(*report));
    EXPECT_EQ(menu.text.find(u'\t'), std::u16string::npos);
    EXPECT_NE(report->find(u'\t'), std::u16string::npos);  // kept for copying and saving
}

// Fails the one call it is told to, then behaves.
class FailingFiles : public core::AtomicFileSystem {
public:
    // failAt counts from 1 across all the calls that go through step(), whatever their kind.
    explicit FailingFiles(int failAt) : failAt_(failAt) {}
    bool createNew(const std::filesystem::path& p, core::AtomicFileHandle& h, std::uint32_t& e) override {
        // The && stops a failing step before the real file system is touched, so the error set by
        // step() is what the caller sees.
        return step(e) && core::systemAtomicFileSystem().createNew(p, h, e);
    }
    bool write(core::AtomicFileHandle h, const unsigned char* d, std::size_t n, std::uint32_t& e) override {
        return step(e) && core::systemAtomicFileSystem().write(h, d, n, e);
    }
    bool flush(core::AtomicFileHandle h, std::uint32_t& e) override {
        return step(e) && core::systemAtomicFileSystem().flush(h, e);
    }
    bool close(core::AtomicFileHandle h, std::uint32_t& e) override {
        // The real handle is closed even when this call is the one to fail; otherwise the test
        // would leave it open. The real close writes its code to a separate variable, so the
        // injected error is not overwritten.
        const bool ok = step(e);
        std::uint32_t ignored = 0;
        const bool closed = core::systemAtomicFileSystem().close(h, ignored);
        return ok && closed;
    }
    bool replace(const std::filesystem::path& a, const std::filesystem::path& b, std::uint32_t& e) override {
        return step(e) && core::systemAtomicFileSystem().replace(a, b, e);
    }
    bool remove(const std::filesystem::path& p, std::uint32_t& e) override {
        // Not counted by step(), so cleanup after a failure works and does not shift the numbering
        // of the other calls.
        return core::systemAtomicFileSystem().remove(p, e);
    }

private:
    bool step(std::uint32_t& e) {
        // Equality makes exactly one call fail; later calls pass again.
        if (++calls_ == failAt_) {
            e = core::kErrorAccessDenied;
            return false;
        }
        return true;
    }
    int failAt_;
    int calls_ = 0;
};

TEST(DiagnosticsReport, SavedAtomicallyAndFailuresReported) {
    zlv::test::TempDir dir;
    const std::filesystem::path target = dir.path() / "Zelvane-diagnostic.txt";
    const std::u16string report = u"version: 1\r\nmodel: DP-25X \u00b7 \u0422\r\n";
    std::string error;
    ASSERT_TRUE(saveDiagnosticsReport(core::systemAtomicFileSystem(), target, report, error)) << error;
    EXPECT_EQ(checks_test::readAll(target), "version: 1\r\nmodel: DP-25X \xc2\xb7 \xd0\xa2\r\n");  // UTF-8, no BOM
    // Each of the five positions must make the save fail, so a save has to go through at least
    // five counted calls. A new FailingFiles per pass restarts the count.
    for (int failAt = 1; failAt <= 5; ++failAt) {
        SCOPED_TRACE(failAt);
        FailingFiles fs(failAt);
        std::string e;
        EXPECT_FALSE(saveDiagnosticsReport(fs, target, u"other", e));
        EXPECT_FALSE(e.empty());
        EXPECT_EQ(checks_test::readAll(target),
                  "version: 1\r\nmodel: DP-25X \xc2\xb7 \xd0\xa2\r\n");  // the old file stays whole
        const ui::MessageBoxSpec box = diagnosticsSaveFailedSpec(target, e, "en");
        EXPECT_EQ(box.title, u"Save as TXT");
        EXPECT_NE(core::wideToUtf8(box.text).find("Could not write to folder " + target.parent_path().string()),
                  std::string::npos);
    }
    // A failed print says that nothing was printed, and why.
    EXPECT_EQ(diagnosticsPrintFailedSpec("en").text,
              u"The document was not printed. Printing was cancelled or the printer did not take it.");
    // rfind with position 0 tests for a prefix: 0 means the text starts with the phrase.
    EXPECT_EQ(core::wideToUtf8(diagnosticsPrintFailedSpec("ro").text).rfind("Documentul nu a fost tipărit.", 0), 0u);
    EXPECT_EQ(core::wideToUtf8(diagnosticsPrintFailedSpec("ru").text).rfind("Документ не напечатан.", 0), 0u);
}

TEST(DiagnosticsReport, CheckMessageBoxLeavesOutSecretDetails) {
    ui::SettingsCheckMessage m;
    m.caption = u"Check cash register";
    m.headline = u"Error";
    m.body = u"Error\r\nNo answer";
    m.detail = u"Check the cable.";
    ui::MessageBoxSpec box = checkMessageBoxSpec(m, "en");
    EXPECT_EQ(box.title, u"Check cash register");
    // Body and detail are joined by CRLF. The headline is not added, as the body already begins
    // with it.
    EXPECT_EQ(box.text, u"Error\r\nNo answer\r\nCheck the cable.");
    EXPECT_EQ(box.buttons.size(), 1u);  // no details, no button
    m.technicalDetails = u"cmd90.raw: x";
    box = checkMessageBoxSpec(m, "en");
    ASSERT_EQ(box.buttons.size(), 2u);
    EXPECT_EQ(box.buttons[1].label, u"Details");
    EXPECT_EQ(box.buttons[1].resultId, kCheckDetailsResult);
    EXPECT_EQ(checkDetailsBoxSpec(m, "en").text, u"cmd90.raw: x");
    // One password line withholds the details as a whole, including the harmless line before it,
    // so the box falls back to a single button.
    m.technicalDetails = u"cmd90.raw: x\r\npassword: 0000";
    EXPECT_EQ(checkMessageBoxSpec(m, "en").buttons.size(), 1u);
}

}  // namespace
}  // namespace zlv::settingswin
