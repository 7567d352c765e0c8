#include "core/config/print_columns.h"

#include <limits>

namespace zlv::core {

PrintColumnsParse parsePrintColumnsText(std::string_view text) {
    PrintColumnsParse invalid;
    std::size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        i = 1;
    }
    if (i >= text.size()) return invalid;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return invalid;
        value = value * 10 + (c - '0');
        if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return invalid;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        return invalid;
    }
    if (value < 20 || value > 80) return invalid;
    return {true, static_cast<std::int32_t>(value)};
}

}  // namespace zlv::core
