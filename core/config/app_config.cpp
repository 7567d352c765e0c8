/*
 * Turns the setting texts of the configuration into enums and back into names, and makes sure the
 * log folder exists. The parsers differ in strictness: some trim, some lower-case, and
 * parseUnitMode wants the exact case. Text they do not know is reported through a flag, an empty
 * optional or false, so the caller decides what follows. The functions share no state, and the
 * disk is touched only by AppConfig::ensureLogFolder.
 */
#include "core/config/app_config.h"

#include <filesystem>
#include <system_error>

#include "core/util/path.h"
#include "core/util/text.h"
#include "platform/atomic_fs.h"
#include "platform/file_tree.h"
#include "platform/path_kind.h"

namespace zlv::core {

AppConfig defaultAppConfig() { return AppConfig{}; }

bool AppConfig::ensureLogFolder() const {
    namespace fs = std::filesystem;
    const fs::path folder = resolveAgainstExecutableFolder(logFolder);
    platform::PathEntryKind kind{};
    std::uint32_t code = 0;
    if (platform::queryPathEntryKind(folder, kind, code)) return kind == platform::PathEntryKind::Directory;
    // Windows codes 2 (file not found) and 3 (path not found) mean the folder is missing. Other
    // codes, such as 5 (access denied), say nothing about that, so they throw instead of leading
    // to a create attempt.
    if (code != 2 && code != 3) {
        throw fs::filesystem_error("log folder status: " + platform::systemErrorText(code), folder,
                                   std::make_error_code(std::errc::io_error));
    }
    if (!createMissingFolders) return false;
    if (!platform::createFolderTree(folder, code)) return false;
    // What counts is that a folder is there now.
    return platform::isFolderPath(folder);
}

UnitSettings unitSettingsFromConfig(const AppConfig& config) {
    UnitSettings s;
    // The parse error is dropped here: an unknown mode text quietly works as Olvetra.
    s.mode = parseUnitMode(config.unitMode).mode;
    s.defaultUnit = config.defaultUnit;
    // An empty marker or a length of zero or less counts as not set, so a configured length of 0
    // gives 6.
    s.unitMarker = config.unitMarker.empty() ? std::string(defaults::kUnitMarker) : config.unitMarker;
    s.maxLength = config.unitMaxLength <= 0 ? defaults::kUnitMaxLength : config.unitMaxLength;
    return s;
}

std::string unitModeName(UnitMode mode) {
    switch (mode) {
        case UnitMode::Default: return "Default";
        case UnitMode::Zelvane: return "Zelvane";
        default: return "Olvetra";
    }
}

UnitModeParse parseUnitMode(std::string_view text) {
    const std::string t = trimAsciiWhitespace(text);
    UnitModeParse r;
    if (t == "Olvetra") {
        r.mode = UnitMode::Olvetra;
    } else if (t == "Default") {
        r.mode = UnitMode::Default;
    } else if (t == "Zelvane") {
        r.mode = UnitMode::Zelvane;
    } else {
        r.mode = UnitMode::Olvetra;
        r.error = "invalid unit mode";
        return r;
    }
    r.ok = true;
    return r;
}

std::string outFileModeName(OutFileMode mode) {
    switch (mode) {
        case OutFileMode::None: return "none";
        case OutFileMode::Append: return "append";
        default: return "replace";
    }
}

std::optional<OutFileMode> parseOutFileMode(std::string_view text) {
    const std::string t = asciiLower(text);
    if (t == "none" || t == "donotproduce" || t == "do_not_produce") return OutFileMode::None;
    if (t == "replace") return OutFileMode::Replace;
    if (t == "append") return OutFileMode::Append;
    return std::nullopt;
}

bool parseAdvertisingPromoOrder(std::string_view text, PromoOrder& order) {
    const std::string t = asciiLower(trimAsciiWhitespace(text));
    if (t == "qr_then_advertising") {
        order = PromoOrder::QrThenAdvertising;
        return true;
    }
    if (t == "advertising_then_qr") {
        order = PromoOrder::AdvertisingThenQr;
        return true;
    }
    return false;
}

LogModeParse parseLogMode(std::string_view text) {
    const std::string t = asciiLower(text);
    if (t == "normal") return {LogMode::Normal, true};
    if (t == "full") return {LogMode::Full, true};
    return {LogMode::Normal, false};
}

std::string processingModeName(ProcessingMode mode) {
    return mode == ProcessingMode::RealDeviceDisabled ? "RealDeviceDisabled" : "DryRun";
}

std::string outputFormatName(OutputFormat format) {
    return format == OutputFormat::Diagnostic ? "Diagnostic" : "OlvetraLike";
}

bool operatorPasswordHasControlCharacter(std::string_view password) {
    for (const char c : password) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the < 0x20 test, so
        // without the cast a password with non-ASCII letters would be refused.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return true;
    }
    return false;
}

}  // namespace zlv::core
