/*
 * Turns catalog texts into their final wording. Two functions work on a copy of the text and
 * substitute values in it, while the third picks one of several forms by number and returns a view
 * into its argument, so the caller's text must outlive that result.
 */
#include "ui/text_format.h"

namespace zlv::ui {

std::u16string replaceFirstPercent1(std::u16string_view text, std::u16string_view value) {
    std::u16string result(text);
    const std::size_t at = result.find(u"%1");
    if (at != std::u16string::npos) {
        result.replace(at, 2, value);
    }
    return result;
}

std::u16string formatNamedPlaceholders(std::u16string_view text, const std::vector<UiTextPlaceholder>& placeholders) {
    std::u16string result(text);
    std::u16string token;
    for (const UiTextPlaceholder& placeholder : placeholders) {
        token.assign(1, u'{');
        token += placeholder.key;
        token += u'}';
        std::size_t from = 0;
        while (true) {
            const std::size_t at = result.find(token, from);
            if (at == std::u16string::npos) {
                break;
            }
            result.replace(at, token.size(), placeholder.value);
            // Stepping past the value keeps the loop finite: key "a" with value "{a}" would
            // otherwise match itself forever.
            from = at + placeholder.value.size();
        }
    }
    return result;
}

std::u16string_view countForm(std::u16string_view forms, std::uint64_t n, std::string_view language) {
    std::size_t index = 2;
    if (language == "ru") {
        // The last two digits rule out the teens: 21 gives index 0, 111 gives 2, 22 gives 1, 112
        // gives 2.
        const std::uint64_t tens = n % 100, ones = n % 10;
        if (ones == 1 && tens != 11) {
            index = 0;
        } else if (ones >= 2 && ones <= 4 && (tens < 12 || tens > 14)) {
            index = 1;
        }
    } else if (language == "ro") {
        const std::uint64_t tens = n % 100;
        if (n == 1) {
            index = 0;
        } else if (n == 0 || (tens >= 1 && tens <= 19)) {
            index = 1;
        }
    } else if (n == 1) {
        index = 0;
    }
    std::u16string_view form = forms;
    for (std::size_t i = 0;; ++i) {
        // Without a bar, substr takes the whole rest, so "a|b" with index 2 stops at "b".
        const std::size_t bar = forms.find(u'|');
        form = forms.substr(0, bar);
        if (i == index || bar == std::u16string_view::npos) break;
        forms.remove_prefix(bar + 1);
    }
    return form;
}

}  // namespace zlv::ui
