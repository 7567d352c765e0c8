#pragma once
// Command 255 reads one named parameter of the register ("Block24h",
// "DFR_needed", "valVat" with an index ...). The request texts, the parse of
// the answer, the record of one read, index discovery and the log line of a
// read. Every read is one read-only exchange; nothing here retries or sends
// anything but command 255.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/app_config.h"
#include "device/datecs/command_exchange.h"

namespace zlv::core {

// The parameters this system reads; the names are sent exactly as written.
enum class DeviceParameter : std::int32_t {
    valVat = 0,
    Unit_name = 1,
    PayName = 2,
    Block24h = 3,
    DFR_needed = 4,
    Fiscalized = 5,
};

enum class DeviceParameterReadStatus : std::int32_t { Unavailable = 0, Success = 1, DeviceError = 2, OutOfRange = 3 };
// "Success", "DeviceError", "OutOfRange"; "Unavailable" for anything else.
std::string deviceParameterReadStatusName(DeviceParameterReadStatus status);

// A parameter read as a boolean: Off when the register answered exactly "0",
// On for exactly "1".
enum class DeviceParameterFlag : std::int32_t { Unknown = 0, Off = 1, On = 2 };

struct DeviceParameterAnswer {
    DeviceParameter parameter = DeviceParameter::valVat;
    std::optional<std::int32_t> index;
    DeviceParameterReadStatus status = DeviceParameterReadStatus::Unavailable;
    std::string value;
    bool valuePresent = false;  // read as a successful answer (the value may still be empty)
    std::optional<std::int32_t> errorCode;
};

struct DeviceParameterRead {
    bool exchangeOk = false;
    bool commandAllowed = false;  // the request passed the exchange's check and was sent
    std::int32_t commandCode = 255;
    std::string requestData;
    bool readOnlyRequest = false;
    std::string responseData;  // answer data bytes as text; empty when no frame was parsed
    DeviceParameterAnswer answer;
    DeviceParameterFlag flag = DeviceParameterFlag::Unknown;  // set by readDeviceParameter only
};

// The name of the parameter; empty for a value outside the enumeration.
std::string deviceParameterName(DeviceParameter parameter);
// Name and three TABs ("Block24h\t\t\t"); three TABs alone for an unknown value.
std::string deviceParameterRequestText(DeviceParameter parameter);
// "valVat\t3\t\t" for the indexed parameters and an index of 0 or more.
std::optional<std::string> indexedParameterRequestText(DeviceParameter parameter, std::int32_t index);

// Trimmed, an optional sign, digits only, within 32 bits; out is left alone
// on false.
bool parseTrimmedWholeInt(std::string_view text, std::int32_t& out);
// TAB ends a field, CR and LF are dropped; always at least one field.
std::vector<std::string> splitParameterAnswerFields(std::string_view text);
DeviceParameterAnswer parseDeviceParameterAnswer(DeviceParameter parameter, std::optional<std::int32_t> index,
                                                 std::string_view data);
// The flag a successful answer with code 0 gives: "0" Off, "1" On.
DeviceParameterFlag deviceParameterFlagOf(const DeviceParameterAnswer& answer);

device::datecs::DatecsCommandExchangeRequest makeDeviceParameterRequest(const AppConfig& config,
                                                                        DeviceParameter parameter,
                                                                        const std::string& tag);
DeviceParameterRead readDeviceParameter(const AppConfig& config, DeviceParameter parameter, const std::string& tag);
DeviceParameterRead readDfrNeeded(const AppConfig& config, const std::string& tag);
DeviceParameterRead readFiscalized(const AppConfig& config, const std::string& tag);

// One read per index from 0 to lastIndex, whatever the earlier answers were.
void discoverParameterValues(const AppConfig& config, DeviceParameter parameter, std::int32_t lastIndex,
                             const std::string& tag, std::vector<std::int32_t>& commandCodes,
                             std::vector<std::string>& requestTexts, std::vector<DeviceParameterAnswer>& answers);

// True when any code is unknown to the catalog or not catalogued as
// read-only (every command that may change fiscal state is among them).
bool hasNonReadOnlyCommand(const std::vector<std::int32_t>& commandCodes);

// Backslash, TAB, CR and LF written as \\, \t, \r and \n.
std::string escapeDeviceLogValue(std::string_view text);
// "<name>: status=... result=... value=..." and " parsed=unknown" when the
// flag is Unknown.
std::string formatDeviceParameterLine(std::string_view name, const DeviceParameterRead& read);

}  // namespace zlv::core
