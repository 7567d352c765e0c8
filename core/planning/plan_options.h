#pragma once
// The settings that planning reads, gathered once from the configuration, and
// the fitting of free text for printing.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/app_config.h"

namespace zlv::core {

struct PrintPlanOptions {
    std::int32_t operatorNumber = 1;
    std::string operatorPassword;
    std::int32_t tillNumber = 1;
    std::int32_t defaultDepartment = 0;
    std::string defaultUnit;
    std::int32_t drawerImpulseMs = 150;
    UnitSettings unitSettings;
    bool enableCommand350 = true;
    bool advertisingEnabled = false;
    std::int32_t advertisingLineCount = 1;  // 1..10
    std::vector<AdvertisingLine> advertisingLines;
    bool advertisingQrEnabled = false;
    std::string advertisingQrData;
    std::int32_t advertisingQrSize = 5;  // 3..10
    PromoOrder advertisingPromoOrder = PromoOrder::QrThenAdvertising;
    std::int32_t printColumns = 42;  // 20..80
};

// Never fails: an empty password becomes the operator number in decimal,
// the advertising line count is clamped to 1..10, the QR size to 3..10, a
// print width outside 20..80 becomes 42, and the advertising lines are
// padded with default lines up to ten.
PrintPlanOptions printPlanOptionsFromConfig(const AppConfig& config);

// The print width used for a column count: itself within 20..80, else 42.
std::int32_t effectivePrintColumns(std::int32_t columns);

// Every ";" becomes a blank; white space at the start is dropped, every other
// run of white space becomes one blank, blanks at the end go.
std::u16string normalizePrintText(std::string_view utf8);
// The longest free text (commands 54 and 42) the register takes on a
// receipt of that many columns: effectivePrintColumns less its margin.
std::int32_t freeTextWidth(std::int32_t columns);
// The longest start of a UTF-8 text that has at most width characters (code
// points); the text itself when it is not longer.
std::string_view freeTextPrefix(std::string_view utf8, std::size_t width);
// normalizePrintText cut to freeTextWidth in UTF-16 units, never between the
// two halves of a surrogate pair; *cut (when given) tells whether it was.
std::string fitPrintText(std::string_view utf8, std::int32_t columns, bool* cut = nullptr);
// Command 54 payload: the fitted text, bold, italic, high, underline ("1" or
// empty) and the alignment (0, 1 or 2; anything else 1), each followed by a
// TAB; empty when nothing printable is left.
std::string formattedTextPayload(std::string_view text, bool bold, bool italic, bool high, bool underline,
                                 std::int32_t alignment, std::int32_t columns, bool* cut = nullptr);
// Command 54 payload of a P line's text fields: several fields are text and
// formatting flags; one non-empty field is sent as written with a TAB (cut
// to freeTextWidth when longer); no field or one empty field gives an empty
// payload. *cut (when given) tells whether the text was cut.
std::string fiscalTextPayload(const std::vector<std::string>& fields, std::int32_t columns, bool* cut = nullptr);
// The same for fields held as views.
std::string fiscalTextPayload(const std::vector<std::string_view>& fields, std::int32_t columns, bool* cut = nullptr);

// Text taken from a job file before it goes into a payload: every control
// character (bytes 0x00 to 0x1F and 0x7F: TAB, CR, LF among them) becomes a
// blank, so that it can never split or shift a TAB-separated field.
std::string blankControlCharacters(std::string_view text);
// The same, done in the text itself.
void blankControlCharactersInPlace(std::string& text);

}  // namespace zlv::core
