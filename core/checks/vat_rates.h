#pragma once
// Command 50: the register's seven VAT rates, tax groups A to G, read as
// hundredths of a percent with their state.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/app_config.h"
#include "device/datecs/command_exchange.h"

namespace zlv::core {

enum class VatRateState : std::int32_t { Enabled = 0, Exempt = 1, Disabled = 2, Invalid = 3 };

struct VatRateEntry {
    char letter = 'A';
    std::int32_t number = 1;
    VatRateState state = VatRateState::Invalid;
    std::int32_t hundredths = 0;  // 1900 is 19.00 %; 10000 exempt, 10001 disabled
    std::string text;             // the answer field, trimmed
};

struct VatRatesRead {
    bool ok = false;
    bool exchanged = false;
    bool parsed = false;
    bool commandAllowed = false;
    std::string raw;
    std::string txHex;
    std::string rxHex;
    std::string message;
    std::array<VatRateEntry, 7> taxes{};
    device::datecs::DatecsCommandExchangeResult exchange;
};

VatRatesRead readVatRates(const AppConfig& config, const std::string& tag);
VatRatesRead parseVatRatesAnswer(std::string_view data);
// TAB-separated fields, trailing empty fields dropped.
std::vector<std::string> splitVatAnswerFields(std::string_view text);
std::size_t findVatRatesStart(const std::vector<std::string>& fields);
// A rate text in hundredths ("19" 1900, "7.5" 750, "10001" disabled); a value
// whose hundredths would not fit 32 bits is unreadable.
bool parseVatRateText(std::string_view text, std::int32_t& out);
bool containsDecimalPoint(std::string_view text);

}  // namespace zlv::core
