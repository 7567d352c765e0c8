#pragma once
// The receipt width setting text.

#include <cstdint>
#include <string_view>

namespace zlv::core {

struct PrintColumnsParse {
    bool valid = false;
    std::int32_t columns = 42;
};

// The whole, untrimmed text must be an optional sign and decimal digits with
// a value from 20 to 80; otherwise not valid with the width 42.
PrintColumnsParse parsePrintColumnsText(std::string_view text);

}  // namespace zlv::core
