#pragma once
// The receipt width setting text, and the whole-number syntax that it and
// the flat configuration file's numbers share.

#include <cstdint>
#include <string_view>

namespace zlv::core {

// True when the whole text, untrimmed, is an optional "+" or "-" and one or
// more decimal digits whose number fits a signed 32-bit integer; value is
// set only then.
bool parseWholeInt(std::string_view text, std::int32_t& value);

struct PrintColumnsParse {
    bool valid = false;
    std::int32_t columns = 42;
};

// The whole, untrimmed text must be an optional sign and decimal digits with
// a value from 20 to 80; otherwise not valid with the width 42.
PrintColumnsParse parsePrintColumnsText(std::string_view text);

}  // namespace zlv::core
