#pragma once
// What people read of an inspection: the device card of the settings
// window's check-result panel (in the UI language), the fixed-English
// diagnostic report, and the guard that keeps a report holding a secret out
// of the clipboard, files and the printer.

#include <string>
#include <string_view>

#include "core/checks/inspection.h"
#include "ui/check_message.h"

namespace zlv::core {

ui::SettingsCheckMessage buildDeviceCardTexts(const CashRegisterInspectionResult& result, std::string_view language);
std::u16string formatDeviceSummaryLines(const CashRegisterInspectionResult& result, std::string_view language);
std::u16string formatVatRatesTable(const VatRatesRead& read, std::string_view language);
std::u16string formatVatTaxEntry(const VatRateEntry& entry, std::string_view language);
std::u16string formatZReportNumberText(const CashRegisterInspectionResult& result, std::string_view language);
std::u16string formatDeviceStatusLine(const CashRegisterInspectionResult& result, std::string_view language);
// name ": " value, after a CR LF when text is not empty.
void appendWideNameValueLines(std::u16string& text, std::u16string_view name, std::u16string_view value);
// part, after "; " when text is not empty; an empty part is skipped.
void appendWithSemicolon(std::u16string& text, std::u16string_view part);
// CR LF line ends; nothing written as "-".
std::string formatDiagnosticsReport(const CashRegisterInspectionResult& result, std::string_view version,
                                    std::string_view buildStamp, std::string_view generatedAt);
// "privateKey", "signature=", "password", "cardPan" or "iban" anywhere.
bool containsSecretMarker(std::u16string_view text);
std::u16string trimmedOrFallback(std::u16string_view value, std::u16string_view fallback);

}  // namespace zlv::core
