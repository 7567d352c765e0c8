#pragma once
// What of a register command may be shown or logged.

#include <cstdint>
#include <string>
#include <string_view>

namespace zlv::core {

// Command 48 (open fiscal receipt) carries the operator password in its
// second TAB-separated field: that field becomes as many "*" as it has
// characters; a payload with fewer than two fields becomes
// "<redacted-cmd48-payload>". Every other command's payload is unchanged.
std::string redactCommandPayload(std::int32_t commandCode, std::string_view payload);

}  // namespace zlv::core
