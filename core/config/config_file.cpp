/*
 * Reads, checks, writes and masks the key=value settings text behind an AppConfig.
 * loadAppConfigFile starts from the defaults, splits the file into lines and passes each pair to
 * applyConfigValue, which updates fields and appends messages, so a bad line never ends the load.
 * Rules that need the whole record are in validateAppConfig, a separate call that the loader does
 * not make. serializeAppConfig produces the text for both the masked view and the default file, so
 * a new key has to be added there and in applyConfigValue to survive a write and a reload.
 */
#include "core/config/config_file.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <system_error>

#include "core/config/device_link_names.h"
#include "core/config/print_columns.h"
#include "core/config/register_limits.h"
#include "core/files/atomic_file.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "platform/file_io.h"

namespace zlv::core {

namespace {

// Reading, writing and masking share this one spelling. If the writer used another,
// formatConfigMasked would not find the line it has to mask.
constexpr std::string_view kPasswordKey = "datecsOperatorPassword";

// The leading dot is required, so ".txt" passes and "txt" fails. Both path separators are refused
// on every platform, which keeps an extension from adding a folder level to a file name.
bool isValidExtension(const std::string& ext) {
    return !ext.empty() && ext[0] == '.' && ext.find('/') == std::string::npos && ext.find('\\') == std::string::npos;
}

// The "error:" prefix is what isConfigErrorIssue tests for. The rejected value is quoted in full,
// so the password key must not report through here.
void addBad(std::vector<std::string>& messages, std::string_view key, std::string_view value) {
    messages.push_back("error: invalid " + std::string(key) + " value: " + std::string(value));
}

// Integer keys: how a value must look to be taken.
enum class IntRule { Positive, PortNumber, Range0To1000, Range0To65535, NonNegative, AtLeastOne };

// PortNumber refuses 0 while Range0To65535 takes it: tcpPort=0 is an error, drawerImpulseMs=0 is
// stored.
bool intAccepted(IntRule rule, std::int32_t v) {
    switch (rule) {
        case IntRule::Positive: return v > 0;
        case IntRule::PortNumber: return v > 0 && v <= 65535;
        case IntRule::Range0To1000: return v >= 0 && v <= 1000;
        case IntRule::Range0To65535: return v >= 0 && v <= 65535;
        case IntRule::NonNegative: return v >= 0;
        case IntRule::AtLeastOne: return v >= 1;
    }
    // Reached only when rule holds a value outside the enumerators; such a rule accepts nothing.
    return false;
}

// Parses into a local first, so the field changes only when the text is a whole number and the
// rule accepts it. With tcpPort=70000 the parse succeeds, PortNumber refuses 70000 as above 65535,
// the field keeps its earlier value and the message reads "error: invalid tcpPort value: 70000".
// messageKey is separate from the key in the file so that an alias can be reported under its main
// name.
void applyInt(std::int32_t& field, IntRule rule, std::string_view messageKey, std::string_view value,
              std::vector<std::string>& messages) {
    std::int32_t v = 0;
    if (parseWholeInt(value, v) && intAccepted(rule, v)) {
        field = v;
    } else {
        addBad(messages, messageKey, value);
    }
}

// The parser's own error text is dropped in favour of addBad, which names the key and the value.
// The field keeps its earlier value on a failure.
void applyBool(bool& field, std::string_view key, std::string_view value, std::vector<std::string>& messages) {
    bool b = false;
    std::string error;
    if (parseConfigBool(value, b, error)) {
        field = b;
    } else {
        addBad(messages, key, value);
    }
}

// The line feed goes before each line except the first, so the finished text has no line end after
// its last line. A caller that needs one adds it. Values are written as they are, without quoting
// or escaping.
void appendLine(std::string& out, std::string_view key, std::string_view value) {
    if (!out.empty()) out.push_back('\n');
    out.append(key);
    out.push_back('=');
    out.append(value);
}

std::string boolText(bool b) { return b ? "true" : "false"; }

// A malformed line as the warning shows it. One whose key part (up to the
// first blank, TAB or ":", after a byte-order mark) names a password in any
// spelling or case is a password with its "=" mistyped: everything after the
// word "password" is masked, as in the masked view.
std::string shownMalformedLine(const std::string& line) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    constexpr std::string_view kWord = "password";
    // The mark is skipped when looking for the key part, and a masked result leaves it out. A line
    // returned unmasked still has it.
    const std::size_t start = line.compare(0, kBom.size(), kBom) == 0 ? kBom.size() : 0;
    const std::size_t keyEnd = std::min(line.find_first_of(" \t:", start), line.size());
    const std::size_t at = asciiLower(std::string_view(line).substr(start, keyEnd - start)).find(kWord);
    if (at == std::string::npos) return line;
    // For "datecsOperatorPassword 1234" the word is found at 14, so cut is 14 + 8 = 22. The first
    // 22 characters stay readable and the remaining 5, the blank included, become "*****".
    const std::size_t cut = start + at + kWord.size();
    return line.substr(start, cut - start) + std::string(line.size() - cut, '*');
}

}  // namespace

