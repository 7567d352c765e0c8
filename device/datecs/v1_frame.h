#pragma once
// The DATECS V1 ("wrapped") frame: request building, answer decoding,
// request/answer correlation, the reader's completion test and the text
// reports of the offline tools. Everything here is a pure function.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/device_link_names.h"
#include "device/datecs/report_text.h"

namespace zlv::core {
struct AppConfig;
}

namespace zlv::device::datecs {

inline constexpr std::uint8_t kDatecsNak = 0x15;
inline constexpr std::uint8_t kDatecsSyn = 0x16;
inline constexpr std::size_t kDatecsV1MaxDataBytes = 496;

struct DatecsV1Frame {
    std::uint8_t preamble = 0x01;
    std::uint16_t lengthValue = 0;
    std::uint8_t sequence = 0x20;
    std::uint32_t commandCode = 0;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> statusBytes;
    std::vector<std::uint8_t> rawFrame;
};

struct DatecsV1FrameBuildResult {
    bool ok = false;
    std::string message;
    DatecsV1Frame frame;
};

struct DatecsV1ResponseParse {
    bool ok = false;
    std::string message;
    bool isWrappedFrame = false;
    bool isSingleByteControl = false;
    bool isControlSequence = false;
    std::uint8_t controlByte = 0;
    std::string controlName;
    DatecsV1Frame frame;
    std::vector<std::uint8_t> responseData;
    std::vector<std::uint8_t> statusBytes;
    std::vector<std::uint8_t> leadingControlBytes;
    std::vector<std::string> warnings;
};

struct DatecsResponseCorrelation {
    bool available = false;
    bool sequenceMatches = false;
    bool commandMatches = false;
    bool matches = false;
    std::uint8_t expectedSequence = 0x20;
    std::uint8_t actualSequence = 0x20;
    std::int32_t expectedCommand = 0;
    std::int32_t actualCommand = 0;
    std::string message;
};

struct FiscalFrameBuild {
    bool ok = false;
    std::string frameMode;
    DatecsV1FrameBuildResult build;
    std::string message;
};

// Register code page bytes of a UTF-8 text: Romanian letters that
// Windows-1251 lacks folded to ASCII, then converted to Windows-1251; the
// text's own bytes when a conversion yields nothing. Shared by both framings.
std::vector<std::uint8_t> datecsTextToDeviceBytes(std::string_view text);

DatecsV1FrameBuildResult buildDatecsV1Request(std::int32_t commandCode, std::string_view text, std::int32_t sequence);
// The same frame around data bytes already in the register's code page.
DatecsV1FrameBuildResult buildDatecsV1RequestFromBytes(std::int32_t commandCode, std::span<const std::uint8_t> bytes,
                                                       std::int32_t sequence);

// 16-bit sum of the bytes.
std::uint16_t datecsV1Checksum(std::span<const std::uint8_t> bytes);

DatecsV1ResponseParse parseDatecsV1Response(std::span<const std::uint8_t> bytes);

DatecsResponseCorrelation correlateDatecsResponse(std::int32_t expectedCommand, std::uint8_t expectedSequence,
                                                  const DatecsV1ResponseParse& parse);

// True once the bytes received so far hold a complete answer: a NAK before
// any frame start, or a frame that passes every structural check of the
// decoder (its checksum need not match). Keeps no state, so each call scans
// the whole buffer again: a reader that calls it per chunk pays for every
// byte once per chunk. Readers use DatecsV1CompletionScanner instead.
bool isCompleteDatecsV1Response(std::span<const std::uint8_t> bytes);

// The same test, as a reader that appends to one buffer uses it: each call
// looks only at the bytes added since the previous call, so a long run of
// keep-alive or garbage bytes costs linear time overall. Give it the whole
// buffer every time; a buffer shorter than the previous one starts afresh.
// One scanner per answer: a new one (or reset()) for every request sent,
// since a refilled buffer of the same length would not be noticed.
class DatecsV1CompletionScanner {
public:
    bool operator()(std::span<const std::uint8_t> bytes);
    void reset();

private:
    enum class Phase { SeekStart, InFrame, HeaderBad, Complete };
    Phase phase_ = Phase::SeekStart;
    std::size_t lastSize_ = 0;    // buffer size at the previous call
    std::size_t seen_ = 0;        // bytes examined so far
    std::size_t frameStart_ = 0;  // offset of the first 0x01
    bool headerChecked_ = false;
};

namespace detail {
// The completion test in its plainest form: every prefix that ends in
// 0x03 is decoded from the start of the buffer. Kept as the reference the
// fast forms are checked and measured against.
bool isCompleteDatecsV1ResponseByRedecoding(std::span<const std::uint8_t> bytes);
}  // namespace detail

std::string datecsControlByteName(std::uint8_t value);
std::string describeDatecsV1Frame(const DatecsV1Frame& frame);

// isV1ProtocolVariant and isSimplifiedProtocolVariant live with the
// configuration (core/config/device_link_names.h, included above).

std::string formatDatecsV1BuildReport(const DatecsV1FrameBuildResult& build);
std::string formatDatecsV1ParseReport(const DatecsV1ResponseParse& parse);

// The checksum line of the build reports: the sum of LEN through PST of a
// built frame (0 for a frame shorter than 7 bytes).
std::uint16_t datecsV1FrameBccSum(const std::vector<std::uint8_t>& rawFrame);
// That line's value: the sum, or "<redacted-cmd48-request>" when redact is
// set and the frame carries data.
std::string datecsV1BccSumText(bool redact, const DatecsV1Frame& frame);

FiscalFrameBuild buildPosCompatibleFiscalFrame(std::int32_t commandCode, std::string_view text, std::int32_t sequence,
                                               const core::AppConfig& config);

}  // namespace zlv::device::datecs
