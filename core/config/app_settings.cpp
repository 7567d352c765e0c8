/*
 * Reads the program's INI settings file into AppSettings, writes it back and chooses where the
 * file lives. The bytes become UTF-8 and are split into lines, and each key=value pair goes
 * through applyIniValue to the handler of its section, while problems are gathered as messages and
 * reading goes on. IniReadMarks remembers which keys were seen, and adjustAfterReading uses that
 * at the end to settle values that depend on other keys. Saving builds the whole text from the
 * record, so a key must be known to both the reader and formatAppSettingsFile to survive a save.
 */
#include "core/config/app_settings.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <system_error>

#include "core/config/config_file.h"
#include "core/config/print_columns.h"
#include "core/util/product_version.h"
#include "core/files/atomic_file.h"
#include "core/files/file_bytes.h"
#include "core/files/output_name.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "platform/atomic_fs.h"
#include "platform/file_io.h"
#include "platform/file_tree.h"
#include "platform/known_folders.h"
#include "platform/path_kind.h"
#include "platform/text_encoding.h"

namespace zlv::core {

namespace {

namespace fs = std::filesystem;

// The six white-space characters of the C locale, written out so that the result depends neither
// on the current locale nor on the sign of char.
bool isIniSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The C library's decimal long conversion, held to 32 bits: leading white
// space, an optional sign, digits; text after the digits is ignored. None
// when no digit is read or the number does not fit.
std::optional<std::int32_t> parseLeadingInt32(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isIniSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t firstDigit = i;
    std::int64_t value = 0;
    // One more than the largest int32, because the sign is applied only later: the digits of
    // -2147483648 must get through the loop. A positive 2147483648 also gets through and is
    // refused by the range check at the end.
    constexpr std::int64_t kLimit = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
    bool overflow = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // After an overflow the remaining digits are still stepped over but no longer added, so a
        // very long run of digits cannot overflow the 64-bit value.
        if (!overflow) {
            value = value * 10 + (text[i] - '0');
            if (value > kLimit) overflow = true;
        }
    }
    // "12abc" has given 12 by now, while "abc" and a lone "-" have read no digit and give none.
    if (i == firstDigit || overflow) return std::nullopt;
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::string boolText(bool b) { return b ? "true" : "false"; }

// Keys that stand before the first section header have an empty section and count as Bridge keys.
bool isBridgeSection(std::string_view s) { return s.empty() || s == "Bridge"; }

// Keys whose bad value gives "invalid boolean value".
bool readBool(std::string_view value, bool& field, std::vector<std::string>& messages) {
    // The field is written only after a successful parse, so a bad value leaves what was there
    // before. The result lets callers set a "seen" mark for valid values only.
    bool b = false;
    std::string error;
    if (!parseConfigBool(value, b, error)) {
        messages.push_back(error);
        return false;
    }
    field = b;
    return true;
}

// Keys whose bad value is dropped silently.
void readBoolQuietly(std::string_view value, bool& field) {
    bool b = false;
    std::string error;
    if (parseConfigBool(value, b, error)) field = b;
}

// An integer left to the reader's message on a conversion error.
bool readIntOrReport(std::string_view value, std::int32_t& field) {
    // A false result travels up through the section handler and applyIniValue to
    // parseSettingsText, which adds the general "invalid config value for" message. The field
    // keeps its earlier value.
    const auto v = parseLeadingInt32(value);
    if (!v) return false;
    field = *v;
    return true;
}

// An integer with its own message, optionally within a range.
void readIntWithMessage(std::string_view value, std::int32_t& field, std::string_view message,
                        std::vector<std::string>& messages, std::optional<std::int64_t> low = std::nullopt,
                        std::optional<std::int64_t> high = std::nullopt, bool unsignedCompare = false) {
    const auto v = parseLeadingInt32(value);
    bool ok = v.has_value();
    if (ok) {
        std::int64_t n = *v;
        // A negative number is compared as its unsigned 32-bit value: -1 becomes 4294967295 and
        // fails an upper bound such as 65535.
        if (unsignedCompare && n < 0) n = static_cast<std::int64_t>(static_cast<std::uint32_t>(*v));
        if ((low && n < *low) || (high && n > *high)) ok = false;
    }
    if (!ok) {
        // The message ends with the text as it stood in the file, and the field keeps its earlier
        // value.
        messages.push_back(std::string(message) + std::string(value));
        return;
    }
    field = *v;
}

// Only ever grows the list, so lines already read are kept and longer lists are not cut.
// Afterwards the indexes 0 to 9 are valid.
void fillAdvertisingLines(AppConfig& c) {
    if (c.advertisingTextLines.size() < defaults::kAdvertisingLineSlots) {
        c.advertisingTextLines.resize(defaults::kAdvertisingLineSlots);
    }
}

// Splits the key into a line number and an attribute: "advertisingLine3Bold" leaves "3Bold", which
// gives number 3, slot index 2 and attribute "Bold". The caller must have checked the 15-character
// prefix already. An attribute that matches none of the names is ignored without a message.
void applyAdvertisingLineKey(AppSettings& s, std::string_view key, std::string_view value,
                             std::vector<std::string>& messages) {
    constexpr std::string_view kPrefix = "advertisingLine";
    fillAdvertisingLines(s);
    std::string_view rest = key.substr(kPrefix.size());
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    // Without a number there is no line to address, so the key is ignored silently. The caller
    // does not mark it as unknown either.
    if (digits == 0) return;
    // The text is all digits here, so this fails only when the number does not fit 32 bits. A
    // readable number outside 1 to 10, such as 0 or 11, is dropped below without a message.
    const auto n = parseLeadingInt32(rest.substr(0, digits));
    if (!n) {
        messages.push_back("invalid advertising line key: " + std::string(key));
        return;
    }
    if (*n < 1 || *n > 10) return;
    AdvertisingLine& line = s.advertisingTextLines[static_cast<std::size_t>(*n - 1)];
    const std::string_view attribute = rest.substr(digits);
    if (attribute == "Text") {
        line.text = std::string(value);
    } else if (attribute == "Alignment") {
        const auto a = parseLeadingInt32(value);
        if (!a) {
            messages.push_back("invalid advertising line key: " + std::string(key));
            return;
        }
        line.alignment = *a;
    } else if (attribute == "Bold") {
        readBoolQuietly(value, line.bold);
    } else if (attribute == "Italic") {
        readBoolQuietly(value, line.italic);
    } else if (attribute == "High") {
        readBoolQuietly(value, line.high);
    } else if (attribute == "Underline") {
        readBoolQuietly(value, line.underline);
    }
}

// Returns false only when one of the plain integer keys cannot be converted, since those have no
// message of their own. The other keys add their message here or drop the value silently, and
// return true.
bool applyBridgeKey(AppSettings& s, std::string_view key, std::string_view value, std::vector<std::string>& messages,
                    IniReadMarks& marks) {
    const std::string v(value);
    if (key == "inputFolder") {
        s.inputFolder = v;
    } else if (key == "inputMask") {
        s.inputMask = v;
    } else if (key == "outputFolder") {
        s.outputFolder = v;
    } else if (key == "outputExtension") {
        s.outputExtension = normalizeExtension(v);
    } else if (key == "pollIntervalMs") {
        return readIntOrReport(value, s.pollIntervalMs);
    } else if (key == "stableFileChecks") {
        return readIntOrReport(value, s.stableFileChecks);
    } else if (key == "stableFileDelayMs") {
        return readIntOrReport(value, s.stableFileDelayMs);
    } else if (key == "successInputAction") {
        if (v == "Delete" || v == "delete") {
            s.successInputAction = SuccessInputAction::Delete;
        } else if (v == "Archive" || v == "archive") {
            s.successInputAction = SuccessInputAction::Archive;
        } else {
            // The earlier action stays in force; only these two spellings of each name are
            // accepted, so "DELETE" ends up here.
            messages.push_back("invalid successInputAction: " + v);
        }
    } else if (key == "failureInputAction") {
        // There is a single failure action, so nothing is stored: the key is only checked, and
        // formatAppSettingsFile writes it as a fixed line.
        if (v != "MoveToError" && v != "moveToError") messages.push_back("invalid failureInputAction: " + v);
    } else if (key == "errorFolder") {
        s.errorFolder = v;
    } else if (key == "archiveFolder") {
        s.archiveFolder = v;
    } else if (key == "logFolder") {
        s.logFolder = v;
    } else if (key == "startPaused") {
        // The mark is set for a valid value only. adjustAfterReading derives
        // startProcessingOnLaunch from startPaused when the mark is set and
        // startProcessingOnLaunch itself was not given.
        if (readBool(value, s.startPaused, messages)) marks.startPausedSeen = true;
    } else if (key == "createMissingFolders") {
        readBoolQuietly(value, s.createMissingFolders);
    } else if (key == "overwriteOutput") {
        readBoolQuietly(value, s.overwriteOutput);
    } else if (key == "outFileMode") {
        // Stored under its standard name, so "DoNotProduce" becomes "none". A text that is not
        // recognised leaves the field as it was.
        if (const auto mode = parseOutFileMode(value)) s.outFileMode = outFileModeName(*mode);
    } else if (key == "appendDateTimeToOutput") {
        readBool(value, s.appendDateTimeToOutput, messages);
    } else if (key == "outputDateTimeFormat") {
        s.outputDateTimeFormat = v;
    } else {
        marks.lastKeyUnknown = true;
    }
    return true;
}

// Follows the same contract as applyBridgeKey: false means an integer that could not be converted
// and has not been reported yet.
bool applyDatecsKey(AppSettings& s, std::string_view key, std::string_view value, std::vector<std::string>& messages,
                    IniReadMarks& marks) {
    const std::string v(value);
    if (key == "deviceManufacturer") {
        s.deviceManufacturer = v;
    } else if (key == "connectionType") {
        bool ok = false;
        // The name is turned into the enum here, once. An unknown name is reported and the
        // connection type keeps its earlier value.
        const auto kind = device::datecs::parseConnectionKind(v, ok);
        if (ok) {
            s.connectionType = kind;
        } else {
            messages.push_back("invalid connectionType: " + v);
        }
    } else if (key == "comPort") {
        s.comPort = v;
    } else if (key == "tcpHost") {
        s.tcpHost = v;
    } else if (key == "tcpPort") {
        // A port of 0 or 70000 is reported and the earlier port stays.
        readIntWithMessage(value, s.tcpPort, "invalid tcpPort: ", messages, 1, 65535);
    } else if (key == "baudRate") {
        return readIntOrReport(value, s.baudRate);
    } else if (key == "serialSetupMode") {
        s.serialSetupMode = v;
    } else if (key == "datecsProtocolVariant") {
        s.datecsProtocolVariant = v;
    } else if (key == "datecsFiscalFrameMode") {
        s.datecsFiscalFrameMode = v;
    } else if (key == "datecsOperatorNumber" || key == "datecsOperatorNo") {
        // Both spellings set the same field; formatAppSettingsFile writes datecsOperatorNumber.
        return readIntOrReport(value, s.datecsOperatorNo);
    } else if (key == "datecsOperatorPassword") {
        s.datecsOperatorPassword = v;
        // This message is a fixed text without the value, unlike those for connectionType or
        // printColumns, which quote what was read. Keep it so, because messages must not carry the
        // password.
        if (operatorPasswordHasControlCharacter(v)) messages.emplace_back(kOperatorPasswordControlMessage);
    } else if (key == "datecsTillNumber") {
        return readIntOrReport(value, s.datecsTillNumber);
    } else if (key == "datecsOutDeviceNumberOverride") {
        s.datecsOutDeviceNumberOverride = v;
    } else if (key == "enableCommand350") {
        readBool(value, s.enableCommand350, messages);
    } else if (key == "unitMode") {
        s.unitMode = v;
    } else if (key == "defaultUnit") {
        // The planner and the limit checks read the DATECS field; the unit
        // rules the other: one key sets both, as in the flat file.
        s.defaultUnit = v;
        s.datecsDefaultUnit = v;
    } else if (key == "drawerImpulseMs") {
        readIntWithMessage(value, s.drawerImpulseMs, "invalid drawerImpulseMs: ", messages, 0, 65535, true);
    } else if (key == "interCommandDelayMs") {
        readIntWithMessage(value, s.interCommandDelayMs, "invalid interCommandDelayMs: ", messages, 0, 1000, true);
    } else if (key == "advertisingEnabled") {
        readBool(value, s.advertisingEnabled, messages);
    } else if (key == "advertisingLineCount") {
        // This exact key must be tested before the "advertisingLine" prefix further down. It
        // begins with the same 15 characters, and applyAdvertisingLineKey would ignore it for lack
        // of a line number.
        readIntWithMessage(value, s.advertisingLineCount, "invalid advertisingLineCount: ", messages, 1, 10);
    } else if (key == "advertisingQrEnabled") {
        readBool(value, s.advertisingQrEnabled, messages);
    } else if (key == "advertisingQrData") {
        s.advertisingQrData = v;
    } else if (key == "advertisingQrSize") {
        readIntWithMessage(value, s.advertisingQrSize, "invalid advertisingQrSize: ", messages, 3, 10);
    } else if (key == "advertisingPromoOrder") {
        if (!parseAdvertisingPromoOrder(value, s.advertisingPromoOrder)) {
            messages.push_back("invalid advertisingPromoOrder: " + v);
        }
    } else if (key == "printColumns") {
        const auto parsed = parsePrintColumnsText(value);
        if (parsed.valid) {
            s.printColumns = parsed.columns;
        } else {
            // A bad width resets both the width and the switch that takes it from the device,
            // instead of keeping earlier values. The order in the file matters: a later
            // printColumnsFromDevice line can turn the switch on again.
            messages.push_back("invalid printColumns: " + v);
            s.printColumns = defaults::kPrintColumns;
            s.printColumnsFromDevice = false;
        }
    } else if (key == "printColumnsFromDevice") {
        readBool(value, s.printColumnsFromDevice, messages);
    } else if (key.substr(0, 15) == "advertisingLine") {
        applyAdvertisingLineKey(s, key, value, messages);
    } else {
        marks.lastKeyUnknown = true;
    }
    return true;
}

// Needs no result, unlike the other two handlers: every key here either reports a bad value itself
// or ignores it.
void applyApplicationKey(AppSettings& s, std::string_view key, std::string_view value,
                         std::vector<std::string>& messages, IniReadMarks& marks) {
    const std::string v(value);
    if (key == "uiLanguage") {
        s.uiLanguage = v;
    } else if (key == "uiTheme") {
        if (v == "system" || v == "followWindows" || v == "windows") {
            s.uiTheme = UiTheme::System;
        } else if (v == "light") {
            s.uiTheme = UiTheme::Light;
        } else if (v == "dark") {
            s.uiTheme = UiTheme::Dark;
        } else {
            // An unknown theme goes back to System even when an earlier line had set a valid one.
            messages.push_back("invalid uiTheme: " + v);
            s.uiTheme = UiTheme::System;
        }
    } else if (key == "minimizeToTray") {
        readBoolQuietly(value, s.minimizeToTray);
    } else if (key == "closeToTray") {
        readBool(value, s.closeToTray, messages);
    } else if (key == "mainWindowPosValid") {
        readBool(value, s.mainWindowPosValid, messages);
    } else if (key == "mainWindowX") {
        readIntWithMessage(value, s.mainWindowX, "invalid mainWindowX: ", messages);
    } else if (key == "mainWindowY") {
        readIntWithMessage(value, s.mainWindowY, "invalid mainWindowY: ", messages);
    } else if (key == "runAtWindowsStartup") {
        if (readBool(value, s.runAtWindowsStartup, messages)) marks.runAtWindowsStartupSeen = true;
    } else if (key == "startProcessingOnLaunch") {
        if (readBool(value, s.startProcessingOnLaunch, messages)) {
            // startPaused is held as the opposite of startProcessingOnLaunch. adjustAfterReading
            // sets it again at the end, in case a startPaused line follows.
            s.startPaused = !s.startProcessingOnLaunch;
            marks.startProcessingOnLaunchSeen = true;
        }
    } else if (key == "startMinimizedToTray") {
        readBool(value, s.startMinimizedToTray, messages);
    } else if (key == "autoProcessingAcknowledged") {
        readBool(value, s.autoProcessingAcknowledged, messages);
    } else if (key == "showErrorNotifications") {
        readBool(value, s.showErrorNotifications, messages);
    } else if (key == "showStatisticsFlyout") {
        // Accepted and ignored.
    } else if (key == "deviceNotFoundNotifyAfterSeconds") {
        readIntWithMessage(value, s.deviceNotFoundNotifyAfterSeconds,
                           "invalid deviceNotFoundNotifyAfterSeconds: ", messages);
    } else if (key == "logMode") {
        const auto parsed = parseLogMode(value);
        if (parsed.recognised) {
            s.logMode = parsed.mode;
        } else {
            // A mode that is not recognised falls back to Normal. Unless includeInpContentInLogs
            // is given on its own, this also turns that setting off in adjustAfterReading.
            messages.push_back("invalid logMode: " + v);
            s.logMode = LogMode::Normal;
        }
    } else if (key == "includeInpContentInLogs") {
        if (readBool(value, s.includeInpContentInLogs, messages)) marks.includeInpContentInLogsSeen = true;
    } else if (key == "autoCompleteOpenReceipt") {
        readBool(value, s.autoCompleteOpenReceipt, messages);
    } else if (key == "extendedOutError") {
        readBool(value, s.extendedOutError, messages);
    } else if (key == "includeReceiptDetailsInOut") {
        readBool(value, s.includeReceiptDetailsInOut, messages);
    } else {
        marks.lastKeyUnknown = true;
    }
}

// Runs once after the last line, because these values depend on which keys were present and must
// not depend on their order in the file.
void adjustAfterReading(AppSettings& s, const IniReadMarks& marks) {
    if (!marks.startProcessingOnLaunchSeen) {
        // startProcessingOnLaunch wins when both keys are given. With only startPaused=true the
        // result is false, and with neither key processing starts on launch.
        s.startProcessingOnLaunch = marks.startPausedSeen ? !s.startPaused : true;
    }
    if (!marks.runAtWindowsStartupSeen) s.runAtWindowsStartup = true;
    // Derived again so that the two fields agree even when the file gives them contradicting
    // values.
    s.startPaused = !s.startProcessingOnLaunch;
    // Without a key of its own, this setting follows the final log mode: on for Full, off for
    // Normal.
    if (!marks.includeInpContentInLogsSeen) s.includeInpContentInLogs = s.logMode == LogMode::Full;
    if (s.deviceNotFoundNotifyAfterSeconds < defaults::kMinDeviceNotFoundNotifyAfterSeconds) {
        s.deviceNotFoundNotifyAfterSeconds = defaults::kMinDeviceNotFoundNotifyAfterSeconds;
    }
    fillAdvertisingLines(s);
    // The line count is moved to the nearest limit, while a print width outside 20 to 80 is
    // replaced by the default: 100 becomes 42, not 80.
    if (s.advertisingLineCount < 1) s.advertisingLineCount = 1;
    if (s.advertisingLineCount > 10) s.advertisingLineCount = 10;
    if (s.printColumns < 20 || s.printColumns > 80) s.printColumns = defaults::kPrintColumns;
}

// Tells UTF-8 from a legacy code page by shape alone: each lead byte must be followed by the right
// number of bytes from 80 to BF. Whether the encoded character is a permitted one is not examined.
// Cyrillic text in Windows-1251 such as CF F0 fails, because CF asks for a continuation byte and
// F0 is not one. Empty text and plain ASCII pass.
bool isWellFormedUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t continuation = 0;
        if (b <= 0x7F) {
            continuation = 0;
        } else if (b >= 0xC0 && b <= 0xDF) {
            continuation = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            continuation = 2;
        } else if (b >= 0xF0 && b <= 0xF7) {
            continuation = 3;
        } else {
            return false;  // a stray continuation byte, or F8 to FF
        }
        // i is below text.size() here, so the subtraction cannot wrap. With two bytes left and the
        // lead byte E2, two continuation bytes are needed but one remains, and the text is refused
        // before anything is read past its end.
        if (continuation > text.size() - 1 - i) return false;  // cut short by the end
        for (std::size_t k = 1; k <= continuation; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if (c < 0x80 || c > 0xBF) return false;
        }
        i += continuation + 1;
    }
    return true;
}

