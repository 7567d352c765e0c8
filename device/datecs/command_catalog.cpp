/*
 * Keeps a table of register commands and answers questions from it: how risky a code is, whether
 * it changes fiscal state, how its frame is built and which codes belong in the smoke test plan.
 * The table is built on first use and then shared read-only, with lookups scanning it by code.
 * Safety class, fiscal-state flag and smoke-test flag are set independently, so none can be
 * derived from another. The receipt guards, drawer payload and wait limits work from their
 * arguments alone and do not consult the table.
 */
#include "device/datecs/command_catalog.h"

#include <exception>

#include "device/datecs/hex_text.h"
#include "device/datecs/report_text.h"
#include "device/datecs/v1_frame.h"

namespace zlv::device::datecs {

namespace {

using S = DatecsCommandSafety;

constexpr const char* kFiscalMutationNote = "Fiscal mutation. Not allowed for first real-device smoke test.";
constexpr const char* kVerifyFirstNote = "Allowed only after verification against real DATECS firmware.";
constexpr const char* kSmokeNote = "Allowed for first real-device smoke test after transport is implemented.";

// A non-null confirmedAction sets both the confirmation flag and the action text, so the two
// cannot disagree. The fiscal-state flag is not a parameter; wrap the result in fiscal() to set
// it.
DatecsCommandCatalogEntry entry(std::int32_t code, const char* name, const char* description, S safety, bool smoke,
                                const char* notes, const char* confirmedAction = nullptr) {
    DatecsCommandCatalogEntry e;
    e.commandCode = code;
    e.name = name;
    e.description = description;
    e.safety = safety;
    e.implementedOfflineBuilder = true;
    e.allowedForRealDeviceSmokeTest = smoke;
    e.notes = notes;
    e.requiresExplicitConfirmation = confirmedAction != nullptr;
    e.confirmedAction = confirmedAction != nullptr ? confirmedAction : "";
    return e;
}

// A command that may change the register's fiscal state: its documents,
// totals, cash, reports or clock.
DatecsCommandCatalogEntry fiscal(DatecsCommandCatalogEntry e) {
    e.changesFiscalState = true;
    return e;
}

// Codes must be unique, because lookups stop at the first match: a second entry with the same code
// would appear in the listing but could not be found by code. The order here is also the order of
// the printed catalog and of the smoke test steps.
std::vector<DatecsCommandCatalogEntry> buildCatalog() {
    std::vector<DatecsCommandCatalogEntry> c;
    // Equals the number of entries pushed below. It merely avoids reallocation, so adding an entry
    // without raising it still works.
    c.reserve(32);
    // Not wrapped in fiscal(): clearing the display has a side effect but leaves the register's
    // documents and totals alone. It therefore counts as not read-only, yet not as changing fiscal
    // state.
    c.push_back(entry(33, "ClearExternalDisplay", "Clear the external customer display (protocol 1.12 section 4.1)",
                      S::Service, false,
                      "Side-effect service command for Olvetra W with empty parameters. Payload is empty. "
                      "Protocol-sourced; not production-proven against the mobile POS application."));
    c.push_back(entry(35, "DisplayLowerLine",
                      "Display text on the second line of the external display (protocol 1.12 section 4.2)", S::Service,
                      false,
                      "Side-effect service command for Olvetra W second field. Payload Text\\t, max 20 chars. "
                      "Protocol-sourced; not production-proven against the mobile POS application."));
    // Non-fiscal receipts are marked as changing fiscal state too, since opening one changes which
    // document the register has open.
    c.push_back(fiscal(entry(38, "OpenNonFiscalReceipt", "Open a non-fiscal receipt", S::FiscalMutation, false,
                             "Olvetra Y. Empty payload. Proven in the mobile POS application's command builder.")));
    c.push_back(fiscal(entry(39, "CloseNonFiscalReceipt", "Close a non-fiscal receipt", S::FiscalMutation, false,
                             "Closes the non-fiscal receipt opened by 38. Empty payload. "
                             "Proven in the mobile POS application's command builder.")));
    c.push_back(
        fiscal(entry(42, "PrintNonFiscalText", "Print free non-fiscal text inside an open non-fiscal receipt",
                     S::FiscalMutation, false,
                     "Olvetra N. Tab fields Text,Bold,Italic,Height,Underline,Alignment,Condensed with trailing "
                     "tab; Condensed is 0. The field order is the established one; do not change it.")));
    c.push_back(entry(47, "DisplayUpperLine",
                      "Display text on the upper line of the external display (protocol 1.12 section 4.9)", S::Service,
                      false,
                      "Side-effect service command for Olvetra W first field. Payload Text\\t, max 20 chars. "
                      "Protocol-sourced; not production-proven against the mobile POS application."));
    c.push_back(fiscal(entry(48, "OpenFiscalReceipt", "Open a fiscal receipt for an operator, password and till",
                             S::FiscalMutation, false, kFiscalMutationNote)));
    c.push_back(fiscal(entry(49, "SaleItem", "Register the sale of an item in the open fiscal receipt",
                             S::FiscalMutation, false, kFiscalMutationNote)));
    c.push_back(entry(50, "VatRates", "Return the active VAT rates (TaxA..TaxG)", S::SafeReadOnly, true,
                      "Protocol 1.12: empty request; answer TaxA..TaxG TAB fields. 0.00..99.99 enabled, 100.00 "
                      "exempt, 100.01 disabled."));
    c.push_back(fiscal(entry(
        51, "Subtotal", "Subtotal of the open fiscal receipt, with an optional discount or surcharge on it",
        S::FiscalMutation, false, "Olvetra C. Payload print, display, discount type, value, each TAB-terminated.")));
    c.push_back(fiscal(entry(53, "Payment", "Register a payment and calculate the total of the open fiscal receipt",
                             S::FiscalMutation, false, kFiscalMutationNote)));
    c.push_back(fiscal(entry(54, "PrintFiscalText", "Print fiscal text line inside open receipt", S::FiscalMutation,
                             false, "Fiscal text line for Olvetra P command.")));
    c.push_back(fiscal(entry(56, "CloseFiscalReceipt", "Close the fiscal receipt once it is paid in full",
                             S::FiscalMutation, false, kFiscalMutationNote)));
    c.push_back(fiscal(entry(60, "CancelFiscalReceipt", "Cancel the open fiscal receipt", S::FiscalMutation, false,
                             kFiscalMutationNote)));
    // The one entry with a confirmed action: the last argument makes requiresExplicitConfirmation
    // true and confirmedAction "TIME_SYNC".
    c.push_back(
        fiscal(entry(61, "SetDateTime", "Set fiscal device date/time", S::DeviceStateChange, false,
                     "Build-only in v0.0.37. Do not send to real device. Command is not used on BC-50 per protocol "
                     "note.",
                     "TIME_SYNC")));
    c.push_back(entry(62, "ReadDateTime", "Read fiscal device date/time", S::SafeReadOnly, true,
                      "Read-only clock diagnostics. Allowed for clock drift check before fiscal receipt."));
    // X and Z share code 69 and differ only in payload, so a lookup by code cannot tell them
    // apart. The entry is marked for the stronger case, and an X report is therefore also treated
    // as changing fiscal state.
    c.push_back(fiscal(entry(69, "XZReport", "Daily financial report: X reads the totals, Z also closes the shift",
                             S::Report, false,
                             "Report command. Payload X\\t or Z\\t as in the mobile POS application's command builder. "
                             "Z must not be sent while a fiscal or non-fiscal document is open; call "
                             "evaluateDatecsZReportCommand first.")));
    // The class is Service, but cash totals move, hence the fiscal() wrapper. Code that must know
    // about fiscal effects should ask datecsCommandChangesFiscalState instead of judging by the
    // class.
    c.push_back(fiscal(entry(70, "CashInOut", "Cash in or cash out: a service amount put into or taken from the till",
                             S::Service, false, "Service command. Not allowed automatically in smoke plan.")));
    c.push_back(entry(74, "Status", "Read the register's status bytes", S::SafeReadOnly, true, kSmokeNote));
    c.push_back(entry(76, "ReceiptStatus", "Read receipt/open transaction status", S::SafeReadOnly, true,
                      "Read-only receipt status diagnostics before fiscal receipt."));
    c.push_back(entry(80, "PlaySound", "Play sound (protocol 1.12 section 4.32)", S::Service, false,
                      "Olvetra B. Payload Hz\\t mSec\\t. Default 250\\t1150\\t from the protocol example. "
                      "Protocol-sourced; not present in the mobile POS application's command builder."));
    c.push_back(
        fiscal(entry(84, "PrintBarcode", "Print a barcode or QR code inside the open fiscal receipt", S::FiscalMutation,
                     false, "Olvetra advertising QR code. Payload type 4, data, size, each TAB-terminated.")));
    // Read-only does not imply smoke-test use: this entry is SafeReadOnly with the smoke flag off,
    // so the plan leaves it out.
    c.push_back(entry(90, "DiagnosticsInfo",
                      "Read the register's identity: model, firmware revision, serial and fiscal-memory number",
                      S::SafeReadOnly, false, kVerifyFirstNote));
    c.push_back(entry(100, "ErrorText", "Read error text / last error information (conservative placeholder)",
                      S::SafeReadOnly, true, kSmokeNote));
    c.push_back(entry(103, "ExtendedStatus", "Extended status placeholder", S::SafeReadOnly, false, kVerifyFirstNote));
    c.push_back(entry(106, "OpenDrawer", "Open cash drawer (protocol 1.12 section 4.50)", S::Drawer, false,
                      "Olvetra O. Payload mSec\\t is required (0..65535). Default 150\\t from the protocol example. "
                      "ErrorCode 0 means the impulse was sent, not that the drawer opened. Must not be sent while a "
                      "fiscal or non-fiscal document is open; call evaluateDatecsDrawerCommand first."));
    c.push_back(entry(109, "PrintLastReceiptCopy", "Print a copy of the last document", S::Service, false,
                      "Copy with an empty payload, as the mobile POS application sends it. Olvetra D no longer "
                      "emits this code; D uses command 125 option 3. Kept for 350 pass-through. Failure after a "
                      "successful close is non-fatal."));
    c.push_back(entry(110, "LastSentDoc", "MEV related / last sent document placeholder", S::SafeReadOnly, false,
                      kVerifyFirstNote));
    c.push_back(
        entry(123, "DeviceInfo", "Device info / last receipt placeholder", S::SafeReadOnly, false, kVerifyFirstNote));
    // By the formula in the note, nZrep 12 and nFNum 34 give DocNum 12 * 10000 + 34 = 120034. The
    // entry is not read-only because it prints, but it is not wrapped in fiscal().
    c.push_back(entry(125, "PrintDocumentFromEj",
                      "Print a document from the electronic journal (protocol 1.12 section 4.58.4)", S::Service, false,
                      "Olvetra D uses option 3, DocNum = nZrep * 10000 + nFNum from command 56 (or command 76 "
                      "FNumberRep/FNumber when D is standalone), RecType 1 (fiscal). Prints paper from EJ; does not "
                      "change fiscal registers. Failure after a successful close is non-fatal. Do not auto-retry. "
                      "Hardware acceptance of this mapping is pending."));
    c.push_back(entry(146, "Statex", "STATEX placeholder", S::SafeReadOnly, false, kVerifyFirstNote));
    c.push_back(entry(255, "VariablesDiagnostics", "Read a register parameter by its name and index", S::SafeReadOnly,
                      false, kVerifyFirstNote));
    return c;
}

}  // namespace

// The static is initialised once, even with concurrent first calls, and lives until program exit,
// so callers may hold the reference and iterate without copying.
const std::vector<DatecsCommandCatalogEntry>& datecsCommandCatalog() {
    // A throw while building leaves the static unbuilt; the next call retries.
    static const std::vector<DatecsCommandCatalogEntry> catalog = buildCatalog();
    return catalog;
}

std::string datecsCommandSafetyName(DatecsCommandSafety safety) {
    switch (safety) {
        case S::SafeReadOnly: return "SafeReadOnly";
        case S::Service: return "Service";
        case S::FiscalMutation: return "FiscalMutation";
        case S::Report: return "Report";
        case S::Drawer: return "Drawer";
        case S::DeviceStateChange: return "DeviceStateChange";
        // Unknown shares the final return with values outside the enumeration, so a bad cast still
        // yields printable text.
        case S::Unknown: break;
    }
    return "Unknown";
}

// Returns a copy that the caller may keep or change without touching the table. An unlisted code
// gives nullopt; callers that need a printable entry use unknownDatecsCommandEntry.
std::optional<DatecsCommandCatalogEntry> findDatecsCommand(std::int32_t commandCode) {
    for (const auto& e : datecsCommandCatalog()) {
        if (e.commandCode == commandCode) return e;
    }
    return std::nullopt;
}

std::string commandNameOfCodeText(std::string_view codeText) {
    const std::string text(codeText);
    if (text.empty()) return {};
    std::int32_t code = 0;
    try {
        // stoi throws both for text without a leading number and for a value outside int; either
        // way the result is an empty name. It stops at the first non-digit, so "48x" is looked up
        // as 48.
        code = std::stoi(text);
    } catch (const std::exception&) {
        return {};
    }
    const auto found = findDatecsCommand(code);
    return found ? found->name : std::string();
}

// Stands in for a missing catalog entry so that reports still have a code, name and safety class
// to print. It does not set changesFiscalState; for an unlisted code, ask
// datecsCommandChangesFiscalState, which answers true.
DatecsCommandCatalogEntry unknownDatecsCommandEntry(std::int32_t commandCode) {
    DatecsCommandCatalogEntry e;
    e.commandCode = commandCode;
    e.name = "Unknown";
    e.description = "Unknown DATECS command code";
    e.safety = S::Unknown;
    e.notes = "Not present in catalog.";
    return e;
}

bool datecsCommandChangesFiscalState(std::int32_t commandCode) {
    for (const auto& e : datecsCommandCatalog()) {
        if (e.commandCode == commandCode) return e.changesFiscalState;
    }
    // An unlisted code is assumed to change fiscal state. Code 71, for example, has a wait limit
    // below but no catalog entry, so the answer for it is true.
    return true;
}

// Wider than datecsCommandChangesFiscalState: 33 (display) is true here and false there, 70 (cash)
// is true in both, and 74 (status) is false in both. Unlisted codes count as not read-only.
bool isDatecsCommandNotReadOnly(std::int32_t commandCode) {
    for (const auto& e : datecsCommandCatalog()) {
        if (e.commandCode == commandCode) return e.safety != S::SafeReadOnly;
    }
    return true;
}

bool isDatecsReceiptOpenCommand(std::int32_t commandCode) {
    return commandCode == kCmdOpenFiscalReceipt || commandCode == kCmdOpenNonFiscalReceipt;
}

// Cancelling counts as closing, because it too ends the open receipt. The answer rests on the code
// alone and says nothing about whether the register accepted the command.
bool isDatecsReceiptCloseCommand(std::int32_t commandCode) {
    return commandCode == kCmdCloseNonFiscalReceipt || commandCode == kCmdCloseFiscalReceipt ||
           commandCode == kCmdCancelFiscalReceipt;
}

// Decides from the caller's flag without asking the register, so the flag must be current and must
// cover non-fiscal receipts as well. It is meant for Z; since X uses the same command code, the
// caller has to tell them apart by payload. The reason is empty when the command is allowed.
DatecsCommandGuardResult evaluateDatecsZReportCommand(bool receiptOpen) {
    if (!receiptOpen) return {true, ""};
    return {false, "a Z report cannot be taken while a receipt is open"};
}

// Follows the same rule as the Z report guard: an open receipt of either kind must be passed as
// true.
DatecsCommandGuardResult evaluateDatecsDrawerCommand(bool receiptOpen) {
    if (!receiptOpen) return {true, ""};
    return {false, "the drawer cannot be opened while a receipt is open"};
}

std::string buildOpenDrawerPayload(std::int32_t impulseMs) {
    // Out-of-range values are clamped, not refused, to the 0..65535 given in the catalog note: -5
    // gives "0" and 70000 gives "65535", followed by the tab that ends the field.
    const std::int32_t clamped = impulseMs < 0 ? 0 : (impulseMs > 65535 ? 65535 : impulseMs);
    return std::to_string(clamped) + "\t";
}

// Limits are in milliseconds and keyed by code, independent of the catalog, so 71, 94 and 95 have
// limits without being listed. Cash in/out gets 30 seconds, less than the 60 seconds of the
// default; a new slow command needs its own case here.
std::int32_t datecsExtendedWaitLimitMs(std::int32_t commandCode) {
    switch (commandCode) {
        case kCmdCashInOut: return 30000;
        case 71: return 360000;
        case 94:
        case 95:
        case kCmdPrintDocumentFromEj: return 300000;
        default: return 60000;
    }
}

std::int32_t maxSynKeepAliveFrames(std::int32_t limitMs) {
    if (limitMs <= 0) return 0;
    // Allows two frames for each full 60 ms of the limit: 60000 gives 1000 * 2 = 2000, 100 gives
    // 2, and 59 gives 0. Dividing first also keeps the product within 32 bits for large limits.
    return (limitMs / 60) * 2;
}

std::string formatDatecsCommandCatalogEntry(const DatecsCommandCatalogEntry& e) {
    std::string out;
    out += "commandCode=" + std::to_string(e.commandCode) + "\n";
    out += "name=" + e.name + "\n";
    out += "description=" + e.description + "\n";
    out += "safety=" + datecsCommandSafetyName(e.safety) + "\n";
    out += std::string("implementedOfflineBuilder=") + yesNoText(e.implementedOfflineBuilder) + "\n";
    out += std::string("allowedForRealDeviceSmokeTest=") + yesNoText(e.allowedForRealDeviceSmokeTest) + "\n";
    // The confirmedAction line appears only when confirmation is required, so a reader of this
    // text must not expect it in each entry.
    if (e.requiresExplicitConfirmation) {
        out += "requiresExplicitConfirmation=yes\n";
        out += "confirmedAction=" + e.confirmedAction + "\n";
    } else {
        out += "requiresExplicitConfirmation=no\n";
    }
    out += "notes=" + e.notes + "\n";
    return out;
}

std::string formatDatecsCommandCatalog() {
    const auto& catalog = datecsCommandCatalog();
    std::string out = "DATECS command catalog (" + std::to_string(catalog.size()) + " entries)\n";
    out += "code\tname\tsafety\tfirstSmokeAllowed\n";
    for (const auto& e : catalog) {
        out += std::to_string(e.commandCode) + "\t" + e.name + "\t" + datecsCommandSafetyName(e.safety) + "\t" +
               yesNoText(e.allowedForRealDeviceSmokeTest) + "\n";
    }
    return out;
}

// Rejects an unlisted code before its payload is looked at. The entry is filled on failure as
// well, so formatCatalogCommandBuildReport can print any result; ok must be checked before the
// frame is used.
DatecsCatalogCommandBuild buildCatalogCommandFrame(const DatecsCatalogCommandRequest& request) {
    DatecsCatalogCommandBuild build;
    const auto found = findDatecsCommand(request.commandCode);
    if (!found) {
        build.entry = unknownDatecsCommandEntry(request.commandCode);
        build.message = "Unknown DATECS command code; offline build rejected";
        return build;
    }
    build.entry = *found;
    build.frameBuild = buildDatecsFrameFromText(request.commandCode, request.payloadText, request.sequence);
    if (!build.frameBuild.ok) {
        // The frame builder's own message is passed on, and its partial result stays in frameBuild
        // for the report.
        build.message = build.frameBuild.message;
        return build;
    }
    build.ok = true;
    build.message = "Offline DATECS command frame built for catalog entry " + build.entry.name;
    // The suffix is information and blocks nothing. It follows the safety class, so 49 (SaleItem)
    // gets it while 70 (CashInOut, class Service) does not.
    if (build.entry.safety == S::FiscalMutation) build.message += " (FiscalMutation; metadata only, no hardware I/O)";
    return build;
}

std::string formatCatalogCommandBuildReport(const DatecsCatalogCommandBuild& build) {
    const DatecsFrame& f = build.frameBuild.frame;
    // Command 48 carries the operator number and password.
    const bool redact = build.entry.commandCode == kCmdOpenFiscalReceipt;
    std::string out;
    out += std::string("ok=") + yesNoText(build.ok) + "\n";
    out += "message=" + build.message + "\n";
    out += "commandCode=" + std::to_string(build.entry.commandCode) + "\n";
    out += "commandName=" + build.entry.name + "\n";
    out += "safety=" + datecsCommandSafetyName(build.entry.safety) + "\n";
    out += "description=" + build.entry.description + "\n";
    out += std::string("allowedForRealDeviceSmokeTest=") + yesNoText(build.entry.allowedForRealDeviceSmokeTest) + "\n";
    // The raw frame contains the payload, so hiding payloadHex alone would still show the
    // password. The hex of both and the printable preview below therefore depend on the same flag.
    out += "payloadHex=" + requestBytesText(redact, f.data) + "\n";
    out += "rawFrameHex=" + requestBytesText(redact, f.rawFrame) + "\n";
    out +=
        "printablePreview=" + (redact ? std::string(kRedactedCmd48Request) : printableBytesPreview(f.rawFrame)) + "\n";
    out += "frameDescription=" + describeDatecsFrame(f) + "\n";
    return out;
}

// Selects by the smoke flag, not by safety class, which at present gives five steps: 50, 62, 74,
// 76 and 100. Setting the flag on a catalog entry is enough to add it to the plan, and both step
// flags are then set to true without further checks.
std::vector<DatecsSmokeTestStep> datecsSmokeTestSteps() {
    std::vector<DatecsSmokeTestStep> steps;
    for (const auto& e : datecsCommandCatalog()) {
        if (!e.allowedForRealDeviceSmokeTest) continue;
        steps.push_back({e.commandCode, e.name, e.description, true, true});
    }
    return steps;
}

std::string formatDatecsSmokeTestPlan() {
    const auto steps = datecsSmokeTestSteps();
    std::string out = "DATECS real-device smoke test plan\n";
    out += "Plan only. No hardware I/O.\n";
    out += "These steps are documentation placeholders for a future verified transport release.\n\n";
    out += "safeFirstRunSteps=" + std::to_string(steps.size()) + "\n";
    for (const auto& s : steps) {
        out += "---\n";
        out += "commandCode=" + std::to_string(s.commandCode) + "\n";
        out += "name=" + s.name + "\n";
        out += "purpose=" + s.purpose + "\n";
        out += std::string("requiresRealDevice=") + yesNoText(s.requiresRealDevice) + "\n";
        out += std::string("safeFirstRun=") + yesNoText(s.safeFirstRun) + "\n";
    }
    out += "\nExcluded from first smoke run (examples):\n";
    // These examples are a fixed list, not derived from the smoke flag. If one of these codes were
    // given the flag, it would be printed both as a step and as excluded, so change the two
    // together.
    for (const std::int32_t code : {kCmdSaleItem, kCmdCloseFiscalReceipt, kCmdOpenDrawer}) {
        const auto e = findDatecsCommand(code);
        // A code removed from the catalog drops out of the examples instead of failing the report.
        if (!e) continue;
        out += "- " + std::to_string(code) + " " + e->name + " (" + datecsCommandSafetyName(e->safety) + ")\n";
    }
    return out;
}

}  // namespace zlv::device::datecs
