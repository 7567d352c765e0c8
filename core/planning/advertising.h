#pragma once
// The configured advertising lines (command 54) and promotional QR code
// (command 84) printed after the last payment of a fiscal receipt.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/planning/plan_options.h"
#include "core/planning/plan_records.h"

namespace zlv::core {

// Text lines and QR code in the configured order; every step carries the
// closing line's index and letter.
void planAdvertising(DatecsPlanBuild& build, const PrintPlanOptions& options, std::int32_t lineIndex,
                     std::string_view letter);
void planAdvertisingTextStep(DatecsPlanBuild& build, const PrintPlanOptions& options, std::int32_t lineIndex,
                             std::string_view letter);
void planAdvertisingQrStep(DatecsPlanBuild& build, const PrintPlanOptions& options, std::int32_t lineIndex,
                           std::string_view letter);
// Only the bytes 0x20 to 0x7F, at most 279 of them.
std::string buildQrPayloadData(std::string_view text);
// "4", the data and the size (3..10), each followed by a TAB; empty when
// fewer than three bytes of data remain.
std::string buildAdvertisingQrPayload(std::string_view text, std::int32_t size);

}  // namespace zlv::core
