// Offline DATECS frame and command-catalog tools: build and parse frames in
// both framings and look commands up. None of them opens a port.

#include "app/tools_datecs_frames.h"

#include <cstdint>
#include <ostream>
#include <string>

#include "app/tool_handlers.h"
#include "device/datecs/command_catalog.h"
#include "device/datecs/hex_text.h"
#include "device/datecs/simplified_frame.h"
#include "device/datecs/v1_frame.h"

namespace zlv::app {

namespace dd = zlv::device::datecs;

// Turns command-line text into command codes, minutes or bytes, hands them to the device layer's
// builders, parsers and catalog, and prints the resulting report. A read helper checks argument 2
// first and, on bad input, writes a line to ctx.err so that the handler returns 1 before anything
// is built or parsed. Otherwise the report goes to ctx.out through one print helper, which also
// passes the exit code back. The decimal reader underlies both the code and the minutes
// conversion, and each of these narrows the range further.
std::optional<std::int32_t> readDecimalArgument(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t digitsStart = i;
    std::int64_t value = 0;
    bool outOfRange = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (!outOfRange) {
            value = value * 10 + (text[i] - '0');
            // The cap is one above INT32_MAX so that the digits of -2147483648 get through; the
            // check after the sign is applied then rejects the positive 2147483648. Once the flag
            // is set the multiplication stops, so a very long run of digits cannot overflow the
            // 64-bit value.
            if (value > 2147483648LL) outOfRange = true;
        }
    }
    if (i == digitsStart || outOfRange) return std::nullopt;
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

bool parseCommandCodeArgument(std::string_view text, std::int32_t& code) {
    if (text.empty()) return true;
    const std::optional<std::int32_t> value = readDecimalArgument(text);
    // On failure code keeps its old value. "256" and "-1" convert but fall outside the range,
    // while "12abc" gives 12.
    if (!value || *value < 0 || *value > 255) return true;
    code = *value;
    return false;
}

bool readPositiveMinutesArgument(const ToolContext& ctx, int index, std::string_view name, std::int32_t& minutes) {
    // Set first so that an absent argument succeeds with the default. A failed reading also leaves
    // 15 here, so callers must go by the return value.
    minutes = 15;
    if (!ctx.has(index)) return true;
    const std::optional<std::int32_t> value = readDecimalArgument(ctx.text(index));
    if (!value || *value <= 0) {
        // An empty optional means the text did not convert: "abc" and "3000000000" get the Invalid
        // line, while "0" and "-5" convert and get the other one.
        ctx.err << (value ? std::string(name) + " must be positive" : "Invalid " + std::string(name) + " value")
                << '\n';
        ctx.err.flush();
        return false;
    }
    minutes = *value;
    return true;
}

namespace {

// Step 1 of every command-code tool; false after writing the error line.
bool readCommandCode(const ToolContext& ctx, std::int32_t& code) {
    const std::string text = ctx.text(2);
    if (parseCommandCodeArgument(text, code)) {
        ctx.err << "Invalid commandCode: " << text << '\n';
        ctx.err.flush();
        return false;
    }
    return true;
}

// Fills bytes only when the conversion reports ok; otherwise the converter's own error text goes
// to ctx.err.
bool readHexArgument(const ToolContext& ctx, std::vector<std::uint8_t>& bytes) {
    const auto parsed = dd::hexTextToBytes(ctx.text(2));
    if (!parsed.ok) {
        ctx.err << "Hex parse error: " << parsed.errorText << '\n';
        ctx.err.flush();
        return false;
    }
    bytes = parsed.bytes;
    return true;
}

// Reports of failed builds and parses come through here too, so a calling script tells them from
// good ones by the exit code, not by the stream.
int printed(const ToolContext& ctx, const std::string& report, int exitCode) {
    ctx.out << report;
    ctx.out.flush();
    return exitCode;
}

}  // namespace

int runDatecsBuildFrame(const ToolContext& ctx) {
    std::int32_t code = 0;
    if (!readCommandCode(ctx, code)) return 1;
    const auto build = dd::buildDatecsFrameFromText(code, ctx.text(3), 0);
    return printed(ctx, dd::formatDatecsFrameBuildReport(build), build.ok ? 0 : 1);
}

int runDatecsV1BuildFrame(const ToolContext& ctx) {
    std::int32_t code = 0;
    if (!readCommandCode(ctx, code)) return 1;
    const auto build = dd::buildDatecsV1Request(code, ctx.text(3), 0);
    return printed(ctx, dd::formatDatecsV1BuildReport(build), build.ok ? 0 : 1);
}

int runDatecsProtocolCompare(const ToolContext& ctx) {
    std::int32_t code = 0;
    if (!readCommandCode(ctx, code)) return 1;
    // Once the code is valid this tool ends with 0, whatever the comparison shows.
    return printed(ctx, dd::formatDatecsProtocolComparison(code, ctx.text(3)), 0);
}

int runDatecsBuildCommand(const ToolContext& ctx) {
    std::int32_t code = 0;
    if (!readCommandCode(ctx, code)) return 1;
    dd::DatecsCatalogCommandRequest request;
    request.commandCode = code;
    request.payloadText = ctx.text(3);
    request.sequence = 0;
    const auto build = dd::buildCatalogCommandFrame(request);
    return printed(ctx, dd::formatCatalogCommandBuildReport(build), build.ok ? 0 : 1);
}

int runDatecsCommandInfo(const ToolContext& ctx) {
    std::int32_t code = 0;
    if (!readCommandCode(ctx, code)) return 1;
    const auto entry = dd::findDatecsCommand(code);
    // A code can pass the 0..255 check and still have no catalog entry, hence this second error
    // line.
    if (!entry) {
        ctx.err << "Unknown commandCode: " << code << '\n';
        ctx.err.flush();
        return 1;
    }
    return printed(ctx, dd::formatDatecsCommandCatalogEntry(*entry), 0);
}

int runDatecsCommandCatalog(const ToolContext& ctx) { return printed(ctx, dd::formatDatecsCommandCatalog(), 0); }

int runDatecsParseHex(const ToolContext& ctx) {
    std::vector<std::uint8_t> bytes;
    if (!readHexArgument(ctx, bytes)) return 1;
    const auto parse = dd::parseDatecsFrame(bytes);
    return printed(ctx, dd::formatDatecsFrameParseReport(parse), parse.ok ? 0 : 1);
}

int runDatecsV1ParseHex(const ToolContext& ctx) {
    std::vector<std::uint8_t> bytes;
    if (!readHexArgument(ctx, bytes)) return 1;
    const auto parse = dd::parseDatecsV1Response(bytes);
    // A parse that is ok but matches none of these three shapes carries no answer from a device,
    // so it ends with 1 although its report is printed.
    const bool answered = parse.isWrappedFrame || parse.isSingleByteControl || parse.isControlSequence;
    return printed(ctx, dd::formatDatecsV1ParseReport(parse), parse.ok && answered ? 0 : 1);
}

}  // namespace zlv::app
