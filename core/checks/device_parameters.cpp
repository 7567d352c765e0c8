/*
 * Builds the payload for a named parameter, sends it through one exchange and turns the answer
 * text into a status, an error code and a value. Single reads pass through readDeviceParameter,
 * which adds the on/off flag after the parse; discovery repeats the same request and parse for
 * each index and appends to the caller's lists. A failed exchange is not thrown or reported
 * separately by the parser: it arrives as empty text and ends as Unavailable. No state is kept
 * between calls.
 */
#include "core/checks/device_parameters.h"

#include <limits>

#include "core/checks/exchange_answer.h"
#include "core/util/text.h"
#include "device/datecs/command_catalog.h"
#include "device/datecs/error_codes.h"

namespace zlv::core {

namespace dd = device::datecs;

std::string deviceParameterReadStatusName(DeviceParameterReadStatus status) {
    switch (status) {
        case DeviceParameterReadStatus::Success: return "Success";
        case DeviceParameterReadStatus::DeviceError: return "DeviceError";
        case DeviceParameterReadStatus::OutOfRange: return "OutOfRange";
        default: return "Unavailable";
    }
}

// These names go into the request payload, so a new enumerator needs its case here; without one
// its request would carry no name.
std::string deviceParameterName(DeviceParameter parameter) {
    switch (parameter) {
        case DeviceParameter::valVat: return "valVat";
        case DeviceParameter::Unit_name: return "Unit_name";
        case DeviceParameter::PayName: return "PayName";
        case DeviceParameter::Block24h: return "Block24h";
        case DeviceParameter::DFR_needed: return "DFR_needed";
        case DeviceParameter::Fiscalized: return "Fiscalized";
    }
    return {};
}

std::string deviceParameterRequestText(DeviceParameter parameter) { return deviceParameterName(parameter) + "\t\t\t"; }

std::optional<std::string> indexedParameterRequestText(DeviceParameter parameter, std::int32_t index) {
    const bool indexed = parameter == DeviceParameter::valVat || parameter == DeviceParameter::Unit_name ||
                         parameter == DeviceParameter::PayName;
    // The other parameters take no index; asking for one, or passing a negative index, gives no
    // request text at all.
    if (!indexed || index < 0) return std::nullopt;
    return deviceParameterName(parameter) + "\t" + std::to_string(index) + "\t\t";
}

bool parseTrimmedWholeInt(std::string_view text, std::int32_t& out) {
    const std::string t = trimAsciiWhitespace(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }
    // Empty text and a sign on its own are refused here.
    if (i == t.size()) return false;
    std::int64_t value = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        value = value * 10 + (t[i] - '0');
        // The limit is one above the 32-bit maximum because the sign is applied later: 2147483648
        // must get through for "-2147483648" to parse. Stopping here also keeps a long run of
        // digits from overflowing the 64-bit value.
        if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return false;
    }
    if (negative) value = -value;
    // This refuses the one value the loop let through too generously, a positive 2147483648.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    out = static_cast<std::int32_t>(value);
    return true;
}

// A trailing TAB opens one more, empty field: "0\t1\t\r\n" gives "0", "1" and "".
std::vector<std::string> splitParameterAnswerFields(std::string_view text) {
    std::vector<std::string> fields(1);
    for (const char c : text) {
        if (c == '\t') {
            fields.emplace_back();
        } else if (c != '\r' && c != '\n') {
            fields.back().push_back(c);
        }
    }
    return fields;
}

// Accepts two answer shapes. When the first field is a whole number it is the result code and the
// second field is the value: "0\t1\t" gives code 0 and value "1". When it is anything else, that
// field is itself the value and no code is stored.
DeviceParameterAnswer parseDeviceParameterAnswer(DeviceParameter parameter, std::optional<std::int32_t> index,
                                                 std::string_view data) {
    DeviceParameterAnswer answer;
    answer.parameter = parameter;
    answer.index = index;
    while (!data.empty() && (data.front() == '\r' || data.front() == '\n')) data.remove_prefix(1);
    while (!data.empty() && (data.back() == '\r' || data.back() == '\n')) data.remove_suffix(1);
    // Nothing but line breaks, or no data at all, leaves the defaults: Unavailable, no code and no
    // value.
    if (data.empty()) return answer;
    const std::vector<std::string> fields = splitParameterAnswerFields(data);
    std::int32_t code = 0;
    // A lone number is read as a code, never as a value: "1" by itself becomes an error, not the
    // setting 1.
    if (parseTrimmedWholeInt(fields[0], code)) {
        answer.errorCode = code;
        if (code != 0) {
            answer.status = code == dd::kErrParameterOutOfRange ? DeviceParameterReadStatus::OutOfRange
                                                                : DeviceParameterReadStatus::DeviceError;
            return answer;
        }
        answer.status = DeviceParameterReadStatus::Success;
        answer.valuePresent = true;
        // A bare "0" is a success with an empty value.
        if (fields.size() >= 2) answer.value = fields[1];
        return answer;
    }
    answer.status = DeviceParameterReadStatus::Success;
    answer.valuePresent = true;
    answer.value = fields[0];
    return answer;
}

