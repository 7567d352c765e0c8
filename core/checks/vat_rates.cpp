/*
 * Reads the seven VAT rates with one command 50 exchange and turns the answer text into typed
 * entries. The text is split at TABs, the place where the seven rates begin is located, and each
 * of those fields is converted to hundredths and given a state. Parsing needs no device, so an
 * answer text can be parsed on its own; the reading function then adds the exchange's outcome and
 * may withdraw the parser's ok.
 */
#include "core/checks/vat_rates.h"

#include <limits>

#include "core/checks/exchange_answer.h"
#include "core/util/text.h"
#include "device/datecs/command_codes.h"
#include "device/datecs/hex_text.h"

namespace zlv::core {

namespace dd = device::datecs;

namespace {

bool allDigits(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Decimal digits as a value, refusing anything beyond the limit.
bool digitsWithin(std::string_view digits, std::int64_t limit, std::int64_t& out) {
    // The limit is tested after every digit, so a long digit string is refused before the 64-bit
    // value can overflow. Callers must have checked that the text holds digits only.
    std::int64_t v = 0;
    for (const char c : digits) {
        v = v * 10 + (c - '0');
        if (v > limit) return false;
    }
    out = v;
    return true;
}

}  // namespace

bool containsDecimalPoint(std::string_view text) { return text.find('.') != std::string_view::npos; }

std::vector<std::string> splitVatAnswerFields(std::string_view text) {
    std::vector<std::string> fields;
    if (text.empty()) return fields;
    // One field is opened before the loop, so a text without a TAB still gives one field. Empty
    // fields in the middle are kept because rates are found by position.
    fields.emplace_back();
    for (const char c : text) {
        if (c == '\t') {
            fields.emplace_back();
        } else {
            fields.back().push_back(c);
        }
    }
    while (!fields.empty() && fields.back().empty()) fields.pop_back();
    return fields;
}

// On failure out keeps its old value. Text with a point and text without one follow different
// rules, since only the latter can carry a sign or a bare code such as 10001.
bool parseVatRateText(std::string_view text, std::int32_t& out) {
    const std::string t = trimAsciiWhitespace(text);
    if (t.empty()) return false;
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    const std::size_t dot = t.find('.');
    if (dot != std::string::npos) {
        // An empty integer part reads as 0 (".5"); one or two fraction digits
        // ("7.5" is 7.50, "20." is 20.00).
        const std::string_view integer = std::string_view(t).substr(0, dot);
        const std::string_view fraction = std::string_view(t).substr(dot + 1);
        if (fraction.size() > 2 || !allDigits(integer) || !allDigits(fraction)) return false;
        std::int64_t whole = 0, frac = 0;
        // An integer part too long for 32-bit hundredths is unreadable, never wrapped.
        if (!digitsWithin(integer, kMax / 100, whole) || !digitsWithin(fraction, 99, frac)) return false;
        // A single fraction digit means tenths: "7.5" gives 7 and 5, the 5 becomes 50, and the
        // result is 750.
        if (fraction.size() == 1) frac *= 10;
        const std::int64_t value = whole * 100 + frac;
        // Still needed after the limit on the integer part: 21474836.99 passes that limit but
        // makes 2147483699, beyond 2147483647.
        if (value > kMax) return false;
        out = static_cast<std::int32_t>(value);
        return true;
    }
    std::size_t i = 0;
    bool negative = false;
    if (t[0] == '+' || t[0] == '-') {
        negative = t[0] == '-';
        i = 1;
    }
    const std::string_view digits = std::string_view(t).substr(i);
    if (digits.empty() || !allDigits(digits)) return false;
    std::int64_t value = 0;
    // A minus sign is accepted only before zero, so "-0" reads as 0 and "-5" is unreadable.
    if (!digitsWithin(digits, 999999, value) || (negative && value != 0)) return false;
    if (value == 10000 || value == 10001) {
        out = static_cast<std::int32_t>(value);
        return true;
    }
    // Up to 99 the number is whole percent and is scaled; from 100 it is taken as hundredths
    // already. So "19" and "1900" both give 1900.
    if (value <= 99) {
        out = static_cast<std::int32_t>(value * 100);
        return true;
    }
    out = static_cast<std::int32_t>(value);
    return true;
}

// Returns the index of the first rate. 0 is also the fallback when no layout is recognised, so it
// does not prove that rates were found; the caller's own parsing decides that.
std::size_t findVatRatesStart(const std::vector<std::string>& fields) {
    if (fields.size() < 7) return 0;
    auto plainNumber = [](const std::string& f) { return !f.empty() && !containsDecimalPoint(f) && allDigits(f); };
    // Two plain numbers ahead of seven rates make nine fields, and the point in the third field
    // marks where the rates start.
    if (fields.size() >= 9 && plainNumber(fields[0]) && plainNumber(fields[1]) && containsDecimalPoint(fields[2])) {
        return 2;
    }
    for (std::size_t i = 0; i + 7 <= fields.size(); ++i) {
        // A run must start on a field with a point. A leading plain number such as "5" would
        // itself parse as a rate and shift the groups by one.
        if (fields[i].empty() || !containsDecimalPoint(fields[i])) continue;
        bool run = true;
        for (std::size_t k = 0; k < 7 && run; ++k) {
            std::int32_t v = 0;
            run = parseVatRateText(fields[i + k], v) && v <= 10001;
        }
        if (run) return i;
    }
    return 0;
}

VatRatesRead parseVatRatesAnswer(std::string_view data) {
    VatRatesRead read;
    read.raw = std::string(data);
    // Letters A to G and numbers 1 to 7 are set before any return, so even a failed read has
    // labelled entries.
    for (std::size_t k = 0; k < 7; ++k) {
        read.taxes[k].letter = static_cast<char>('A' + k);
        read.taxes[k].number = static_cast<std::int32_t>(k + 1);
    }
    const std::vector<std::string> fields = splitVatAnswerFields(data);
    if (fields.size() < 7) {
        read.message = "command 50 answer needs TaxA..TaxG fields";
        return read;
    }
    const std::size_t start = findVatRatesStart(fields);
    bool complete = true;
    for (std::size_t k = 0; k < 7; ++k) {
        VatRateEntry& entry = read.taxes[k];
        entry.text = start + k < fields.size() ? trimAsciiWhitespace(fields[start + k]) : std::string();
        std::int32_t value = 0;
        if (parseVatRateText(entry.text, value)) {
            entry.hundredths = value;
            if (value == 10001) {
                entry.state = VatRateState::Disabled;
            } else if (value == 10000) {
                entry.state = VatRateState::Exempt;
            } else if (value >= 0 && value <= 9999) {
                entry.state = VatRateState::Enabled;
            } else {
                // The number parsed but is neither a rate up to 99.99 % nor one of the two codes,
                // for example 10002. Its hundredths stay in the entry.
                entry.state = VatRateState::Invalid;
            }
        } else {
            entry.state = VatRateState::Invalid;
        }
        // One bad field makes the whole answer incomplete, yet the remaining entries are still
        // filled in.
        if (entry.state == VatRateState::Invalid) complete = false;
    }
    read.parsed = read.ok = complete;
    read.message = complete ? "command 50 TaxA..TaxG parsed" : "command 50 TaxA..TaxG parse incomplete";
    return read;
}

VatRatesRead readVatRates(const AppConfig& config, const std::string& tag) {
    dd::DatecsCommandExchangeRequest request;
    request.settings = config;
    request.origin = tag;
    request.commandCode = dd::kCmdVatRates;
    request.allowAnyReadOnlyCommand = true;
    const dd::DatecsCommandExchangeResult result = dd::exchangeDatecsCommand(request);
    // Parsing comes first because it creates the whole result; the exchange fields are then set on
    // top of it.
    VatRatesRead read = parseVatRatesAnswer(exchangeResponseDataText(result));
    read.exchange = result;
    read.exchanged = result.ok || result.parseOk;
    read.commandAllowed = exchangeCommandSent(result);
    read.txHex = dd::hexBytesText(result.session.txBytes);
    read.rxHex = dd::hexBytesText(result.session.rxBytes);
    // The exchange's own message, when there is one, replaces the parser's.
    if (!result.message.empty()) read.message = result.message;
    // The parser set ok from the text alone, so it is withdrawn here unless the command was also
    // sent and exchanged.
    if (!read.commandAllowed || !read.exchanged || !read.parsed) read.ok = false;
    return read;
}

}  // namespace zlv::core
