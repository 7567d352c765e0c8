#pragma once
// Argument conversion shared by the DATECS tools that take a command code.

#include <cstdint>
#include <string_view>

namespace zlv::app {

// Reads a command code the way a decimal string-to-long conversion does
// (leading white space, optional sign, digits; anything after the digits is
// ignored) and accepts 0..255. Returns true when the text is NOT a valid
// code (missing, empty, no digits, outside int32 or outside 0..255); on
// success writes the code and returns false.
bool parseCommandCodeArgument(std::string_view text, std::int32_t& code);

}  // namespace zlv::app
