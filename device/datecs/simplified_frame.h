/*
 * Declares plain value types and free functions: the builders and the parser return an ok flag, a
 * message and a frame, and the formatters turn those into text. Check ok before using the frame.
 */
#pragma once
// The older one-byte DATECS framing ("ExperimentalSimplified") and the
// report that frames one command both ways. Pure functions.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zlv::device::datecs {

struct DatecsFrame {
    // The byte as sent, 0x20..0x7F in a built frame, not the caller's counter.
    std::uint8_t sequence = 0;
    std::int32_t commandCode = 0;
    // Only the bytes between command and end byte; rawFrame holds the whole frame.
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> rawFrame;
};

struct DatecsFrameBuildResult {
    bool ok = false;
    std::string message;
    DatecsFrame frame;
};

struct DatecsFrameParseResult {
    bool ok = false;
    std::string message;
    DatecsFrame frame;
    // Holds at most one byte, the first of the data; responsePayload holds what follows it.
    std::vector<std::uint8_t> statusBytes;
    std::vector<std::uint8_t> responsePayload;
};

DatecsFrameBuildResult buildDatecsFrameFromBytes(std::uint32_t commandCode, std::span<const std::uint8_t> data,
                                                 std::int32_t sequence);
DatecsFrameBuildResult buildDatecsFrameFromText(std::int32_t commandCode, std::string_view text, std::int32_t sequence);
DatecsFrameParseResult parseDatecsFrame(std::span<const std::uint8_t> bytes);

std::string describeDatecsFrame(const DatecsFrame& frame);
std::string formatDatecsFrameBuildReport(const DatecsFrameBuildResult& build);
std::string formatDatecsFrameParseReport(const DatecsFrameParseResult& parse);
std::string formatDatecsProtocolComparison(std::int32_t commandCode, std::string_view text);

}  // namespace zlv::device::datecs