// Separates errors from warnings among the messages of a load. The problems that validateAppConfig
// words itself carry no such prefix, so this test must not be used to decide whether they matter.
bool isConfigErrorIssue(std::string_view issue) { return issue.size() >= 6 && issue.substr(0, 6) == "error:"; }

// Case and surrounding blanks do not count, so " YES " gives true. Empty text is a failure. On a
// failure value is left untouched and error is set; on success error is cleared, so a caller may
// reuse the same string.
bool parseConfigBool(std::string_view text, bool& value, std::string& error) {
    const std::string t = asciiLower(trimAsciiWhitespace(text));
    if (t == "true" || t == "1" || t == "yes") {
        value = true;
    } else if (t == "false" || t == "0" || t == "no") {
        value = false;
    } else {
        error = "invalid boolean value";
        return false;
    }
    error.clear();
    return true;
}

// Handles one pair. Key names are compared exactly, case included. A repeated key overwrites the
// earlier value, and a refused repeat leaves the earlier one standing. Plain text fields are
// stored even when empty, and a rule such as "must not be empty" is applied only by
// validateAppConfig. outputFormatSeen carries state from line to line, so the caller must pass the
// same variable for the whole file and start it at false.
void applyConfigValue(AppConfig& c, std::string_view key, std::string_view value, std::vector<std::string>& messages,
                      bool& outputFormatSeen) {
    const std::string v(value);
    if (key == "inputFolder") {
        c.inputFolder = v;
    } else if (key == "outputFolder") {
        c.outputFolder = v;
    } else if (key == "logFolder") {
        c.logFolder = v;
    } else if (key == "inputExtension") {
        c.inputExtension = v;
    } else if (key == "outputExtension") {
        c.outputExtension = v;
    } else if (key == "appendDateTimeToOutput") {
        applyBool(c.appendDateTimeToOutput, key, value, messages);
    } else if (key == "outputDateTimeFormat") {
        c.outputDateTimeFormat = v;
    } else if (key == "processingMode") {
        // Mode names must match in case: "dryrun" is reported as invalid and the mode stays as it
        // was.
        const std::string t = trimAsciiWhitespace(value);
        if (t == "DryRun") {
            c.processingMode = ProcessingMode::DryRun;
        } else if (t == "RealDeviceDisabled") {
            c.processingMode = ProcessingMode::RealDeviceDisabled;
        } else {
            addBad(messages, key, value);
        }
    } else if (key == "createMissingFolders") {
        applyBool(c.createMissingFolders, key, value, messages);
    } else if (key == "overwriteOutput") {
        applyBool(c.overwriteOutput, key, value, messages);
    } else if (key == "outFileMode") {
        if (const std::optional<OutFileMode> mode = parseOutFileMode(value)) {
            // Stores the name of the parsed mode rather than the text from the file, so later code
            // compares against one spelling. unitMode below is treated the same way.
            c.outFileMode = outFileModeName(*mode);
        } else {
            addBad(messages, key, value);
        }
    } else if (key == "moveProcessedInput") {
        applyBool(c.moveProcessedInput, key, value, messages);
    } else if (key == "archiveFolder") {
        c.archiveFolder = v;
    } else if (key == "errorFolder") {
        c.errorFolder = v;
    } else if (key == "deviceManufacturer") {
        c.deviceManufacturer = v;
    } else if (key == "deviceModel") {
        c.deviceModel = v;
    } else if (key == "deviceProfile") {
        c.deviceProfile = v;
    } else if (key == "connectionType") {
        bool ok = false;
        const auto kind = device::datecs::parseConnectionKind(v, ok);
        if (ok) {
            c.connectionType = kind;
        } else {
            addBad(messages, key, value);
        }
    } else if (key == "comPort") {
        c.comPort = v;
    } else if (key == "tcpHost") {
        c.tcpHost = v;
    } else if (key == "tcpPort") {
        applyInt(c.tcpPort, IntRule::PortNumber, key, value, messages);
    } else if (key == "baudRate") {
        applyInt(c.baudRate, IntRule::Positive, key, value, messages);
    } else if (key == "datecsProtocolVariant") {
        c.datecsProtocolVariant = v;
    } else if (key == "datecsFiscalFrameMode") {
        c.datecsFiscalFrameMode = trimAsciiWhitespace(value);
    } else if (key == "datecsOutDeviceNumberOverride") {
        c.datecsOutDeviceNumberOverride = trimAsciiWhitespace(value);
    } else if (key == "outputFormat") {
        const std::string t = trimAsciiWhitespace(value);
        if (t == "OlvetraLike") {
            c.outputFormat = OutputFormat::OlvetraLike;
            // Set only for an accepted value. After a misspelled outputFormat, a later
            // diagnosticOutputFormat=true still takes effect.
            outputFormatSeen = true;
        } else if (t == "Diagnostic") {
            c.outputFormat = OutputFormat::Diagnostic;
            outputFormatSeen = true;
        } else {
            addBad(messages, key, value);
        }
    } else if (key == "diagnosticOutputFormat") {
        bool b = false;
        std::string error;
        if (!parseConfigBool(value, b, error)) {
            addBad(messages, key, value);
        } else if (b) {
            // Makes outputFormat win in either order. If it came first, the alias is ignored with
            // a warning; if the alias came first, it sets Diagnostic and a later valid
            // outputFormat overwrites that. diagnosticOutputFormat=false changes nothing, so it
            // cannot undo outputFormat=Diagnostic.
            if (outputFormatSeen) {
                messages.emplace_back(
                    "warning: diagnosticOutputFormat=true ignored because outputFormat was already set");
            } else {
                c.outputFormat = OutputFormat::Diagnostic;
            }
        }
    } else if (key == "outDeviceNumber") {
        c.outDeviceNumber = v;
    } else if (key == "outDeviceIndex") {
        applyInt(c.outDeviceIndex, IntRule::Positive, key, value, messages);
    } else if (key == "datecsOperatorNo" || key == "datecsOperatorNumber") {
        // Both spellings set one field, and a bad value is reported as datecsOperatorNo whichever
        // was used.
        applyInt(c.datecsOperatorNo, IntRule::Positive, "datecsOperatorNo", value, messages);
    } else if (key == kPasswordKey) {
        // The password is stored even when it holds a control character; the error is added beside
        // it and validateAppConfig finds the same problem again. The message is a fixed text
        // without the value, so the password does not get into the messages.
        c.datecsOperatorPassword = v;
        if (operatorPasswordHasControlCharacter(v)) {
            messages.push_back("error: " + std::string(kOperatorPasswordControlMessage));
        }
    } else if (key == "datecsTillNumber") {
        applyInt(c.datecsTillNumber, IntRule::Positive, key, value, messages);
    } else if (key == "enableCommand350") {
        applyBool(c.enableCommand350, key, value, messages);
    } else if (key == "interCommandDelayMs") {
        applyInt(c.interCommandDelayMs, IntRule::Range0To1000, key, value, messages);
    } else if (key == "drawerImpulseMs") {
        applyInt(c.drawerImpulseMs, IntRule::Range0To65535, key, value, messages);
    } else if (key == "logMode") {
        c.logMode = v;
    } else if (key == "datecsDefaultDepartment") {
        applyInt(c.datecsDefaultDepartment, IntRule::NonNegative, key, value, messages);
    } else if (key == "datecsDefaultUnit" || key == "defaultUnit") {
        // Either key sets both fields, which keeps them equal after a load. When a file has both
        // keys, the later line decides.
        c.datecsDefaultUnit = v;
        c.defaultUnit = v;
    } else if (key == "unitMode") {
        const UnitModeParse r = parseUnitMode(value);
        if (r.ok) {
            c.unitMode = unitModeName(r.mode);
        } else {
            addBad(messages, key, value);
        }
    } else if (key == "unitMarker") {
        c.unitMarker = v;
    } else if (key == "unitMaxLength") {
        applyInt(c.unitMaxLength, IntRule::AtLeastOne, key, value, messages);
    } else if (key == "serialSetupMode") {
        device::datecs::SerialSetupMode mode{};
        std::string warning;
        if (device::datecs::parseSerialSetupMode(value, mode, warning)) {
            if (!warning.empty()) messages.push_back("warning: " + warning);
        } else {
            messages.push_back("warning: invalid serialSetupMode value: " + v + "; using KnownGoodV030");
        }
        // Runs after a refused value too, so the field receives a mode name and not the text from
        // the file. A bad value here is only a warning, unlike the other checked keys.
        c.serialSetupMode = device::datecs::serialSetupModeName(mode);
    } else {
        // Shows the key but not the value, so a password under a misspelled key is not repeated in
        // the message.
        messages.push_back("warning: unknown config key: " + std::string(key));
    }
}