DeviceParameterFlag deviceParameterFlagOf(const DeviceParameterAnswer& answer) {
    // An empty optional compares unequal to 0, so an answer that came without a result code also
    // gives Unknown, even if its value is "0" or "1". The value itself is compared untrimmed.
    if (answer.status != DeviceParameterReadStatus::Success || answer.errorCode != 0 || !answer.valuePresent) {
        return DeviceParameterFlag::Unknown;
    }
    if (answer.value == "0") return DeviceParameterFlag::Off;
    if (answer.value == "1") return DeviceParameterFlag::On;
    return DeviceParameterFlag::Unknown;
}

namespace {

dd::DatecsCommandExchangeRequest parameterRequest(const AppConfig& config, const std::string& tag,
                                                  std::string payload) {
    dd::DatecsCommandExchangeRequest request;
    request.settings = config;
    request.origin = tag;
    request.commandCode = dd::kCmdVariablesDiagnostics;
    request.payload = std::move(payload);
    // Every parameter request carries this permission, and readParameterWith copies it into the
    // record as readOnlyRequest.
    request.allowAnyReadOnlyCommand = true;
    return request;
}

// Fills the record from the request and the result whether or not the exchange worked, so a failed
// read still shows what was asked. The flag stays Unknown here; the caller derives it from the
// answer.
DeviceParameterRead readParameterWith(const dd::DatecsCommandExchangeRequest& request, DeviceParameter parameter) {
    DeviceParameterRead read;
    read.commandCode = request.commandCode;
    read.requestData = request.payload;
    read.readOnlyRequest = request.allowAnyReadOnlyCommand;
    const dd::DatecsCommandExchangeResult result = dd::exchangeDatecsCommand(request);
    read.exchangeOk = result.ok;
    read.commandAllowed = exchangeCommandSent(result);
    read.responseData = exchangeResponseDataText(result);
    read.answer = parseDeviceParameterAnswer(parameter, std::nullopt, read.responseData);
    return read;
}

}  // namespace

dd::DatecsCommandExchangeRequest makeDeviceParameterRequest(const AppConfig& config, DeviceParameter parameter,
                                                            const std::string& tag) {
    return parameterRequest(config, tag, deviceParameterRequestText(parameter));
}

DeviceParameterRead readDeviceParameter(const AppConfig& config, DeviceParameter parameter, const std::string& tag) {
    DeviceParameterRead read = readParameterWith(makeDeviceParameterRequest(config, parameter, tag), parameter);
    read.flag = deviceParameterFlagOf(read.answer);
    return read;
}

DeviceParameterRead readDfrNeeded(const AppConfig& config, const std::string& tag) {
    return readDeviceParameter(config, DeviceParameter::DFR_needed, tag);
}

DeviceParameterRead readFiscalized(const AppConfig& config, const std::string& tag) {
    return readDeviceParameter(config, DeviceParameter::Fiscalized, tag);
}

// Each index sent adds one entry to all three lists, failed exchanges included. Lists that start
// with equal lengths therefore stay aligned, and entries at the same position belong to the same
// request. Earlier contents are kept, and a negative lastIndex sends nothing.
void discoverParameterValues(const AppConfig& config, DeviceParameter parameter, std::int32_t lastIndex,
                             const std::string& tag, std::vector<std::int32_t>& commandCodes,
                             std::vector<std::string>& requestTexts, std::vector<DeviceParameterAnswer>& answers) {
    for (std::int32_t index = 0; index <= lastIndex; ++index) {
        const std::optional<std::string> text = indexedParameterRequestText(parameter, index);
        // For a parameter that takes no index this skips every round, so nothing is sent or
        // recorded.
        if (!text) continue;
        const dd::DatecsCommandExchangeResult result = dd::exchangeDatecsCommand(parameterRequest(config, tag, *text));
        commandCodes.push_back(dd::kCmdVariablesDiagnostics);
        requestTexts.push_back(*text);
        answers.push_back(parseDeviceParameterAnswer(parameter, index, exchangeResponseDataText(result)));
    }
}

// An empty list gives false.
bool hasNonReadOnlyCommand(const std::vector<std::int32_t>& commandCodes) {
    for (const std::int32_t code : commandCodes) {
        if (dd::isDatecsCommandNotReadOnly(code)) return true;
    }
    return false;
}

std::string escapeDeviceLogValue(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            // The backslash must be doubled as well, or a real TAB and the two characters "\t" in
            // the data would look the same in the log.
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default: out.push_back(c); break;
        }
    }
    return out;
}

std::string formatDeviceParameterLine(std::string_view name, const DeviceParameterRead& read) {
    std::string line(name);
    line += ": status=" + deviceParameterReadStatusName(read.answer.status);
    // "-" marks an answer without a result code, which differs from result=0.
    line += " result=" + (read.answer.errorCode ? std::to_string(*read.answer.errorCode) : std::string("-"));
    // Escaping keeps a value with line breaks on a single log line.
    line += " value=" + escapeDeviceLogValue(read.answer.value);
    if (read.flag == DeviceParameterFlag::Unknown) line += " parsed=unknown";
    return line;
}

}  // namespace zlv::core
