/*
 * Questions the register one command at a time, collects the answers in a single result record and
 * condenses them into a readiness word and a key/value text. The identity read comes first and
 * decides how far the run goes: a line with no sign of life ends it, one with some sign gets the
 * status, receipt and clock reads, and only an identified register gets the parameter and
 * follow-up reads. The helpers share the record, and later ones read what earlier ones stored, so
 * their order matters. Readiness and text come last because they draw on the fields of all the
 * steps before them.
 */
#include "core/checks/inspection.h"

#include <algorithm>
#include <mutex>
#include <sstream>

#include "core/checks/exchange_answer.h"
#include "device/datecs/command_codes.h"
#include "device/datecs/device_io.h"
#include "device/datecs/hex_text.h"
#include "device/datecs/receipt_status.h"

namespace zlv::core {

namespace dd = device::datecs;

namespace {

// The status, receipt and clock reads all go through here, so they differ only in tag, command
// code and the drift check, which stays off unless the caller asks for it.
dd::DatecsCommandExchangeResult inspectionExchange(const AppConfig& config, const std::string& tag,
                                                   std::int32_t commandCode, bool checkClockDrift = false) {
    dd::DatecsCommandExchangeRequest request;
    request.settings = config;
    request.origin = tag;
    request.commandCode = commandCode;
    request.checkClockDrift = checkClockDrift;
    return dd::exchangeDatecsCommand(request);
}

// Weaker than a successful identity read: a command that went out or a port that opened is enough.
// A register that does not answer command 90 properly is therefore still asked for its status,
// receipt and clock.
bool identityTouchedLine(const dd::DatecsDeviceIdentity& identity) {
    return identity.ok || identity.commandSent || identity.session.openOk || identity.session.opened ||
           identity.session.writeOk;
}

std::string zStateText(ZRequirementState state) { return zRequirementStateName(state); }

// A command 76 answer that reads a receipt state: an error answer whose
// status bytes show nothing open proves no receipt closed.
bool receiptStateReadable(const std::string& fields, const std::vector<std::uint8_t>& statusBytes) {
    // The check takes the answer data as bytes, so the text is turned back into a byte vector
    // first. Any known state counts as readable, an open receipt as well as a closed one.
    return dd::checkDatecsReceiptStatus(std::vector<std::uint8_t>(fields.begin(), fields.end()), statusBytes)
               .knownState != dd::DatecsReceiptKnownState::Unknown;
}

// Keeps a parameter that was read as off ("0") apart from one whose value is not known.
std::string flagText(DeviceParameterFlag flag) {
    switch (flag) {
        case DeviceParameterFlag::Off: return "0";
        case DeviceParameterFlag::On: return "1";
        default: return "unknown";
    }
}

}  // namespace

void appendNameValueLine(std::ostream& out, std::string_view name, std::string_view value) {
    out << name << ": " << (value.empty() ? std::string_view("-") : value) << '\n';
}

// The tests run from strongest to weakest. Command 74's demand wins even when the parameter was
// not read; an unread or unknown parameter then gives Unknown, and Off gives Clear without looking
// at the 24-hour state. Only On lets that state decide: On with Required gives Required, On with
// Unknown stays Unknown.
ZRequirementState currentZRequirement(DeviceParameterFlag dfrNeeded, bool dfrRead, bool zCommand74Required,
                                      ZRequirementState block24hState) {
    if (zCommand74Required) return ZRequirementState::Required;
    if (!dfrRead) return ZRequirementState::Unknown;
    if (dfrNeeded == DeviceParameterFlag::Unknown) return ZRequirementState::Unknown;
    if (dfrNeeded == DeviceParameterFlag::Off) return ZRequirementState::Clear;
    if (block24hState == ZRequirementState::Required) return ZRequirementState::Required;
    if (block24hState == ZRequirementState::Clear) return ZRequirementState::Clear;
    return ZRequirementState::Unknown;
}

// Entries for other parameters or without an index are left out. An entry without a usable value
// shows its error code, or "-" when it has none, so a failed index stays visible. For example,
// index 1 read as 8.00 and index 0 failing with code -5 give "0=-5 1=8.00".
std::string formatValVatDiscovery(const std::vector<DeviceParameterAnswer>& entries) {
    std::vector<std::pair<std::int32_t, std::string>> items;
    for (const auto& e : entries) {
        if (e.parameter != DeviceParameter::valVat || !e.index) continue;
        std::string value = "-";
        if (e.status == DeviceParameterReadStatus::Success && e.valuePresent) {
            value = e.value;
        } else if (e.errorCode) {
            value = std::to_string(*e.errorCode);
        }
        items.emplace_back(*e.index, value);
    }
    // The stable sort keeps entries that share an index in the order they were read.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text;
    for (const auto& [index, value] : items) {
        if (!text.empty()) text += ' ';
        text += std::to_string(index) + "=" + value;
    }
    return text;
}

// Empty only when the read failed and left no raw text; a successful read with empty raw text
// still gives "cmd50.raw=-". Each rate is then appended, so letter A with text 20.00 adds "
// TaxA=20.00".
std::string formatCommand50Line(const VatRatesRead& read) {
    if (read.raw.empty() && !read.ok) return {};
    std::string line = "cmd50.raw=" + (read.raw.empty() ? std::string("-") : read.raw);
    for (const VatRateEntry& tax : read.taxes) {
        line += " Tax";
        line.push_back(tax.letter);
        line += "=" + (tax.text.empty() ? std::string("-") : tax.text);
    }
    return line;
}

// Runs the VAT rates, the two parameter tables and a second receipt read, in that order. It takes
// no lock itself; inspectCashRegister calls it while holding the device mutex.
InspectionFollowUpResult runInspectionFollowUp(const AppConfig& config) {
    InspectionFollowUpResult f;
    // Assigns only the VatRatesRead base part of the result, leaving the follow-up's own members
    // as they are.
    static_cast<VatRatesRead&>(f) = readVatRates(config, "testing-cmd50-vat-rates");
    // Command 50 is listed on any one of three signs, so a read that failed after being allowed or
    // exchanged still appears.
    if (f.exchange.commandCode == dd::kCmdVatRates || f.commandAllowed || f.exchanged)
        f.commandsSent.push_back(dd::kCmdVatRates);
    discoverParameterValues(config, DeviceParameter::valVat, 6, "testing-valvat-discovery", f.valVat.commands,
                            f.valVat.requests, f.valVat.entries);
    discoverParameterValues(config, DeviceParameter::Unit_name, 19, "testing-unitname-discovery", f.unitName.commands,
                            f.unitName.requests, f.unitName.entries);
    // Each discovery fills its own command list; the lists are joined here in the order the
    // discoveries ran, after command 50 and before the receipt read.
    f.commandsSent.insert(f.commandsSent.end(), f.valVat.commands.begin(), f.valVat.commands.end());
    f.commandsSent.insert(f.commandsSent.end(), f.unitName.commands.begin(), f.unitName.commands.end());
    // This second command 76 goes into separate fields, so the caller can compare it with the
    // first and decide whether to use it.
    const dd::DatecsCommandExchangeResult receipt = inspectionExchange(config, "testing-connection-follow-up", 76);
    f.commandsSent.push_back(dd::kCmdReceiptStatus);
    f.receiptCheckOk = receipt.ok;
    f.receiptCheckParsed = receipt.parseOk;
    f.receiptCheckFields = exchangeResponseDataText(receipt);
    f.receiptCheckStatusBytes = exchangeStatusBytes(receipt);
    return f;
}

namespace {

// The link the inspection uses, and the register's identity (command 90;
// over TCP read twice before it counts as unanswered).
void readInspectionIdentity(const AppConfig& config, CashRegisterInspectionResult& r) {
    // A TCP link has no baud rate, so that field is 0 and the endpoint text stands in for the port
    // name.
    if (config.connectionType == ConnectionKind::TCP) {
        r.configuredPort = r.actualPort = dd::datecsEndpointText(config);
        r.baud = 0;
    } else {
        r.configuredPort = r.actualPort = config.comPort;
        r.baud = config.baudRate;
    }
    r.connectionType = config.connectionType;
    r.protocol = config.datecsProtocolVariant;

    r.identity = dd::readDatecsDeviceIdentity(config, 2000);
    // The second attempt replaces the first only when it succeeds. If both fail, the message and
    // frames of the first remain as the account of what went wrong.
    if (!r.identity.ok && config.connectionType == ConnectionKind::TCP) {
        dd::DatecsDeviceIdentity second = dd::readDatecsDeviceIdentity(config, 2000);
        if (second.ok) r.identity = std::move(second);
    }
    const dd::DatecsDeviceIdentity& id = r.identity;
    r.identified = id.ok;
    r.model = id.model;
    r.firmwareRevision = id.firmwareRevision;
    // The outDeviceNumber takes precedence; the fiscal number is used only when it is empty.
    r.ecc = id.outDeviceNumber.empty() ? id.fiscalNumber : id.outDeviceNumber;
    r.command90Raw = id.rawResponse;
    r.command90TxHex = id.txHex;
    r.command90RxHex = id.rxHex;
    r.command90Message = id.message;
    // The session's own port name replaces the configured one, so the two fields can differ.
    // Without a session name, actualPort keeps the configured value.
    if (!id.session.portName.empty()) r.actualPort = id.session.portName;
}

// The status bytes (command 74) and the Z report they may require.
dd::DatecsCommandExchangeResult readInspectionStatus(const AppConfig& config, const std::string& tag,
                                                     CashRegisterInspectionResult& r) {
    dd::DatecsCommandExchangeResult status = inspectionExchange(config, tag, 74);
    // A parsed answer counts even when the exchange was not ok, because it still shows that
    // something replied.
    r.command74Answered = status.ok || status.parseOk;
    r.command74Raw = exchangeResponseDataText(status);
    const std::vector<std::uint8_t> statusBytes = exchangeStatusBytes(status);
    r.command74StatusHex = dd::hexBytesText(statusBytes);
    // Without status bytes the decode keeps its default, and the later checks on it work from that
    // default record.
    if (!statusBytes.empty()) r.statusDecode = dd::decodeDatecsStatus(statusBytes);
    r.zCommand74Required = status.isZReportRequired24h();
    // Stored already here because an unidentified register never reaches readFiscalAndZState; its
    // Z requirement would otherwise be lost.
    if (r.zCommand74Required) {
        r.zCurrentState = ZRequirementState::Required;
        r.zRequired = true;
    }
    return status;
}

// The receipt's state (command 76).
dd::DatecsCommandExchangeResult readInspectionReceipt(const AppConfig& config, const std::string& tag,
                                                      CashRegisterInspectionResult& r) {
    dd::DatecsCommandExchangeResult receipt = inspectionExchange(config, tag, 76);
    r.command76Fields = exchangeResponseDataText(receipt);
    r.command76StatusBytes = exchangeStatusBytes(receipt);
    r.command76StatusHex = dd::hexBytesText(r.command76StatusBytes);
    // The fields and bytes above are kept whatever the outcome, but the answer counts only if the
    // exchange was ok, it parsed and it carried some data. Otherwise command76Answered stays
    // false, which leaves room for the follow-up's receipt read.
    if (receipt.ok && receipt.parseOk) {
        r.command76Answered = !r.command76Fields.empty() || !r.command76StatusBytes.empty();
        if (r.command76Answered) {
            // The receipt status is filled in even when the state could not be established, so
            // receiptStatusKnown must be checked before relying on it.
            r.receiptStatusKnown = receiptStateReadable(r.command76Fields, r.command76StatusBytes);
            r.receiptStatus = dd::parseReceiptStatus(r.command76Fields, r.command76StatusBytes);
        }
    }
    return receipt;
}

// The register's clock (command 62) and its drift.
dd::DatecsCommandExchangeResult readInspectionClock(const AppConfig& config, const std::string& tag,
                                                    CashRegisterInspectionResult& r) {
    // The last argument asks the exchange to compare the register's clock as well; its verdict is
    // copied into the result below.
    dd::DatecsCommandExchangeResult clock = inspectionExchange(config, tag, 62, true);
    r.clockRead = clock.ok && clock.parseOk;
    // The time falls back in steps: the ISO form, then the preview of the raw text, then the whole
    // answer data when the clock did not parse. deviceTime may therefore hold text that is not a
    // time.
    if (clock.clockParseAttempted && clock.clockParse.ok) {
        r.deviceTime = clock.clockParse.reading.deviceLocalIso.empty() ? clock.clockParse.reading.rawTextPreview
                                                                       : clock.clockParse.reading.deviceLocalIso;
    } else {
        r.deviceTime = exchangeResponseDataText(clock);
    }
    r.clockDrift = clock.clockDrift;
    r.clockDriftChecked = clock.clockDriftChecked;
    return clock;
}

// An identified register: whether it is fiscalized, and whether a Z report
// is due, from its parameters and its clock.
void readFiscalAndZState(const AppConfig& config, const dd::DatecsCommandExchangeResult& clock,
                         CashRegisterInspectionResult& r) {
    // A flag that is neither Off nor On leaves fiscalizedKnown false, so the default fiscalized =
    // true must not be taken as a finding.
    const DeviceParameterRead fiscalizedRead = readFiscalized(config, "cash-register-inspection-fiscalized");
    if (fiscalizedRead.flag == DeviceParameterFlag::Off) {
        r.fiscalizedKnown = true;
        r.fiscalized = false;
        r.notes.push_back("not_fiscalized");
    } else if (fiscalizedRead.flag == DeviceParameterFlag::On) {
        r.fiscalizedKnown = true;
        r.fiscalized = true;
    }
    // Applied after the parameter so that the status bytes win: a parameter of On with status
    // bytes saying not fiscalized ends as false.
    if (r.statusDecode.isDeviceNotFiscalized()) {
        r.fiscalizedKnown = true;
        r.fiscalized = false;
        r.notes.push_back("not_fiscalized");
    }
    const DeviceParameterRead dfr = readDfrNeeded(config, "cash-register-inspection-dfr");
    const DeviceParameterRead block24h = readBlock24h(config, "cash-register-inspection-block24h");
    // The reading is passed on only if it really parsed; otherwise the deadline check gets a
    // default reading together with clockKnown = false.
    const bool clockKnown = clock.clockParseAttempted && clock.clockParse.reading.parsed;
    const ZReportDeadlineEvaluation deadline =
        evaluateZReportDeadline(block24h, clockKnown, clockKnown ? clock.clockParse.reading : dd::DeviceClockReading{});
    r.dfrNeeded = dfr.flag;
    r.dfrRead = dfr.exchangeOk;
    r.dfrRaw = dfr.responseData;
    r.block24hState = deadline.state;
    r.block24hRaw = block24h.responseData;
    r.block24hStale = isBlock24hStale(deadline, r.dfrNeeded);
    // This overwrites the state set from command 74, so that command's demand is passed in again
    // and still ends as Required.
    r.zCurrentState = currentZRequirement(r.dfrNeeded, r.dfrRead, r.zCommand74Required, r.block24hState);
    r.zRequired = r.zCurrentState == ZRequirementState::Required;
}

// An identified register: the follow-up reads, whose receipt check stands
// in for a command 76 that gave no answer.
void takeInspectionFollowUp(const AppConfig& config, CashRegisterInspectionResult& r) {
    r.followUp = runInspectionFollowUp(config);
    const InspectionFollowUpResult& f = r.followUp;
    // The first answer is never overwritten. When the second one stands in, text, bytes, hex and
    // parsed status are replaced together so that they describe the same answer.
    if (!r.command76Answered &&
        hasAnswerData(f.receiptCheckOk, f.receiptCheckParsed, f.receiptCheckFields, f.receiptCheckStatusBytes)) {
        r.command76Answered = true;
        r.command76Fields = f.receiptCheckFields;
        r.command76StatusBytes = f.receiptCheckStatusBytes;
        r.receiptStatusKnown = receiptStateReadable(r.command76Fields, r.command76StatusBytes);
        r.command76StatusHex = dd::hexBytesText(r.command76StatusBytes);
        r.receiptStatus = dd::parseReceiptStatus(r.command76Fields, r.command76StatusBytes);
    }
}

// One word for what the inspection found, most urgent first.
void setInspectionReadiness(CashRegisterInspectionResult& r) {
    // A due Z report is tested first and needs no identity, since command 74 alone can establish
    // it. An identified register is also connected, so an unknown Z state stops it at "z_unknown"
    // and "ready" is reached only when the state is Clear.
    if (r.zCurrentState == ZRequirementState::Required) {
        r.readiness = "z_required";
        r.notes.push_back("z_required");
    } else if (r.zCurrentState == ZRequirementState::Unknown && r.connected) {
        r.readiness = "z_unknown";
        r.notes.push_back("z_unknown");
    } else if (r.identified) {
        r.readiness = "ready";
    } else if (r.connected) {
        r.readiness = "connected_unidentified";
    } else {
        r.readiness = "not_connected";
    }
}

// The raw answers and the Z state as name=value lines.
std::string inspectionKeyValueText(const CashRegisterInspectionResult& r) {
    std::ostringstream kv;
    appendNameValueLine(kv, "cmd90.raw", r.command90Raw);
    appendNameValueLine(kv, "cmd90.txHex", r.command90TxHex);
    appendNameValueLine(kv, "cmd90.rxHex", r.command90RxHex);
    appendNameValueLine(kv, "cmd90.message", r.command90Message);
    appendNameValueLine(kv, "cmd74.raw", r.command74Raw);
    appendNameValueLine(kv, "cmd74.statusHex", r.command74StatusHex);
    appendNameValueLine(kv, "cmd76.fields", r.command76Fields);
    appendNameValueLine(kv, "cmd76.statusHex", r.command76StatusHex);
    appendNameValueLine(kv, "cmd62.time", r.deviceTime);
    appendNameValueLine(kv, "z.current", zStateText(r.zCurrentState));
    appendNameValueLine(kv, "z.cmd74Required", r.zCommand74Required ? "1" : "0");
    appendNameValueLine(kv, "z.dfr", flagText(r.dfrNeeded));
    appendNameValueLine(kv, "z.dfrRaw", r.dfrRaw);
    appendNameValueLine(kv, "z.block24h", zStateText(r.block24hState));
    appendNameValueLine(kv, "z.block24hRaw", r.block24hRaw);
    appendNameValueLine(kv, "z.block24hStale", r.block24hStale ? "1" : "0");
    // Binds to the base part of the follow-up, where the command 50 read is stored. Its lines are
    // left out when there was neither success nor raw text, while the valVat line is written
    // regardless and shows "-" when no entries exist.
    const VatRatesRead& vat = r.followUp;
    if (vat.ok || !vat.raw.empty()) {
        appendNameValueLine(kv, "cmd50.raw", vat.raw);
        appendNameValueLine(kv, "cmd50.txHex", vat.txHex);
        appendNameValueLine(kv, "cmd50.rxHex", vat.rxHex);
        appendNameValueLine(kv, "cmd50.message", vat.message);
    }
    appendNameValueLine(kv, "valVat", formatValVatDiscovery(r.followUp.valVat.entries));
    return kv.str();
}

}  // namespace

CashRegisterInspectionResult inspectCashRegister(const AppConfig& config) {
    // Held until return, so no other thread that takes this mutex can slip a command between the
    // reads. It is recursive, so code called from here may lock it again on the same thread.
    std::lock_guard<std::recursive_mutex> lock(dd::deviceIoMutex());
    CashRegisterInspectionResult r;
    readInspectionIdentity(config, r);
    const dd::DatecsDeviceIdentity& id = r.identity;
    // Nothing more is sent on a line that showed no life. Here readiness carries the identity
    // read's message, or "no response", instead of one of the fixed words, and the text is the
    // device information alone.
    if (!identityTouchedLine(id)) {
        r.connected = false;
        r.readiness = id.message.empty() ? std::string("no response") : id.message;
        r.keyValueText = dd::formatDatecsDeviceInformation(id);
        return r;
    }

    const std::string tag = "cash-register-inspection";
    const dd::DatecsCommandExchangeResult status = readInspectionStatus(config, tag, r);
    const dd::DatecsCommandExchangeResult receipt = readInspectionReceipt(config, tag, r);
    const dd::DatecsCommandExchangeResult clock = readInspectionClock(config, tag, r);
    // Any one answer or trace of a session is enough. This must be set before
    // setInspectionReadiness, which reads it.
    r.connected = r.identified || r.command74Answered || r.command76Answered || r.clockRead ||
                  hasConnectionEvidence(status) || hasConnectionEvidence(receipt) || hasConnectionEvidence(clock);

    if (r.identified) readFiscalAndZState(config, clock, r);

    // A register that is not fiscalized is reported through its own fields and note, not as a
    // device error.
    if (!r.statusDecode.blockingMessageEn.empty() && r.statusDecode.knownState != dd::DatecsStatusKnownState::None &&
        r.statusDecode.knownState != dd::DatecsStatusKnownState::NotFiscalized) {
        r.lastDeviceError = r.statusDecode.blockingMessageEn;
    }
    // Comes second on purpose of order: a failed identity read's message replaces the one from the
    // status bytes.
    if (!id.ok && !id.message.empty()) r.lastDeviceError = id.message;

    // Must precede the readiness and text steps, because it can fill in the command 76 fields and
    // supplies the command 50 and valVat lines.
    if (r.identified) takeInspectionFollowUp(config, r);
    setInspectionReadiness(r);
    r.keyValueText = inspectionKeyValueText(r);
    return r;
}

}  // namespace zlv::core