// Empties messages first, so anything the caller collected earlier in that list is lost. On a
// failed read it returns the plain defaults, and only the messages tell that apart from a file
// that was read.
AppConfig loadAppConfigFile(const std::filesystem::path& path, std::vector<std::string>& messages) {
    messages.clear();
    AppConfig config = defaultAppConfig();
    std::string bytes;
    bool opened = false;
    std::uint32_t code = 0;
    if (!platform::readFileBytes(path, bytes, opened, code)) {
        // A folder is a failed open in every build.
        if (!opened && (code == 2 || code == 3)) {
            messages.push_back("error: config file not found: " + pathToUtf8(path));
        } else {
            messages.push_back("error: failed to open config file: " + pathToUtf8(path));
        }
        return config;
    }
    std::istringstream in(bytes);
    bool outputFormatSeen = false;
    std::string line;
    while (std::getline(in, line)) {
        const std::string trimmed = trimAsciiWhitespace(line);
        // "#" starts a comment only as the first character of the trimmed line. Later in a line it
        // belongs to the value: "comPort=COM3 # till" stores "COM3 # till".
        if (trimmed.empty() || trimmed[0] == '#') continue;
        // Splits at the first "=", so a value may contain more of them: "tcpHost=a=b" gives the
        // value "a=b".
        const std::size_t eq = trimmed.find('=');
        if (eq == std::string::npos) {
            messages.push_back("warning: skipping malformed config line: " + shownMalformedLine(trimmed));
            continue;
        }
        const std::string key = trimAsciiWhitespace(std::string_view(trimmed).substr(0, eq));
        const std::string value = trimAsciiWhitespace(std::string_view(trimmed).substr(eq + 1));
        if (key.empty()) {
            messages.emplace_back("warning: skipping config line with empty key");
            continue;
        }
        applyConfigValue(config, key, value, messages, outputFormatSeen);
    }
    if (in.bad()) {
        messages.push_back("error: failed to read config file: " + pathToUtf8(path));
    }
    return config;
}