// Lines end in CR LF whatever the platform, so the file must be written as bytes, without newline
// translation.
void addLine(std::string& out, std::string_view line) {
    out.append(line);
    out += "\r\n";
}

void addEntry(std::string& out, std::string_view key, std::string_view value) {
    out.append(key);
    out += '=';
    out.append(value);
    out += "\r\n";
}
// A string literal converts to bool more readily than to string_view, so without this deleted
// overload addEntry(out, key, "Full") would write "true". Callers wrap literals in
// std::string_view.
void addEntry(std::string& out, std::string_view key, const char* value) = delete;
void addEntry(std::string& out, std::string_view key, bool value) { addEntry(out, key, boolText(value)); }
void addEntry(std::string& out, std::string_view key, std::int32_t value) { addEntry(out, key, std::to_string(value)); }

}  // namespace

// Starts from the record's own defaults and replaces four of them with the values meant for the
// INI file. Reading begins from this result, so a key missing from the file keeps the value set
// here unless adjustAfterReading changes it.
AppSettings defaultAppSettings() {
    AppSettings s;
    s.connectionType = defaults::kIniConnectionType;
    s.comPort = std::string(defaults::kIniComPort);
    s.tcpHost = std::string(defaults::kIniTcpHost);
    s.datecsOperatorPassword = std::string(defaults::kIniDatecsOperatorPassword);
    return s;
}

