#pragma once
// The core configuration record shared by every part of the program: folders,
// file naming, the register and its connection, the DATECS protocol options,
// units, delays, the log mode and the receipt advertising. Every field has a
// built-in default, so a default-constructed record is a complete, valid
// configuration. The record is a plain value: copied whole wherever it is
// needed, never shared between threads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/device_link_names.h"

namespace zlv::core {

enum class ProcessingMode : std::int32_t { DryRun = 0, RealDeviceDisabled = 1 };
enum class OutputFormat : std::int32_t { OlvetraLike = 0, Diagnostic = 1 };
enum class OutFileMode : std::int32_t { None = 0, Replace = 1, Append = 2 };
enum class UnitMode : std::int32_t { Olvetra = 0, Default = 1, Zelvane = 2 };
enum class PromoOrder : std::int32_t { QrThenAdvertising = 0, AdvertisingThenQr = 1 };
enum class LogMode : std::int32_t { Normal = 0, Full = 1 };
// The connection to the register: COM, TCP, ... (connectionType).
using ConnectionKind = device::datecs::DatecsTransportConnectionType;

// The built-in defaults, defined once. Everything else (the record's member
// initialisers, the default configuration file, the settings file) takes
// them from here.
namespace defaults {
inline constexpr std::string_view kInputFolder = "input";
inline constexpr std::string_view kOutputFolder = "output";
inline constexpr std::string_view kLogFolder = "logs";
inline constexpr std::string_view kInputExtension = ".inp";
inline constexpr std::string_view kOutputExtension = ".out";
inline constexpr std::string_view kOutputDateTimeFormat = "yyyyMMdd_HHmmss_fff";
inline constexpr std::string_view kArchiveFolder = "archive";
inline constexpr std::string_view kErrorFolder = "error";
inline constexpr std::string_view kDeviceManufacturer = "DATECS";
inline constexpr std::string_view kDeviceModel = "Auto";
inline constexpr std::string_view kDeviceProfile = "default";
inline constexpr device::datecs::DatecsTransportConnectionType kConnectionType =
    device::datecs::DatecsTransportConnectionType::Disabled;
inline constexpr std::string_view kComPort = "COM1";
inline constexpr std::string_view kTcpHost = "127.0.0.1";
inline constexpr std::int32_t kTcpPort = 3999;
inline constexpr std::int32_t kBaudRate = 115200;
inline constexpr std::string_view kDatecsProtocolVariant = "V1";
inline constexpr std::string_view kDatecsFiscalFrameMode = "PosCompatible";
inline constexpr std::string_view kOutDeviceNumber = "00000000";
inline constexpr std::int32_t kOutDeviceIndex = 1;
inline constexpr std::int32_t kDatecsOperatorNo = 1;
// The operator password of the flat configuration file when none is
// configured. The register's own factory password; a shop sets its own.
inline constexpr std::string_view kDatecsOperatorPassword = "9517";
inline constexpr std::int32_t kDatecsTillNumber = 1;
inline constexpr std::int32_t kDatecsDefaultDepartment = 0;
inline constexpr std::string_view kUnitMode = "Olvetra";
inline constexpr std::string_view kUnitMarker = "~unit~";
inline constexpr std::int32_t kUnitMaxLength = 6;
inline constexpr std::string_view kSerialSetupMode = "KnownGoodV030";
inline constexpr std::int32_t kInterCommandDelayMs = 0;
inline constexpr std::int32_t kDrawerImpulseMs = 150;
inline constexpr std::string_view kLogMode = "Normal";
inline constexpr std::int32_t kAdvertisingLineCount = 1;
inline constexpr std::int32_t kPrintColumns = 42;
inline constexpr std::int32_t kAdvertisingQrSize = 5;
inline constexpr std::size_t kAdvertisingLineSlots = 10;
inline constexpr std::int32_t kAdvertisingAlignment = 1;
}  // namespace defaults

// One receipt advertising line.
struct AdvertisingLine {
    std::string text;
    std::int32_t alignment = defaults::kAdvertisingAlignment;  // 0..2, handed to the register
    bool bold = false;
    bool italic = false;
    bool high = false;
    bool underline = false;

