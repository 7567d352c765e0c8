/*
 * Parses whole numbers by hand, with no locale or exceptions involved, and builds the receipt
 * width check on top. A failure leaves the caller's value untouched.
 */
#include "core/config/print_columns.h"

#include <limits>

namespace zlv::core {

bool parseWholeInt(std::string_view text, std::int32_t& value) {
    std::size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        i = 1;
    }
    if (i >= text.size()) return false;
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        // Checked after each digit, so the 64-bit v cannot overflow however long the text is. The
        // extra 1 lets 2147483648 through for "-2147483648"; without a minus sign the range test
        // below refuses it.
        if (v > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return false;
    }
    if (negative) v = -v;
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

PrintColumnsParse parsePrintColumnsText(std::string_view text) {
    std::int32_t value = 0;
    if (!parseWholeInt(text, value) || value < 20 || value > 80) return {};
    return {true, value};
}

}  // namespace zlv::core