std::string successInputActionName(SuccessInputAction action) {
    return action == SuccessInputAction::Archive ? "Archive" : "Delete";
}

std::string uiThemeName(UiTheme theme) {
    switch (theme) {
        case UiTheme::Light: return "light";
        case UiTheme::Dark: return "dark";
        default: return "system";
    }
}

// Strips both ends only; spaces inside a value are kept.
std::string trimIniText(std::string_view text) {
    while (!text.empty() && isIniSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isIniSpace(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// Converts in two steps, by way of UTF-16. If either step fails or yields nothing, the input bytes
// are returned unchanged, so the text is not lost.
std::string ansiToUtf8(std::string_view bytes) {
    std::u16string wide;
    if (!platform::narrowToUtf16(bytes.data(), bytes.size(), wide) || wide.empty()) return std::string(bytes);
    std::string utf8;
    if (!platform::utf16ToUtf8(wide.data(), wide.size(), utf8) || utf8.empty()) return std::string(bytes);
    return utf8;
}

std::string iniTextToUtf8(std::string_view bytes) {
    // The UTF-8 byte order mark must go before the lines are split: left in place it would stick
    // to the first line, and "[Bridge]" there would no longer begin with a bracket. The casts are
    // needed because a signed char would not compare equal to 0xEF.
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
        static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF) {
        bytes.remove_prefix(3);
    }
    // UTF-8 is tried first. Plain ASCII passes as well and needs no conversion, so only text that
    // cannot be UTF-8 is treated as ANSI.
    if (isWellFormedUtf8(bytes)) return std::string(bytes);
    return ansiToUtf8(bytes);
}

// Applies one pair to the handler of its section. Sections and keys are compared in exact case, so
// "[datecs]" is unknown. False means an integer that could not be converted and still needs a
// message from the caller; an unknown key returns true and shows only in marks.lastKeyUnknown.
bool applyIniValue(AppSettings& settings, std::string_view section, std::string_view key, std::string_view value,
                   std::vector<std::string>& messages, IniReadMarks& marks) {
    // The handlers only ever set this flag, so it must be cleared for each key, or one unknown key
    // would make the following ones look unknown too.
    marks.lastKeyUnknown = false;
    bool ok = true;
    if (isBridgeSection(section)) {
        ok = applyBridgeKey(settings, key, value, messages, marks);
    } else if (section == "DATECS") {
        ok = applyDatecsKey(settings, key, value, messages, marks);
    } else if (section == "Application") {
        applyApplicationKey(settings, key, value, messages, marks);
    } else {
        marks.lastKeyUnknown = true;
    }
    // Stays set once any key was recognised, even if its value was bad. loadAppSettings uses it to
    // tell a settings file from some other file.
    if (!marks.lastKeyUnknown) marks.knownKeySeen = true;
    return ok;
}

namespace {

// Declared ahead because the two public readers below call it before its definition.
AppSettings parseSettingsText(std::string_view bytes, std::vector<std::string>& messages, bool& anyKnownKey);

}  // namespace

// Always returns a filled record, so callers must look at messages, and at status when they pass
// one, to learn whether the file was usable.
AppSettings loadAppSettings(const fs::path& path, std::vector<std::string>& messages, SettingsFileStatus* status) {
    std::string bytes;
    if (!readWholeFileBytes(path, bytes)) {
        messages.push_back("config file not found: " + pathToUtf8(path));
        if (status) {
            platform::PathEntryKind kind{};
            std::uint32_t code = 0;
            // Missing means that the query itself failed with Windows code 2 or 3. If the entry
            // exists but could not be read, or the query failed for another reason, the status is
            // Unreadable, although the message is the same in both cases.
            const bool missing = !platform::queryPathEntryKind(path, kind, code) && (code == 2 || code == 3);
            *status = missing ? SettingsFileStatus::Missing : SettingsFileStatus::Unreadable;
        }
        return defaultAppSettings();
    }
    // Read says only that the bytes were obtained. A file without any known setting has this
    // status too and is told apart by the message added below.
    if (status) *status = SettingsFileStatus::Read;
    bool anyKnownKey = false;
    AppSettings settings = parseSettingsText(bytes, messages, anyKnownKey);
    // A file that names none of the settings (another file, or one whose
    // lines could not be told apart) is not run on the defaults.
    if (!anyKnownKey) messages.push_back("settings file holds no known setting: " + pathToUtf8(path));
    return settings;
}

// Same reading as for a file, but whether any key was known is dropped, so text without settings
// gives the defaults and no message.
AppSettings parseAppSettingsText(std::string_view bytes, std::vector<std::string>& messages) {
    bool anyKnownKey = false;
    return parseSettingsText(bytes, messages, anyKnownKey);
}

namespace {

AppSettings parseSettingsText(std::string_view bytes, std::vector<std::string>& messages, bool& anyKnownKey) {
    AppSettings settings = defaultAppSettings();
    IniReadMarks marks;
    anyKnownKey = false;

    // The encoding is decided once for the whole text, so all lines are read the same way. The
    // line views below point into this string, which must outlive the loop.
    const std::string text = iniTextToUtf8(bytes);
    std::string section;
    std::size_t start = 0;
    // The comparison includes the end so that empty text, or text ending in a line break, gives
    // one last empty line; the loop then leaves through last.
    while (start <= text.size()) {
        // CR LF, LF and CR alone all end a line.
        std::size_t end = text.find_first_of("\r\n", start);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        // Takes CR LF as one line end: in "a\r\nb" the CR is at 1, start becomes 2, finds the LF
        // and moves on to 3.
        if (!last && text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;

        // A # or ; starts a comment anywhere in the line, not just at its beginning: "comPort=COM3
        // ; till" gives COM3.
        if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        if (const auto semi = line.find(';'); semi != std::string_view::npos) line = line.substr(0, semi);
        const std::string trimmed = trimIniText(line);
        if (!trimmed.empty()) {
            if (trimmed.front() == '[' && trimmed.back() == ']' && trimmed.size() >= 2) {
                // The name between the brackets is not trimmed, so "[ DATECS ]" is an unknown
                // section. "[]" gives an empty name, which counts as Bridge.
                section = trimmed.substr(1, trimmed.size() - 2);
            } else if (const auto eq = trimmed.find('='); eq != std::string::npos) {
                // The split is at the first equals sign, so a value may contain more of them:
                // "advertisingQrData=a=b" gives "a=b". A line without one is ignored silently.
                const std::string key = trimIniText(std::string_view(trimmed).substr(0, eq));
                const std::string value = trimIniText(std::string_view(trimmed).substr(eq + 1));
                if (!applyIniValue(settings, section, key, value, messages, marks)) {
                    // Names the section and the key but not the value. Keys ahead of any header
                    // are reported under Bridge.
                    messages.push_back("invalid config value for " +
                                       (section.empty() ? std::string("Bridge") : section) + "." + key);
                }
            }
        }
        if (last) break;
    }
    adjustAfterReading(settings, marks);
    anyKnownKey = marks.knownKeySeen;
    return settings;
}

}  // namespace

// Builds the complete file from the record alone, so comments and unknown keys of an existing file
// are not carried over. A setting added to the reader needs its line here too, or it is lost at
// the next save.
std::string formatAppSettingsFile(const AppSettings& s) {
    std::string out;
    // The reader drops this line as a comment because it begins with #.
    addLine(out, "# Zelvane " + std::string(productVersionText()));
    addLine(out, "");

    addLine(out, "[Bridge]");
    addEntry(out, "inputFolder", s.inputFolder);
    addEntry(out, "inputMask", s.inputMask);
    addEntry(out, "outputFolder", s.outputFolder);
    addEntry(out, "outputExtension", s.outputExtension);
    addEntry(out, "pollIntervalMs", s.pollIntervalMs);
    addEntry(out, "stableFileChecks", s.stableFileChecks);
    addEntry(out, "stableFileDelayMs", s.stableFileDelayMs);
    addEntry(out, "successInputAction", successInputActionName(s.successInputAction));
    addLine(out, "failureInputAction=MoveToError");
    addEntry(out, "errorFolder", s.errorFolder);
    addEntry(out, "archiveFolder", s.archiveFolder);
    addEntry(out, "logFolder", s.logFolder);
    // Written from startProcessingOnLaunch and not from the startPaused field, so the two lines in
    // the file cannot contradict each other.
    addEntry(out, "startPaused", !s.startProcessingOnLaunch);
    addEntry(out, "createMissingFolders", s.createMissingFolders);
    addEntry(out, "overwriteOutput", s.overwriteOutput);
    // Empty means not set, and this is kept by leaving the key out.
    if (!s.outFileMode.empty()) addEntry(out, "outFileMode", s.outFileMode);
    addEntry(out, "appendDateTimeToOutput", s.appendDateTimeToOutput);
    addEntry(out, "outputDateTimeFormat", s.outputDateTimeFormat);
    addLine(out, "");

    addLine(out, "[DATECS]");
    addEntry(out, "deviceManufacturer", s.deviceManufacturer);
    addEntry(out, "connectionType", device::datecs::datecsConnectionTypeName(s.connectionType));
    addEntry(out, "comPort", s.comPort);
    addEntry(out, "baudRate", s.baudRate);
    addEntry(out, "tcpHost", s.tcpHost);
    addEntry(out, "tcpPort", s.tcpPort);
    addEntry(out, "serialSetupMode", s.serialSetupMode);
    addEntry(out, "datecsProtocolVariant", s.datecsProtocolVariant);
    addEntry(out, "datecsFiscalFrameMode", s.datecsFiscalFrameMode);
    addEntry(out, "datecsOperatorNumber", s.datecsOperatorNo);
    addEntry(out, "datecsOperatorPassword", s.datecsOperatorPassword);
    addEntry(out, "datecsTillNumber", s.datecsTillNumber);
    addEntry(out, "datecsOutDeviceNumberOverride", s.datecsOutDeviceNumberOverride);
    addEntry(out, "enableCommand350", s.enableCommand350);
    addEntry(out, "unitMode", s.unitMode);
    // One line stands for both unit fields, since reading it sets defaultUnit and
    // datecsDefaultUnit together.
    addEntry(out, "defaultUnit", s.defaultUnit);
    addEntry(out, "drawerImpulseMs", s.drawerImpulseMs);
    addEntry(out, "interCommandDelayMs", s.interCommandDelayMs);
    addEntry(out, "advertisingEnabled", s.advertisingEnabled);
    addEntry(out, "advertisingLineCount", s.advertisingLineCount);
    for (std::size_t n = 1; n <= defaults::kAdvertisingLineSlots; ++n) {
        // All ten slots are written even when the list is shorter; the missing ones get the values
        // of a default line. Entries beyond the tenth are not written.
        const AdvertisingLine line =
            n <= s.advertisingTextLines.size() ? s.advertisingTextLines[n - 1] : AdvertisingLine{};
        const std::string key = "advertisingLine" + std::to_string(n);
        addEntry(out, key + "Text", line.text);
        addEntry(out, key + "Alignment", line.alignment);
        addEntry(out, key + "Bold", line.bold);
        addEntry(out, key + "Italic", line.italic);
        addEntry(out, key + "High", line.high);
        addEntry(out, key + "Underline", line.underline);
    }
    addEntry(out, "advertisingQrEnabled", s.advertisingQrEnabled);
    addEntry(out, "advertisingQrData", s.advertisingQrData);
    addEntry(out, "advertisingQrSize", s.advertisingQrSize);
    addEntry(out, "advertisingPromoOrder",
             std::string_view(s.advertisingPromoOrder == PromoOrder::AdvertisingThenQr ? "advertising_then_qr"
                                                                                       : "qr_then_advertising"));
    addEntry(out, "printColumns", s.printColumns);
    addEntry(out, "printColumnsFromDevice", s.printColumnsFromDevice);
    addLine(out, "");

    addLine(out, "[Application]");
    addEntry(out, "uiLanguage", s.uiLanguage);
    addEntry(out, "uiTheme", uiThemeName(s.uiTheme));
    addEntry(out, "minimizeToTray", s.minimizeToTray);
    addEntry(out, "closeToTray", s.closeToTray);
    addEntry(out, "mainWindowPosValid", s.mainWindowPosValid);
    addEntry(out, "mainWindowX", s.mainWindowX);
    addEntry(out, "mainWindowY", s.mainWindowY);
    addEntry(out, "runAtWindowsStartup", s.runAtWindowsStartup);
    addEntry(out, "startProcessingOnLaunch", s.startProcessingOnLaunch);
    addEntry(out, "startMinimizedToTray", s.startMinimizedToTray);
    addEntry(out, "autoProcessingAcknowledged", s.autoProcessingAcknowledged);
    addEntry(out, "showErrorNotifications", s.showErrorNotifications);
    addEntry(out, "deviceNotFoundNotifyAfterSeconds", s.deviceNotFoundNotifyAfterSeconds);
    // The string_view picks the text overload; a bare literal would not compile, because that
    // overload is deleted.
    addEntry(out, "logMode", std::string_view(s.logMode == LogMode::Full ? "Full" : "Normal"));
    addEntry(out, "includeInpContentInLogs", s.includeInpContentInLogs);
    addEntry(out, "autoCompleteOpenReceipt", s.autoCompleteOpenReceipt);
    addEntry(out, "extendedOutError", s.extendedOutError);
    addEntry(out, "includeReceiptDetailsInOut", s.includeReceiptDetailsInOut);
    return out;
}

// The return value is what tells success from failure. error is filled only when the file could
// not be created; other write failures return false and leave it empty.
bool saveAppSettings(const fs::path& path, const AppSettings& settings, std::string& error) {
    error.clear();
    // A bare file name has no parent folder to create.
    if (path.has_parent_path()) {
        std::uint32_t ignored = 0;
        platform::createFolderTree(path.parent_path(), ignored);  // a failure shows when the file is created
    }
    std::string writeError;
    if (writeFileAtomically(path, formatAppSettingsFile(settings), writeError)) return true;
    // Recognises the kind of failure by how the writer's message begins (rfind at position 0 is a
    // prefix test). These texts must stay in step with those of writeFileAtomically.
    const bool notCreated = writeError.rfind("failed to create temporary output file: ", 0) == 0 ||
                            writeError.rfind("output path has no file name: ", 0) == 0;
    if (notCreated) error = "failed to open config for writing: " + pathToUtf8(path);
    return false;
}

// An empty result means that the program's folder is not known; chooseIniLocationFrom then skips
// the checks beside the program.
fs::path iniFileInExecutableFolder() {
    const fs::path folder = executableFolder();
    if (folder.empty()) return {};
    return folder / "Zelvane.ini";
}

// Prefers a settings file already present beside the program, then that same place if a file can
// be created there, and last the user's local application data. Both paths are passed in, so the
// choice itself does not depend on where the program runs.
fs::path chooseIniLocationFrom(const fs::path& candidate, const fs::path& localAppData) {
    if (!candidate.empty()) {
        bool present = false;
        std::uint32_t presentError = 0;
        // A query that fails is treated like an absent file; the exclusive create below then
        // settles the question.
        if (platform::queryEntryPresent(candidate, present, presentError) && present) return candidate;
        if (platform::isFolderPath(candidate.parent_path())) {
            // Creating and deleting the file proves the folder is writable.
            // The file is created exclusively, so a settings file that
            // appeared meanwhile is used, never deleted.
            platform::NativeFileHandle handle = 0;
            std::uint32_t code = 0;
            if (platform::createNewFileExclusive(candidate, handle, code)) {
                // Closed before deleting, because Windows can refuse to delete a file that is
                // still open. The returned path therefore usually names a file that does not exist
                // yet and appears with the first save.
                platform::closeFileHandle(handle, code);
                platform::deleteFileAt(candidate, code);
                return candidate;
            }
            // Any other error, such as access denied, means the folder cannot be used, and the
            // choice falls through to the user's folder.
            if (code == kErrorFileExists || code == kErrorAlreadyExists) return candidate;
        }
    }
    // With no user folder to fall back on, the candidate is returned even though it could not be
    // created, and it may be empty.
    if (localAppData.empty()) return candidate;
    return localAppData / "Morvalent" / "Zelvane" / "Zelvane.ini";
}

fs::path chooseIniLocation() {
    return chooseIniLocationFrom(iniFileInExecutableFolder(), platform::localAppDataFolder());
}

}  // namespace zlv::core
