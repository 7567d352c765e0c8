#pragma once
// The diagnostics report of the Cash register page: stamped from the last
// inspection, never offered while it holds a secret, copied, saved (through
// the atomic writer, UTF-8 without byte-order mark, CR LF) or printed (lines
// broken to the printable width, pages filled between the margins). Also the
// message box of a check result, whose "Details" are left out while they hold
// a secret, as the report is.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/checks/inspection.h"
#include "core/files/atomic_file.h"
#include "core/util/clock.h"
#include "ui/check_message.h"
#include "ui/text_catalog.h"
#include "ui/message_box_spec.h"

namespace zlv::settingswin {

// Results of the diagnostics dialog.
inline constexpr std::int32_t kDiagnosticsCopy = 106;
inline constexpr std::int32_t kDiagnosticsSave = 107;
inline constexpr std::int32_t kDiagnosticsPrint = 108;
inline constexpr std::int32_t kCheckDetailsResult = 105;
inline constexpr const char* kDiagnosticsDefaultFileName = "Zelvane-diagnostic.txt";
// The dialog's and the printed document's title (the button's text ends in
// an ellipsis, the title does not), and the text of a print that failed.
inline constexpr ui::UiTextId kTextDiagnosticsTitle = 748;
inline constexpr ui::UiTextId kTextDocumentNotPrinted = 747;

// "yyyy-mm-dd hh:mm:ss" in the clock's local time.
std::string diagnosticsGeneratedText(const core::Clock& clock);

// The report (CR LF) of the inspection, stamped with the program's version
// and build; none when it holds a secret marker (then nothing is shown).
std::optional<std::u16string> buildDiagnosticsReport(const core::CashRegisterInspectionResult& inspection,
                                                     const core::Clock& clock);

// The report as the diagnostics box shows it: a TAB between raw answer
// fields becomes " · " (a box draws no tab stops), and a run of more than
// kDiagnosticsDisplayRun units with no space (a raw command 90 answer) is
// continued on an indented next line after its last '.', ',', ';', ':' or
// '/' (else where the run is full), since the box wraps only at spaces.
// Copying, saving and printing keep the report as it is.
inline constexpr std::size_t kDiagnosticsDisplayRun = 40;
std::u16string diagnosticsDisplayText(std::u16string_view report);

// Title "Diagnostics…", the report, "Copy", "Save as TXT", "Print", "OK".
ui::MessageBoxSpec diagnosticsMenuSpec(const std::u16string& report, std::string_view language);

// Writes the report as UTF-8 through the atomic writer; false with error.
bool saveDiagnosticsReport(core::AtomicFileSystem& fs, const std::filesystem::path& target, std::u16string_view report,
                           std::string& error);
// What the operator reads when a save or a print did not go through.
ui::MessageBoxSpec diagnosticsSaveFailedSpec(const std::filesystem::path& target, std::string_view error,
                                             std::string_view language);
ui::MessageBoxSpec diagnosticsPrintFailedSpec(std::string_view language);

// The printed report: lines of at most the printable width (a line too wide
// breaks before its last unit that fits; a single unit stays), pages of as
// many lines as fit between the top margin and pageHeight − margin.
struct PrintedPage {
    std::vector<std::u16string> lines;
};
struct PrintGeometry {
    std::int32_t pageWidth = 0;    // HORZRES
    std::int32_t pageHeight = 0;   // VERTRES
    std::int32_t margin = 36;      // max(36, LOGPIXELSX / 4)
    std::int32_t lineHeight = 16;  // the font's height
};
std::int32_t printMargin(std::int32_t logPixelsX);
std::vector<PrintedPage> paginateReport(std::u16string_view report, const PrintGeometry& geometry,
                                        const std::function<std::int32_t(std::u16string_view)>& measure);

// A check result as a message box: "OK", and "Details" (105) when it has
// technical details that hold no secret marker.
ui::MessageBoxSpec checkMessageBoxSpec(const ui::SettingsCheckMessage& message, std::string_view language);
// The second box of "Details".
ui::MessageBoxSpec checkDetailsBoxSpec(const ui::SettingsCheckMessage& message, std::string_view language);
// The joined text: headline, body (unless it begins with the headline) and detail.
std::u16string joinCheckMessageText(const ui::SettingsCheckMessage& message);

}  // namespace zlv::settingswin
