#pragma once
// Argument conversion shared by the DATECS tools that take a command code.

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/tool_context.h"

namespace zlv::app {

// Reads a command code the way a decimal string-to-long conversion does
// (leading white space, optional sign, digits; anything after the digits is
// ignored) and accepts 0..255. Returns true when the text is NOT a valid
// code (missing, empty, no digits, outside int32 or outside 0..255); on
// success writes the code and returns false.
bool parseCommandCodeArgument(std::string_view text, std::int32_t& code);

// A decimal string-to-long reading (leading white space, optional sign,
// digits, anything after the digits ignored); nothing when there are no
// digits or the value leaves the signed 32-bit range.
std::optional<std::int32_t> readDecimalArgument(std::string_view text);

// The optional minutes argument at `index` (main reads it before the tool
// runs): 15 when absent, else readDecimalArgument of it, which must be
// positive. False after "Invalid <name> value" or "<name> must be positive"
// went to standard error; the tool then returns 10.
bool readPositiveMinutesArgument(const ToolContext& ctx, int index, std::string_view name, std::int32_t& minutes);

}  // namespace zlv::app
