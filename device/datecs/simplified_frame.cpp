/*
 * Builds, checks and prints frames laid out as 0x01, length, sequence, command, data, 0x05 and an
 * XOR check byte. Text goes through the text builder into the byte builder, which makes the raw
 * bytes; the parser walks the same layout backwards and rejects a frame at its first broken rule.
 * Failures come back as ok=false with a message. The formatters turn either result into key=value
 * lines, and the comparison report runs one command through this framing and the V1 framing.
 */
#include "device/datecs/simplified_frame.h"

#include "core/util/redact.h"
#include "device/datecs/hex_text.h"
#include "device/datecs/report_text.h"
#include "device/datecs/v1_frame.h"
#include "device/datecs/command_codes.h"

namespace zlv::device::datecs {

namespace {

constexpr std::uint8_t kStx = 0x01;
constexpr std::uint8_t kEtx = 0x05;

}  // namespace

// The length byte counts itself, sequence, command and data, so it is the data size plus 3.
// Command 0x4A with no data and sequence 0 becomes 01 03 20 4A 05 6C.
DatecsFrameBuildResult buildDatecsFrameFromBytes(std::uint32_t commandCode, std::span<const std::uint8_t> data,
                                                 std::int32_t sequence) {
    DatecsFrameBuildResult result;
    // The command has one byte in this framing, so larger codes are refused before the cast that
    // would cut them. The result then keeps its default, empty frame.
    if (commandCode >= 256) {
        result.message = "commandCode must be in range 0..255";
        return result;
    }
    // Any counter is folded into 0x20..0x7F: 0 and 96 both give 0x20, 100 gives 0x24. The
    // remainder of a negative number is negative in C++, so -1 is lifted to 95 and gives 0x7F.
    std::int32_t r = sequence % 96;
    if (r < 0) r += 96;
    const auto seq = static_cast<std::uint8_t>(0x20 + r);
    const auto len = static_cast<std::uint8_t>((data.size() + 3) & 0xFF);

    std::vector<std::uint8_t> raw;
    raw.reserve(data.size() + 6);
    raw.push_back(kStx);
    raw.push_back(len);
    raw.push_back(seq);
    raw.push_back(static_cast<std::uint8_t>(commandCode));
    raw.insert(raw.end(), data.begin(), data.end());
    raw.push_back(kEtx);
    // The XOR runs from the length byte through 0x05. It must be computed before the check byte is
    // appended, and it skips index 0 because the start byte is not covered.
    std::uint8_t bcc = 0;
    for (std::size_t i = 1; i < raw.size(); ++i) bcc ^= raw[i];
    raw.push_back(bcc);

    result.ok = true;
    result.message = "DATECS command frame built";
    result.frame.sequence = seq;
    result.frame.commandCode = static_cast<std::int32_t>(commandCode);
    result.frame.data.assign(data.begin(), data.end());
    result.frame.rawFrame = std::move(raw);
    return result;
}

DatecsFrameBuildResult buildDatecsFrameFromText(std::int32_t commandCode, std::string_view text,
                                                std::int32_t sequence) {
    // The text is converted to the device's bytes first, so the length byte counts device bytes,
    // not characters of the text.
    const std::vector<std::uint8_t> data = datecsTextToDeviceBytes(text);
    // A negative code turns into a huge unsigned value here (-1 becomes 4294967295) and is refused
    // by the range check of the byte builder.
    return buildDatecsFrameFromBytes(static_cast<std::uint32_t>(commandCode), data, sequence);
}

// The span must hold exactly one frame, with nothing before or after it. On failure only the
// message is set and the frame keeps its defaults.
DatecsFrameParseResult parseDatecsFrame(std::span<const std::uint8_t> bytes) {
    DatecsFrameParseResult r;
    const std::size_t n = bytes.size();
    // Six bytes is a frame without data. This check also keeps the fixed indexes below inside the
    // span.
    if (n < 6) {
        r.message = "frame too short";
        return r;
    }
    if (bytes[0] != kStx) {
        r.message = "invalid STX byte";
        return r;
    }
    const std::size_t len = bytes[1];
    // Start byte, end byte and check byte are not counted by the length. Passing this test with at
    // least 6 bytes means len is 3 or more, so len - 3 below cannot wrap.
    if (n != len + 3) {
        r.message = "frame length mismatch";
        return r;
    }
    std::uint8_t x = 0;
    // The check byte itself is left out; the loop stops one short of the end.
    for (std::size_t i = 1; i + 1 < n; ++i) x ^= bytes[i];
    if (x != bytes[n - 1]) {
        r.message = "BCC/LRC checksum mismatch";
        return r;
    }
    // With the length confirmed, len + 1 is the last position but one. The checksum is tested
    // first, so this message appears only when the check byte agrees with the wrong end byte.
    if (bytes[len + 1] != kEtx) {
        r.message = "invalid ETX byte";
        return r;
    }
    r.ok = true;
    r.message = "DATECS frame parsed";
    r.frame.sequence = bytes[2];
    r.frame.commandCode = bytes[3];
    r.frame.data.assign(bytes.begin() + 4, bytes.begin() + 4 + static_cast<std::ptrdiff_t>(len - 3));
    r.frame.rawFrame.assign(bytes.begin(), bytes.end());
    // The first data byte is taken as the status and the rest as the payload. An answer without
    // data leaves both empty and is still ok.
    if (!r.frame.data.empty()) {
        r.statusBytes.push_back(r.frame.data[0]);
        r.responsePayload.assign(r.frame.data.begin() + 1, r.frame.data.end());
    }
    return r;
}

// Gives sizes only, never the data itself, so the build report can print it for a redacted command
// too.
std::string describeDatecsFrame(const DatecsFrame& frame) {
    return "commandCode=" + std::to_string(frame.commandCode) + ", sequence=0x" + hexNumberText(frame.sequence, true) +
           ", payloadBytes=" + std::to_string(frame.data.size()) +
           ", rawBytes=" + std::to_string(frame.rawFrame.size());
}

std::string formatDatecsFrameBuildReport(const DatecsFrameBuildResult& build) {
    const DatecsFrame& f = build.frame;
    // Redaction follows the command stored in the frame and covers payload, raw bytes and preview
    // alike, since the preview would show the password as readable text. A failed build has
    // command 0 and no bytes to hide.
    const bool redact = f.commandCode == kCmdOpenFiscalReceipt;
    std::string out;
    out += std::string("ok=") + yesNoText(build.ok) + "\n";
    out += "message=" + build.message + "\n";
    out += "commandCode=" + std::to_string(f.commandCode) + "\n";
    out += "sequence=0x" + hexNumberText(f.sequence, true) + "\n";
    out += "payloadHex=" + requestBytesText(redact, f.data) + "\n";
    out += "rawFrameHex=" + requestBytesText(redact, f.rawFrame) + "\n";
    out +=
        "printablePreview=" + (redact ? std::string(kRedactedCmd48Request) : printableBytesPreview(f.rawFrame)) + "\n";
    out += "description=" + describeDatecsFrame(f) + "\n";
    return out;
}

std::string formatDatecsFrameParseReport(const DatecsFrameParseResult& parse) {
    const DatecsFrame& f = parse.frame;
    std::string out;
    out += std::string("ok=") + yesNoText(parse.ok) + "\n";
    out += "message=" + parse.message + "\n";
    out += "commandCode=" + std::to_string(f.commandCode) + "\n";
    out += "sequence=0x" + hexNumberText(f.sequence, true) + "\n";
    out += "payloadHex=" + hexBytesText(f.data) + "\n";
    out += "statusBytesHex=" + hexBytesText(parse.statusBytes) + "\n";
    out += "responsePayloadHex=" + hexBytesText(parse.responsePayload) + "\n";
    out += "rawFrameHex=" + hexBytesText(f.rawFrame) + "\n";
    out += "printablePreview=" + printableBytesPreview(f.rawFrame) + "\n";
    out += "description=" + describeDatecsFrame(f) + "\n";
    return out;
}

std::string formatDatecsProtocolComparison(std::int32_t commandCode, std::string_view text) {
    // Both frames use sequence 0, which the simplified builder turns into the 0x20 printed below
    // as fixed text. Changing one means changing the other.
    const DatecsV1FrameBuildResult v1 = buildDatecsV1Request(commandCode, text, 0);
    const DatecsFrameBuildResult simplified = buildDatecsFrameFromText(commandCode, text, 0);
    // Command 48 carries the operator password: its text and bytes are shown
    // in their redacted forms only.
    const bool redact = commandCode == kCmdOpenFiscalReceipt;

    std::string out = "DATECS protocol comparison\n";
    out += "commandCode=" + std::to_string(commandCode) + "\n";
    out += "sequence=0x20\n";
    out += "dataText=" + (redact ? core::redactCommandPayload(commandCode, text) : std::string(text)) + "\n";
    out += "dataHex=" + requestBytesText(redact, v1.frame.data) + "\n";
    out += "\n";
    out += "ExperimentalSimplified (deprecated, not documented):\n";
    out += std::string("ok=") + yesNoText(simplified.ok) + "\n";
    out += "message=" + simplified.message + "\n";
    out += "rawFrameHex=" + requestBytesText(redact, simplified.frame.rawFrame) + "\n";
    out += "note=Used for early COM smoke tests; real device returned SYN/NAK.\n";
    out += "\n";
    out += "V1 (documented wrapped frame):\n";
    out += std::string("ok=") + yesNoText(v1.ok) + "\n";
    out += "message=" + v1.message + "\n";
    out += "rawFrameHex=" + requestBytesText(redact, v1.frame.rawFrame) + "\n";
    out += "bccSum=" + datecsV1BccSumText(redact, v1.frame) + "\n";
    out += "note=DATECS v1 wrapped frame should be used for real DATECS communication.\n";
    return out;
}

}  // namespace zlv::device::datecs