// The number in the text is the capacity for the chosen QR size, not the length of the data that
// was too long.
std::string qrDataTooLongProblem(std::size_t capacity) {
    return std::string(kQrDataTooLongPrefix) + std::to_string(capacity) +
           " characters, the most the register's QR request holds";
}

// Short form for callers without setting keys of their own; it passes a default-built
// ReceiptSettingKeys.
std::vector<std::string> validateAppConfig(const AppConfig& c) { return validateAppConfig(c, {}); }

// Collects every problem instead of stopping at the first, so an empty list means that all checks
// passed. The record is not changed. With checkInputExtension false, both the input extension's
// form and its comparison with the output extension are skipped, while the output extension is
// still checked.
std::vector<std::string> validateAppConfig(const AppConfig& c, const register_limits::ReceiptSettingKeys& keys,
                                           bool checkInputExtension) {
    std::vector<std::string> problems;
    if (c.inputFolder.empty()) problems.emplace_back("inputFolder must not be empty");
    if (c.outputFolder.empty()) problems.emplace_back("outputFolder must not be empty");
    if (c.logFolder.empty()) problems.emplace_back("logFolder must not be empty");
    if (c.archiveFolder.empty()) problems.emplace_back("archiveFolder must not be empty");
    if (c.errorFolder.empty()) problems.emplace_back("errorFolder must not be empty");
    if (checkInputExtension && !isValidExtension(c.inputExtension)) problems.emplace_back("inputExtension is invalid");
    if (!isValidExtension(c.outputExtension)) problems.emplace_back("outputExtension is invalid");
    if (checkInputExtension && c.inputExtension == c.outputExtension) {
        problems.emplace_back("inputExtension and outputExtension must not be equal");
    }
    if (c.deviceManufacturer.empty()) {
        problems.emplace_back("deviceManufacturer must not be empty");
    } else if (c.deviceManufacturer != "DATECS" && c.deviceManufacturer != "Tremol" &&
               c.deviceManufacturer != "Other") {
        problems.emplace_back("deviceManufacturer is invalid");
    }
    // Only the fields of the chosen connection are checked: an empty tcpHost is no problem on COM,
    // nor an empty comPort on TCP. The baud rate check further down applies to every connection
    // type, Disabled included.
    if (c.connectionType == ConnectionKind::Disabled) {
        // nothing more to check
    } else if (c.connectionType == ConnectionKind::COM) {
        if (c.comPort.empty()) problems.emplace_back("comPort must not be empty for COM connection");
    } else if (c.connectionType == ConnectionKind::TCP) {
        if (c.tcpHost.empty()) problems.emplace_back("tcpHost must not be empty for TCP connection");
        // The loader already refuses such ports, but a record filled in by other code has not gone
        // through applyInt.
        if (c.tcpPort < 1 || c.tcpPort > 65535) problems.emplace_back("tcpPort must be between 1 and 65535");
    } else {
        problems.emplace_back("connectionType is invalid");
    }
    if (c.baudRate <= 0) problems.emplace_back("baudRate must be positive");
    const bool passwordControl = operatorPasswordHasControlCharacter(c.datecsOperatorPassword);
    if (passwordControl) problems.emplace_back(kOperatorPasswordControlMessage);
    // What every receipt carries must be what the register takes, or the
    // first receipt would stop at its 48 or 49.
    register_limits::ReceiptSettings receipt{c.datecsOperatorNo, c.datecsOperatorPassword, c.datecsTillNumber,
                                             c.datecsDefaultDepartment, c.datecsDefaultUnit};
    // Clears the password in the local receipt only, so that receiptSettingProblems does not
    // report the same control character a second time. The record keeps its password.
    if (passwordControl) receipt.operatorPassword = {};  // said above
    for (std::string& problem : register_limits::receiptSettingProblems(receipt, keys))
        problems.push_back(std::move(problem));
    // The QR code goes after the payment: a request the register refuses
    // would leave a paid receipt open.
    if (c.advertisingQrEnabled &&
        register_limits::qrDataBytes(c.advertisingQrData) > register_limits::qrDataCapacity(c.advertisingQrSize)) {
        problems.push_back(qrDataTooLongProblem(register_limits::qrDataCapacity(c.advertisingQrSize)));
    }
    // An empty variant is accepted; only a non-empty name that neither test recognises is a
    // problem.
    if (!c.datecsProtocolVariant.empty() && !device::datecs::isV1ProtocolVariant(c.datecsProtocolVariant) &&
        !device::datecs::isSimplifiedProtocolVariant(c.datecsProtocolVariant)) {
        problems.emplace_back("datecsProtocolVariant must be V1 or ExperimentalSimplified");
    }
    return problems;
}

