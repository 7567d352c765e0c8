#pragma once
// The catalog of the DATECS commands this system knows, with their safety
// classes, the guards and limits consulted before anything is sent, and the
// offline frame preview of a catalog entry. Nothing here touches a device.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/datecs/command_codes.h"
#include "device/datecs/simplified_frame.h"

namespace zlv::device::datecs {

enum class DatecsCommandSafety : std::int32_t {
    SafeReadOnly = 0,
    Service = 1,
    FiscalMutation = 2,
    Report = 3,
    Drawer = 4,
    DeviceStateChange = 5,
    Unknown = 6,
};

struct DatecsCommandCatalogEntry {
    std::int32_t commandCode = 0;
    std::string name;
    std::string description;
    DatecsCommandSafety safety = DatecsCommandSafety::Unknown;
    bool implementedOfflineBuilder = false;
    bool allowedForRealDeviceSmokeTest = false;
    std::string notes;
    bool requiresExplicitConfirmation = false;
    std::string confirmedAction;
    // May change the register's fiscal state: open, fill, pay, close or
    // cancel a document, move cash, take a report or set the clock. Never a
    // SafeReadOnly command.
    bool changesFiscalState = false;
};

struct DatecsCommandGuardResult {
    bool allowed = false;
    std::string reason;
};

struct DatecsCatalogCommandRequest {
    std::int32_t commandCode = 0;
    std::string payloadText;
    std::int32_t sequence = 0;
};

struct DatecsCatalogCommandBuild {
    bool ok = false;
    std::string message;
    DatecsCommandCatalogEntry entry;
    DatecsFrameBuildResult frameBuild;
};

struct DatecsSmokeTestStep {
    std::int32_t commandCode = 0;
    std::string name;
    std::string purpose;
    bool requiresRealDevice = false;
    bool safeFirstRun = false;
};

// Built once, on first use, from any thread; read-only afterwards.
const std::vector<DatecsCommandCatalogEntry>& datecsCommandCatalog();
std::string datecsCommandSafetyName(DatecsCommandSafety safety);
std::optional<DatecsCommandCatalogEntry> findDatecsCommand(std::int32_t commandCode);
DatecsCommandCatalogEntry unknownDatecsCommandEntry(std::int32_t commandCode);
// The catalog name of a command given as decimal text (leading blanks and a
// sign allowed, anything after the number ignored); empty for a text that is
// not a number, an out-of-range one, or a command the catalog lacks.
std::string commandNameOfCodeText(std::string_view codeText);

// The catalog's changesFiscalState; true for a command the catalog lacks.
bool datecsCommandChangesFiscalState(std::int32_t commandCode);
// False only for a catalogued SafeReadOnly command.
bool isDatecsCommandNotReadOnly(std::int32_t commandCode);
bool isDatecsReceiptOpenCommand(std::int32_t commandCode);
bool isDatecsReceiptCloseCommand(std::int32_t commandCode);

DatecsCommandGuardResult evaluateDatecsZReportCommand(bool receiptOpen);
DatecsCommandGuardResult evaluateDatecsDrawerCommand(bool receiptOpen);

// Command 106 payload: the impulse length clamped to 0..65535, then a TAB.
std::string buildOpenDrawerPayload(std::int32_t impulseMs);

// How long a reader keeps waiting while the register answers with SYN.
std::int32_t datecsExtendedWaitLimitMs(std::int32_t commandCode);
std::int32_t maxSynKeepAliveFrames(std::int32_t limitMs);

std::string formatDatecsCommandCatalogEntry(const DatecsCommandCatalogEntry& entry);
std::string formatDatecsCommandCatalog();

DatecsCatalogCommandBuild buildCatalogCommandFrame(const DatecsCatalogCommandRequest& request);
std::string formatCatalogCommandBuildReport(const DatecsCatalogCommandBuild& build);

std::vector<DatecsSmokeTestStep> datecsSmokeTestSteps();
std::string formatDatecsSmokeTestPlan();

}  // namespace zlv::device::datecs