    bool operator==(const AdvertisingLine&) const = default;
};

struct AppConfig {
    std::string inputFolder{defaults::kInputFolder};
    std::string outputFolder{defaults::kOutputFolder};
    std::string logFolder{defaults::kLogFolder};
    std::string inputExtension{defaults::kInputExtension};
    std::string outputExtension{defaults::kOutputExtension};
    bool appendDateTimeToOutput = false;
    std::string outputDateTimeFormat{defaults::kOutputDateTimeFormat};
    ProcessingMode processingMode = ProcessingMode::DryRun;
    bool createMissingFolders = true;
    bool overwriteOutput = false;
    std::string outFileMode;  // empty = not set; else "none", "replace" or "append"
    bool moveProcessedInput = false;
    std::string archiveFolder{defaults::kArchiveFolder};
    std::string errorFolder{defaults::kErrorFolder};
    std::string deviceManufacturer{defaults::kDeviceManufacturer};
    std::string deviceModel{defaults::kDeviceModel};
    std::string deviceProfile{defaults::kDeviceProfile};
    // Read from its name once, where the file is read (parseConnectionKind).
    ConnectionKind connectionType = defaults::kConnectionType;
    std::string comPort{defaults::kComPort};
    std::string tcpHost{defaults::kTcpHost};
    std::int32_t tcpPort = defaults::kTcpPort;
    std::int32_t baudRate = defaults::kBaudRate;
    std::string datecsProtocolVariant{defaults::kDatecsProtocolVariant};
    std::string datecsFiscalFrameMode{defaults::kDatecsFiscalFrameMode};
    std::string datecsOutDeviceNumberOverride;
    OutputFormat outputFormat = OutputFormat::OlvetraLike;
    std::string outDeviceNumber{defaults::kOutDeviceNumber};
    std::int32_t outDeviceIndex = defaults::kOutDeviceIndex;
    std::int32_t datecsOperatorNo = defaults::kDatecsOperatorNo;
    std::string datecsOperatorPassword{defaults::kDatecsOperatorPassword};
    std::int32_t datecsTillNumber = defaults::kDatecsTillNumber;
    std::int32_t datecsDefaultDepartment = defaults::kDatecsDefaultDepartment;
    std::string datecsDefaultUnit;  // kept equal to defaultUnit
    std::string unitMode{defaults::kUnitMode};
    std::string defaultUnit;
    std::string unitMarker{defaults::kUnitMarker};
    std::int32_t unitMaxLength = defaults::kUnitMaxLength;
    std::string serialSetupMode{defaults::kSerialSetupMode};
    bool enableCommand350 = true;
    std::int32_t interCommandDelayMs = defaults::kInterCommandDelayMs;
    std::int32_t drawerImpulseMs = defaults::kDrawerImpulseMs;
    std::string logMode{defaults::kLogMode};  // read with parseLogMode
    // Not part of the flat file; only the sectioned settings file sets these.
    bool advertisingEnabled = false;
    std::int32_t advertisingLineCount = defaults::kAdvertisingLineCount;
    std::int32_t printColumns = defaults::kPrintColumns;
    bool printColumnsFromDevice = false;
    std::vector<AdvertisingLine> advertisingTextLines = std::vector<AdvertisingLine>(defaults::kAdvertisingLineSlots);
    bool advertisingQrEnabled = false;
    std::string advertisingQrData;
    std::int32_t advertisingQrSize = defaults::kAdvertisingQrSize;
    PromoOrder advertisingPromoOrder = PromoOrder::QrThenAdvertising;

    bool operator==(const AppConfig&) const = default;

    // Resolves logFolder against the program's folder and makes sure it is a
    // folder: true when it exists as a directory, or when it was missing,
    // createMissingFolders is set and creating it (with its parents)
    // succeeded. Throws std::filesystem::filesystem_error only when the file
    // system cannot answer the status query at all. Every writer of a dated
    // log file calls it first and writes nothing when it is false.
    bool ensureLogFolder() const;
};

AppConfig defaultAppConfig();

// Unit handling of the job-file parser and the planner.
struct UnitSettings {
    UnitMode mode = UnitMode::Olvetra;
    std::string defaultUnit;
    std::string unitMarker{defaults::kUnitMarker};
    std::int32_t maxLength = defaults::kUnitMaxLength;

    bool operator==(const UnitSettings&) const = default;
};

UnitSettings unitSettingsFromConfig(const AppConfig& config);

std::string unitModeName(UnitMode mode);
// Trimmed, exact case: "Olvetra", "Default", "Zelvane". On failure mode is
// Olvetra and error is "invalid unit mode".
struct UnitModeParse {
    UnitMode mode = UnitMode::Olvetra;
    bool ok = false;
    std::string error;
};
UnitModeParse parseUnitMode(std::string_view text);

std::string outFileModeName(OutFileMode mode);
// ASCII lower-cased, untrimmed: "none"/"donotproduce"/"do_not_produce",
// "replace", "append".
std::optional<OutFileMode> parseOutFileMode(std::string_view text);

// Trimmed and lower-cased. Leaves order untouched when not recognised.
bool parseAdvertisingPromoOrder(std::string_view text, PromoOrder& order);

// ASCII lower-cased, untrimmed: "normal" or "full". Anything else gives
// Normal and recognised == false; the caller decides what that means.
struct LogModeParse {
    LogMode mode = LogMode::Normal;
    bool recognised = false;
};
LogModeParse parseLogMode(std::string_view text);

std::string processingModeName(ProcessingMode mode);  // value 1 or "DryRun"
std::string outputFormatName(OutputFormat format);    // value 1 or "OlvetraLike"

// The operator password travels as one TAB-separated field of command 48: a
// control character (a TAB above all) would split or shift the fields and
// defeat the masking of the password wherever the payload is shown. Such a
// password is refused when a configuration is read or validated, with this
// message, which names the key and never the value.
bool operatorPasswordHasControlCharacter(std::string_view password);
inline constexpr std::string_view kOperatorPasswordControlMessage =
    "datecsOperatorPassword must not contain control characters (TAB, line breaks or other)";

}  // namespace zlv::core