// Writes the real password, so text meant for display or a log should come from
// formatConfigMasked. diagnosticOutputFormat is not written, because its effect is already held in
// outputFormat.
std::string serializeAppConfig(const AppConfig& c) {
    std::string out;
    appendLine(out, "inputFolder", c.inputFolder);
    appendLine(out, "outputFolder", c.outputFolder);
    appendLine(out, "logFolder", c.logFolder);
    appendLine(out, "inputExtension", c.inputExtension);
    appendLine(out, "outputExtension", c.outputExtension);
    appendLine(out, "appendDateTimeToOutput", boolText(c.appendDateTimeToOutput));
    appendLine(out, "outputDateTimeFormat", c.outputDateTimeFormat);
    appendLine(out, "processingMode", processingModeName(c.processingMode));
    appendLine(out, "createMissingFolders", boolText(c.createMissingFolders));
    appendLine(out, "overwriteOutput", boolText(c.overwriteOutput));
    // An empty mode leaves the key out altogether, so a reload keeps the default for it.
    if (!c.outFileMode.empty()) appendLine(out, "outFileMode", c.outFileMode);
    appendLine(out, "moveProcessedInput", boolText(c.moveProcessedInput));
    appendLine(out, "archiveFolder", c.archiveFolder);
    appendLine(out, "errorFolder", c.errorFolder);
    appendLine(out, "deviceManufacturer", c.deviceManufacturer);
    appendLine(out, "deviceModel", c.deviceModel);
    appendLine(out, "deviceProfile", c.deviceProfile);
    appendLine(out, "connectionType", device::datecs::datecsConnectionTypeName(c.connectionType));
    appendLine(out, "comPort", c.comPort);
    appendLine(out, "tcpHost", c.tcpHost);
    appendLine(out, "tcpPort", std::to_string(c.tcpPort));
    appendLine(out, "baudRate", std::to_string(c.baudRate));
    appendLine(out, "datecsProtocolVariant", c.datecsProtocolVariant);
    appendLine(out, "datecsFiscalFrameMode", c.datecsFiscalFrameMode);
    appendLine(out, "datecsOutDeviceNumberOverride", c.datecsOutDeviceNumberOverride);
    appendLine(out, "outputFormat", outputFormatName(c.outputFormat));
    appendLine(out, "outDeviceNumber", c.outDeviceNumber);
    appendLine(out, "outDeviceIndex", std::to_string(c.outDeviceIndex));
    appendLine(out, "datecsOperatorNo", std::to_string(c.datecsOperatorNo));
    appendLine(out, kPasswordKey, c.datecsOperatorPassword);
    appendLine(out, "datecsTillNumber", std::to_string(c.datecsTillNumber));
    appendLine(out, "enableCommand350", boolText(c.enableCommand350));
    appendLine(out, "interCommandDelayMs", std::to_string(c.interCommandDelayMs));
    appendLine(out, "drawerImpulseMs", std::to_string(c.drawerImpulseMs));
    appendLine(out, "logMode", c.logMode);
    appendLine(out, "datecsDefaultDepartment", std::to_string(c.datecsDefaultDepartment));
    appendLine(out, "datecsDefaultUnit", c.datecsDefaultUnit);
    appendLine(out, "unitMode", c.unitMode);
    appendLine(out, "defaultUnit", c.defaultUnit);
    appendLine(out, "unitMarker", c.unitMarker);
    appendLine(out, "unitMaxLength", std::to_string(c.unitMaxLength));
    appendLine(out, "serialSetupMode", c.serialSetupMode);
    return out;
}

