/*
 * Finds how many columns the register prints, asking it at most when the cache has no entry for
 * the endpoint. readPrintColumns looks in the cache, calls askRegister on a miss, and stores the
 * result only if the width came from the device. askRegister turns each failed or unusable answer
 * into a fallback result, so callers get a width either way. The lock covers the cache alone and
 * is released during the exchange, so a slow register does not hold up other readers of the cache.
 */
#include "core/checks/print_width.h"

#include <mutex>

#include "core/checks/exchange_answer.h"
#include "core/config/print_columns.h"
#include "device/datecs/hex_text.h"
#include "device/datecs/command_exchange.h"

namespace zlv::core {

namespace {

namespace dd = device::datecs;

constexpr std::int32_t kParameterReadCommand = 255;

// The mutex guards all the other members; key and value mean something only while valid is true.
struct PrintColumnsCache {
    std::mutex mutex;
    bool valid = false;
    std::string key;
    PrintColumnsRead value;
};

// A function-local static is built on first use, and the language makes that construction
// thread-safe.
PrintColumnsCache& cache() {
    static PrintColumnsCache instance;
    return instance;
}

// The whole endpoint: the connection type, then the port and baud rate, or
// the TCP host and port.
std::string cacheKey(const AppConfig& config) {
    return dd::datecsConnectionTypeName(config.connectionType) + " " + dd::datecsEndpointText(config);
}

// Works on a copy, so the stored entry keeps its own message and its fromCache value of false.
PrintColumnsRead servedFromCache(const PrintColumnsRead& cached) {
    PrintColumnsRead r = cached;
    r.fromCache = true;
    r.message.clear();
    return r;
}

PrintColumnsRead askRegister(const AppConfig& config) {
    dd::DatecsCommandExchangeRequest request;
    request.settings = config;
    request.commandCode = kParameterReadCommand;
    request.payload = "PrintColumns\t\t\t";
    request.allowAnyReadOnlyCommand = true;
    const dd::DatecsCommandExchangeResult result = dd::exchangeDatecsCommand(request);

    const std::string data = exchangeResponseDataText(result);
    std::string preview;
    if (result.parseOk) preview = dd::printableBytesPreview(std::vector<std::uint8_t>(data.begin(), data.end()));
    if (!result.ok || !result.parseOk) {
        std::string reason = result.message;
        // With no message from the exchange, the received bytes decide the wording: none at all is
        // called a timeout, some bytes a failed read.
        if (reason.empty()) reason = result.session.rxBytes.empty() ? "timeout" : "read failed";
        return makePrintColumnsFallback(reason, preview);
    }

    const std::vector<std::string> fields = splitPrintableAnswerFields(data);
    std::string valueText;
    std::int32_t first = 0;
    // A whole number in the first field is taken as a result code. "0<TAB>48" gives code 0 and the
    // value "48"; a nonzero code means the parameter was refused, and "0" alone has no value to
    // read. A first field that is not a number is itself tried as the value. Reading fields[0] is
    // in range because the split returns at least one field.
    if (parseWholeInt(fields[0], first)) {
        if (first != 0) return makePrintColumnsFallback("command 255 rejected parameter name PrintColumns", preview);
        if (fields.size() < 2) return makePrintColumnsFallback("unparseable PrintColumns response", preview);
        valueText = fields[1];
    } else {
        valueText = fields[0];
    }
    const PrintColumnsParse parsed = parsePrintColumnsText(valueText);
    if (!parsed.valid) return makePrintColumnsFallback("unparseable PrintColumns value", preview);

    PrintColumnsRead r;
    r.columns = parsed.columns;
    r.readFromDevice = true;
    r.answerPreview = preview;
    r.message = "print columns: " + std::to_string(parsed.columns) + " (read from device)";
    return r;
}

}  // namespace

std::vector<std::string> splitPrintableAnswerFields(std::string_view data) {
    std::vector<std::string> fields;
    std::string current;
    for (char ch : data) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\t') {
            fields.push_back(std::move(current));
            // After the move the string's content is unspecified, so it is cleared before the next
            // field is collected.
            current.clear();
        } else if (c >= 0x20 && c <= 0x7E) {
            current += ch;
        }
    }
    // Added even when empty: "0<TAB>42<TAB>" followed by CR and LF gives "0", "42" and an empty
    // third field.
    fields.push_back(std::move(current));
    return fields;
}

PrintColumnsRead makePrintColumnsFallback(std::string_view reason, std::string_view answerPreview) {
    PrintColumnsRead r;
    r.columns = kFallbackPrintColumns;
    r.fallbackUsed = true;
    r.answerPreview = std::string(answerPreview);
    r.message = "print columns: fallback " + std::to_string(kFallbackPrintColumns) + " (";
    r.message.append(reason);
    if (!answerPreview.empty()) r.message.append(", answer=").append(answerPreview);
    r.message += ")";
    return r;
}

PrintColumnsRead readPrintColumns(const AppConfig& config) {
    const std::string key = cacheKey(config);
    PrintColumnsCache& c = cache();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        if (c.valid && c.key == key) return servedFromCache(c.value);
    }
    PrintColumnsRead fresh = askRegister(config);
    // A fallback is never kept: the next job asks the register again.
    if (!fresh.readFromDevice) return fresh;
    std::lock_guard<std::mutex> lock(c.mutex);
    // Checked again because another thread may have filled the entry while this one was talking to
    // the register. The stored value then wins and this reading is dropped.
    if (c.valid && c.key == key) return servedFromCache(c.value);
    c.value = fresh;
    c.value.fromCache = false;
    // The single entry is overwritten, so going from endpoint A to B and back to A asks A again.
    c.key = key;
    c.valid = true;
    return fresh;
}

void resetPrintColumnsCache() {
    PrintColumnsCache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.valid = false;
    c.key.clear();
    c.value = PrintColumnsRead{};
}

}  // namespace zlv::core
