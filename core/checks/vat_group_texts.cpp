/*
 * Turns the register's valVat answers into the short VAT summary shown to an operator. Answers
 * that failed, lack an index or value, or do not hold a whole number are dropped, and the rest are
 * ordered by index. Rates are written during the walk, while disabled groups and the no-VAT mark
 * are only collected there and appended last.
 */
#include "core/checks/vat_group_texts.h"

#include <algorithm>

#include "core/util/text.h"
#include "ui/text_catalog.h"

namespace zlv::core {

bool isDp05lModel(std::string_view model) { return trimAsciiWhitespace(model) == "DP-05L"; }

std::u16string formatVatGroupsSummary(const std::vector<DeviceParameterAnswer>& answers, std::string_view language) {
    std::vector<std::pair<std::int32_t, std::int32_t>> values;
    for (const auto& a : answers) {
        if (a.parameter != DeviceParameter::valVat || !a.index || a.status != DeviceParameterReadStatus::Success ||
            !a.valuePresent) {
            continue;
        }
        std::int32_t number = 0;
        if (parseTrimmedWholeInt(a.value, number)) values.emplace_back(*a.index, number);
    }
    // Only the index is compared, so answers sharing an index keep the order they arrived in.
    std::stable_sort(values.begin(), values.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::u16string text;
    const auto appendLine = [&text](const std::u16string& line) {
        if (!text.empty()) text += u"\r\n";
        text += line;
    };
    int disabled = 0;
    bool noVat = false;
    for (const auto& [index, number] : values) {
        if (number == 10001) {
            ++disabled;
        } else if (number == 10000) {
            noVat = true;
        } else {
            // Both scales are accepted: 20 is taken as whole percent and 2000 as hundredths, and
            // each prints as 20%.
            appendLine(utf8ToWide(std::to_string(number < 100 ? number : number / 100)) + u"%");
        }
    }
    if (disabled == 1) appendLine(ui::uiText(655, language));
    // Text 655 speaks of exactly one group; several take a wording of their own.
    if (disabled > 1) {
        appendLine(utf8ToWide(std::to_string(disabled)) + u" \u00B7 " +
                   ui::pickLanguageText(language, u"групп отключено", u"grupe dezactivate", u"groups disabled"));
    }
    if (noVat) appendLine(ui::uiText(427, language));
    return text;
}

}  // namespace zlv::core
