// Configuration files and amounts are typed by people: every text must give
// a clear result. Besides crashes this checks the promises of the parsers:
// amounts and configuration records survive being written and read again,
// and the UTF-8 and UTF-16 conversions agree with each other.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/config_file.h"
#include "core/config/print_columns.h"
#include "core/util/ipv4.h"
#include "core/util/money.h"
#include "core/util/redact.h"
#include "core/util/text.h"

namespace zc = zlv::core;

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// The loader's line handling, over text instead of a file.
zc::AppConfig loadFromText(std::string_view text, std::vector<std::string>& messages) {
    zc::AppConfig config = zc::defaultAppConfig();
    bool outputFormatSeen = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string line = zc::trimAsciiWhitespace(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = zc::trimAsciiWhitespace(std::string_view(line).substr(0, eq));
        const std::string value = zc::trimAsciiWhitespace(std::string_view(line).substr(eq + 1));
        if (key.empty()) continue;
        zc::applyConfigValue(config, key, value, messages, outputFormatSeen);
    }
    return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto cents = zc::parseCents(text)) {
        check(zc::parseCents(zc::formatCents(*cents)) == cents);
    }
    (void)zc::parsePrintColumnsText(text);
    if (const auto ip = zc::normalizeIpv4Text(text)) check(zc::normalizeIpv4Text(*ip) == ip);
    (void)zc::redactCommandPayload(48, text);

    // Decoding then encoding gives well-formed UTF-8 that decodes to the
    // same UTF-16 again.
    const std::u16string wide = zc::decodeUtf8(text);
    const std::string utf8 = zc::encodeUtf8(wide);
    check(zc::decodeUtf8(utf8) == wide);

    // A record read from any text is written and read back unchanged.
    std::vector<std::string> messages;
    const zc::AppConfig config = loadFromText(text, messages);
    const std::string serialized = zc::serializeAppConfig(config);
    std::vector<std::string> again;
    const zc::AppConfig back = loadFromText(serialized, again);
    check(zc::serializeAppConfig(back) == serialized);
    check(zc::formatConfigMasked(config).size() == serialized.size());
    return 0;
}
