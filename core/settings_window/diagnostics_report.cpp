/*
 * Turns an inspection result into a report text and prepares what is shown, saved and printed from
 * it. The report is built and tested for a secret marker first; the display text, the saved file
 * and the printed pages are then each derived from that one wide string, so the line breaks made
 * for the box never reach the file or the paper. Check results take a separate path into their own
 * message box, where the same marker test decides whether the details are offered. The functions
 * keep no state between calls.
 */
#include "core/settings_window/diagnostics_report.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/checks/device_card.h"
#include "core/shell/operator_dialog.h"
#include "core/shell/shell_startup.h"
#include "core/util/path.h"
#include "core/util/product_version.h"
#include "core/util/text.h"
#include "ui/text_catalog.h"

namespace zlv::settingswin {

std::string diagnosticsGeneratedText(const core::Clock& clock) {
    const core::CivilTime t = clock.toLocal(clock.now());
    // A stamp with a four-digit year needs 19 characters and the terminator; snprintf cuts a
    // longer one instead of writing past the buffer.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return buffer;
}

std::optional<std::u16string> buildDiagnosticsReport(const core::CashRegisterInspectionResult& inspection,
                                                     const core::Clock& clock) {
    const std::string report = core::formatDiagnosticsReport(
        inspection, core::productVersionText(), shell::kProductBuildStamp, diagnosticsGeneratedText(clock));
    std::u16string wide = core::utf8ToWide(report);
    // The test runs on the finished text, so a marker that came in through any part of it
    // withholds the whole report.
    if (core::containsSecretMarker(wide)) return std::nullopt;
    return wide;
}

std::u16string diagnosticsDisplayText(std::u16string_view report) {
    std::u16string out;
    out.reserve(report.size() + report.size() / 8);
    std::size_t runStart = 0;  // where the units since the last place a line may break begin
    for (const char16_t unit : report) {
        if (unit == u'\t' || unit == u' ' || unit == u'\r' || unit == u'\n') {
            out += unit == u'\t' ? std::u16string_view(u" \u00B7 ") : std::u16string_view(&unit, 1);
            runStart = out.size();
            continue;
        }
        // Tested before the unit is added, so a run of exactly 40 stays whole and only a 41st unit
        // breaks it. Runs grow by one unit at a time, so the equality cannot be stepped over.
        if (out.size() - runStart == kDiagnosticsDisplayRun) {
            // Continue after the run's last separator when it has one.
            const std::size_t cut = out.find_last_of(u".,;:/", out.size() - 1);
            // The search may find a separator from before this run, hence the check against
            // runStart. With the last comma at offset 29 of the run, the break goes in at offset
            // 30 and the 10 units after it move to the new line.
            const std::size_t at =
                cut != std::u16string::npos && cut >= runStart && cut + 1 < out.size() ? cut + 1 : out.size();
            out.insert(at, u"\n  ");
            // Skips the three inserted units; the moved tail already counts towards the next run.
            runStart = at + 3;
        }
        out += unit;
    }
    return out;
}

ui::MessageBoxSpec diagnosticsMenuSpec(const std::u16string& report, std::string_view language) {
    ui::MessageBoxSpec spec;
    spec.title = ui::uiText(kTextDiagnosticsTitle, language);
    spec.text = diagnosticsDisplayText(report);
    spec.buttons = {{ui::uiText(704, language), kDiagnosticsCopy, false, false},
                    {ui::uiText(627, language), kDiagnosticsSave, false, false},
                    {ui::uiText(628, language), kDiagnosticsPrint, false, false},
                    {ui::uiText(543, language), ui::kMessageBoxOk, true, true}};
    return spec;
}

bool saveDiagnosticsReport(core::AtomicFileSystem& fs, const std::filesystem::path& target, std::u16string_view report,
                           std::string& error) {
    return core::writeFileAtomically(fs, target, core::wideToUtf8(report), error);
}

ui::MessageBoxSpec diagnosticsSaveFailedSpec(const std::filesystem::path& target, std::string_view error,
                                             std::string_view language) {
    const std::u16string folder = core::utf8ToWide(core::pathToUtf8(target.parent_path()));
    std::u16string text = ui::uiText(509, language);
    const std::size_t at = text.find(u"%1");
    // A catalog text without the placeholder is shown as it is, without the folder.
    if (at != std::u16string::npos) text.replace(at, 2, folder);
    if (!error.empty()) text += u"\r\n" + core::utf8ToWide(error);
    return ui::makeOkBox(ui::uiText(627, language), std::move(text), ui::uiText(543, language));
}

ui::MessageBoxSpec diagnosticsPrintFailedSpec(std::string_view language) {
    return ui::makeOkBox(ui::uiText(628, language), ui::uiText(kTextDocumentNotPrinted, language),
                         ui::uiText(543, language));
}

// A quarter of an inch, but at least 36 device units: 600 dpi gives 150, while 96 dpi would give
// 24 and is raised to 36.
std::int32_t printMargin(std::int32_t logPixelsX) { return std::max<std::int32_t>(36, logPixelsX / 4); }

std::vector<PrintedPage> paginateReport(std::u16string_view report, const PrintGeometry& g,
                                        const std::function<std::int32_t(std::u16string_view)>& measure) {
    // Starting with one page means an empty report still yields a page, with no lines on it.
    std::vector<PrintedPage> pages(1);
    std::int32_t y = g.margin;
    const std::int32_t printable = g.pageWidth - 2 * g.margin;
    std::u16string line;
    auto emit = [&] {
        // A new page is started only when the current one holds a line, so a line height larger
        // than the printable height cannot produce empty pages. With height 200, margin 36 and
        // line height 16, the eighth line ends at 164 and the ninth moves to the next page.
        if (y + g.lineHeight > g.pageHeight - g.margin && !pages.back().lines.empty()) {
            pages.emplace_back();
            y = g.margin;
        }
        pages.back().lines.push_back(line);
        y += g.lineHeight;
        line.clear();
    };
    for (const char16_t unit : report) {
        if (unit == u'\r') continue;
        if (unit == u'\n') {
            emit();
            continue;
        }
        line.push_back(unit);
        // The unit that overflows is taken back and opens the next line. Requiring more than one
        // unit keeps a single too-wide unit on its line instead of emitting an empty one.
        if (line.size() > 1 && measure(line) > printable) {
            line.pop_back();
            emit();
            line.push_back(unit);
        }
    }
    // Emits a last line that has no line feed; a report ending in one gets no extra blank line.
    if (!line.empty()) emit();
    return pages;
}

std::u16string joinCheckMessageText(const ui::SettingsCheckMessage& message) {
    shell::OperatorDialogModel model;
    model.status = message.headline;
    model.message = message.body;
    model.nextStep = message.detail;
    return shell::joinDialogText(model);
}

ui::MessageBoxSpec checkMessageBoxSpec(const ui::SettingsCheckMessage& message, std::string_view language) {
    ui::MessageBoxSpec spec;
    spec.title = message.caption;
    spec.text = joinCheckMessageText(message);
    spec.buttons = {{ui::uiText(543, language), ui::kMessageBoxOk, true, true}};
    if (!message.technicalDetails.empty() && !core::containsSecretMarker(message.technicalDetails)) {
        spec.buttons.push_back({ui::uiText(626, language), kCheckDetailsResult, false, false});
    }
    spec.compact = true;
    return spec;
}

// Shows the details as they are, with no marker test of its own: call it only for the result of
// the button that checkMessageBoxSpec adds after that test.
ui::MessageBoxSpec checkDetailsBoxSpec(const ui::SettingsCheckMessage& message, std::string_view language) {
    return ui::makeOkBox(ui::uiText(626, language), message.technicalDetails, ui::uiText(543, language));
}

}  // namespace zlv::settingswin