std::string formatConfigMasked(const AppConfig& c) {
    // The password line is found by its key at the start of a line, so a
    // value of an earlier key that happens to contain the same text can
    // never leave the real password visible.
    std::string text = serializeAppConfig(c);
    const std::string prefix = std::string(kPasswordKey) + "=";
    std::size_t lineStart = 0;
    // The last line has no line feed, so its end is the text size. lineStart then becomes size + 1
    // and the loop ends; the bound also keeps compare from being given a position past the end,
    // which would throw.
    while (lineStart <= text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = text.size();
        if (text.compare(lineStart, prefix.size(), prefix) == 0) {
            // The whole stored password follows the key, even one that holds
            // a line feed; mask all of it.
            const std::string& password = c.datecsOperatorPassword;
            const std::size_t valueStart = lineStart + prefix.size();
            // If the text after the key is the stored password, its own length is used, because a
            // line feed inside it would make lineEnd fall too early. For a password "1\n2",
            // lineEnd would cover only the "1", while the length 3 covers it all. Otherwise the
            // rest of the line is replaced.
            const std::size_t valueSize =
                text.compare(valueStart, password.size(), password) == 0 ? password.size() : lineEnd - valueStart;
            // One "*" stands for each byte of the password, so "12" is shown as "**" and an empty
            // password as nothing.
            text.replace(valueStart, valueSize, std::string(password.size(), '*'));
            break;
        }
        lineStart = lineEnd + 1;
    }
    return text;
}

