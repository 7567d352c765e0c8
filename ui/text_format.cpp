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
            from = at + placeholder.value.size();
        }
    }
    return result;
}

}  // namespace zlv::ui
