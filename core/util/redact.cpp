/*
 * Splits a payload at its tabs, masks the secret field of one command and joins the fields again,
 * so the layout stays readable.
 */
#include "core/util/redact.h"

#include <vector>

#include "core/util/text.h"

namespace zlv::core {

namespace {

constexpr std::int32_t kOpenFiscalReceipt = 48;

// Characters of a UTF-8 text (bytes that do not continue a sequence).
std::size_t characterCount(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text) {
        // Continuation bytes have the form 10xxxxxx, so a two-byte letter counts once and yields
        // one asterisk.
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}

}  // namespace

std::string redactCommandPayload(std::int32_t commandCode, std::string_view payload) {
    if (commandCode != kOpenFiscalReceipt) return std::string(payload);
    const std::vector<std::string_view> fields = splitTabFields(payload);
    // Without a tab the password's place is unknown, so none of the payload is passed on.
    if (fields.size() < 2) return "<redacted-cmd48-payload>";
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out.push_back('\t');
        if (i == 1) {
            out.append(characterCount(fields[i]), '*');
        } else {
            out.append(fields[i]);
        }
    }
    return out;
}

}  // namespace zlv::core
