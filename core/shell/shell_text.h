#pragma once
// Small text helpers of the shell's builders: the windows show UTF-16, the
// records they read hold UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/util/text.h"

namespace zlv::shell {

// A UTF-8 text of a record (a message, a path, a code) as the windows show it.
inline std::u16string wideText(std::string_view utf8) { return core::utf8ToWide(utf8); }

// A whole number in decimal digits.
inline std::u16string decimalText(std::int64_t n) { return core::utf8ToWide(std::to_string(n)); }

}  // namespace zlv::shell