// The header lines start with "#", so loadAppConfigFile skips them and reading this text back sets
// only the keys below them.
std::string defaultAppConfigFileText() {
    static constexpr std::string_view kHeader[] = {
        "# Zelvane configuration",
        "# outputFormat=OlvetraLike is the production default (short Olvetra-like .out)",
        "# outputFormat=Diagnostic is debug/service only (STATUS=SUCCESS summary)",
        "# outputFormat is authoritative when both outputFormat and diagnosticOutputFormat are present",
        "# diagnosticOutputFormat=true is a legacy alias for outputFormat=Diagnostic",
        "# unitMode=Olvetra is Ferrowin/Olvetra-compatible unit marker mode",
        "# unitMode=Default always uses configured defaultUnit for DATECS command 49",
        "# unitMode=Zelvane enables smart unit normalization",
        "# empty defaultUnit is stored blank; parsed sales use _ as the Olvetra-compatible placeholder",
        "# in-name markers: ~unit~ (Olvetra 3.0.3.0) and \\u (legacy Olvetra)",
        "# Zelvane DATECS configuration",
        "# serialSetupMode=KnownGoodV030 is the only active DATECS COM transport",
        "# datecsFiscalFrameMode=PosCompatible uses V1 wrapped frames for fiscal commands",
    };
    std::string text;
    for (std::string_view line : kHeader) {
        text.append(line);
        text.push_back('\n');
    }
    text += serializeAppConfig(defaultAppConfig());
    // serializeAppConfig leaves its last line open; this closes it.
    text.push_back('\n');
    return text;
}

bool writeDefaultAppConfigFile(const std::filesystem::path& path) {
    const std::string lf = defaultAppConfigFileText();
    // CR LF line ends, as every text file the program writes, on every build.
    std::string text;
    // Each line grows by one CR. The 13 header lines and at most 42 setting lines make 55, so 64
    // spare bytes avoid a reallocation as long as no default value holds a line feed.
    text.reserve(lf.size() + 64);
    for (char ch : lf) {
        if (ch == '\n') text.push_back('\r');
        text.push_back(ch);
    }
    std::string error;
    // The result is only success or failure; the writer's error text is not passed on to the
    // caller.
    return writeFileAtomically(path, text, error);
}

}  // namespace zlv::core
