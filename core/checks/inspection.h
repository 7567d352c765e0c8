#pragma once
// One read-only snapshot of the connected register: identity (90), status
// (74), receipt state (76), clock (62), the fiscalised and Z-report
// parameters (255), the VAT rates (50) and the valVat and Unit_name tables
// (255 discovery), condensed into a readiness word and key/value lines.
// Nothing here sends a command that changes the register's state.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/checks/device_parameters.h"
#include "core/checks/vat_rates.h"
#include "core/checks/z_deadline.h"
#include "device/datecs/device_identity.h"
#include "device/datecs/receipt_status.h"
#include "device/datecs/status_decode.h"

namespace zlv::core {

struct VatDiscoveryLists {
    std::vector<DeviceParameterAnswer> entries;
    std::vector<std::int32_t> commands;
    std::vector<std::string> requests;
};

struct InspectionFollowUpResult : VatRatesRead {
    VatDiscoveryLists valVat;
    VatDiscoveryLists unitName;
    bool receiptCheckOk = false;
    bool receiptCheckParsed = false;
    std::string receiptCheckFields;
    std::vector<std::uint8_t> receiptCheckStatusBytes;
    std::vector<std::int32_t> commandsSent;  // every command code the follow-up sent, in order
};

struct CashRegisterInspectionResult {
    bool connected = false;
    bool identified = false;
    std::string configuredPort;
    std::string actualPort;
    std::int32_t baud = 0;
    ConnectionKind connectionType = ConnectionKind::Disabled;
    std::string protocol;
    std::string model;
    std::string ecc;
    std::string firmwareRevision;
    std::string command90Raw;
    std::string command90TxHex;
    std::string command90RxHex;
    std::string command90Message;
    bool command74Answered = false;
    std::string command74Raw;
    std::string command74StatusHex;
    device::datecs::DatecsStatusDecode statusDecode;
    bool command76Answered = false;
    bool receiptStatusKnown = false;
    device::datecs::DatecsReceiptStatus receiptStatus;
    std::string command76Fields;
    std::vector<std::uint8_t> command76StatusBytes;
    std::string command76StatusHex;
    bool clockRead = false;
    std::string deviceTime;
    bool fiscalizedKnown = false;
    bool fiscalized = true;
    ZRequirementState zCurrentState = ZRequirementState::Unknown;
    DeviceParameterFlag dfrNeeded = DeviceParameterFlag::Unknown;
    bool dfrRead = false;
    bool zCommand74Required = false;
    ZRequirementState block24hState = ZRequirementState::Unknown;
    bool block24hStale = false;
    std::string dfrRaw;
    std::string block24hRaw;
    bool zRequired = false;
    std::string readiness;
    std::string lastDeviceError;
    std::vector<std::string> notes;
    std::string keyValueText;
    device::datecs::DatecsDeviceIdentity identity;
    InspectionFollowUpResult followUp;
    device::datecs::DatecsClockDriftCheck clockDrift;
    bool clockDriftChecked = false;
};

// Holds deviceIoMutex for the whole run (up to 37 commands).
CashRegisterInspectionResult inspectCashRegister(const AppConfig& config);
InspectionFollowUpResult runInspectionFollowUp(const AppConfig& config);
ZRequirementState currentZRequirement(DeviceParameterFlag dfrNeeded, bool dfrRead, bool zCommand74Required,
                                      ZRequirementState block24hState);
// "0=20.00 1=8.00 ..." sorted by index.
std::string formatValVatDiscovery(const std::vector<DeviceParameterAnswer>& entries);
std::string formatCommand50Line(const VatRatesRead& read);
// "name: value" ("-" for an empty value) and LF.
void appendNameValueLine(std::ostream& out, std::string_view name, std::string_view value);

}  // namespace zlv::core
