/*
 * Interprets finished exchanges with the register: which bytes hold the answer, whether a document
 * is open, and whether a Z report is due. The answer and status bytes are first picked from the V1
 * or the simplified response, then passed to the classifiers, which weigh the answer fields
 * against the open-document bits. Failed, unparsed or contradictory reads mostly end as Unreadable
 * rather than Closed, because callers use Closed as grounds to go on. A second classifier leans
 * towards "open" where the first would give up.
 */
#include "core/checks/exchange_answer.h"

#include <charconv>

#include "device/datecs/receipt_status.h"
#include "device/datecs/status_decode.h"

namespace zlv::core {

namespace dd = device::datecs;

namespace {

// A whole base-10 integer, nothing else.
bool wholeInt(std::string_view text, std::int64_t& value) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    // The pointer check refuses trailing characters. In that case value has already been changed:
    // "12x" returns false but leaves 12 in it. Leading blanks and a plus sign are refused too.
    return r.ec == std::errc() && r.ptr == end;
}

}  // namespace

std::string exchangeResponseDataText(const dd::DatecsCommandExchangeResult& result) {
    // Both response structures are ignored until a frame was parsed, so a failed exchange yields
    // empty text.
    if (!result.parseOk) return {};
    const std::vector<std::uint8_t>& data =
        result.protocolVariant == "V1" ? result.v1Response.responseData : result.simplifiedResponse.responsePayload;
    return std::string(data.begin(), data.end());
}

std::vector<std::uint8_t> exchangeStatusBytes(const dd::DatecsCommandExchangeResult& result) {
    if (!result.parseOk) return {};
    return result.protocolVariant == "V1" ? result.v1Response.statusBytes : result.simplifiedResponse.statusBytes;
}

// Status bytes alone are enough; the answer text may be empty.
bool hasAnswerData(bool ok, bool parsed, const std::string& text, const std::vector<std::uint8_t>& bytes) {
    return ok && parsed && (!text.empty() || !bytes.empty());
}

bool exchangeCommandSent(const dd::DatecsCommandExchangeResult& result) {
    // Being allowed is not sufficient: the request frame must also have been built, in one of the
    // two protocol variants.
    return result.commandAllowed && (result.v1Request.ok || result.simplifiedRequest.ok);
}

dd::DatecsCommandExchangeRequest v1ReadRequest(const AppConfig& config, const std::string& origin,
                                               std::int32_t commandCode) {
    dd::DatecsCommandExchangeRequest request;
    request.settings = config;
    // V1 is forced in the request's own settings; the caller's configuration keeps its variant.
    request.settings.datecsProtocolVariant = "V1";
    request.origin = origin;
    request.commandCode = commandCode;
    return request;
}

// All codes are checked even after one fails, so the caller gets the errors of the whole set at
// once. When every check passes, errors is left untouched.
bool readRequestsUsable(const AppConfig& config, const std::vector<std::int32_t>& commandCodes,
                        std::vector<std::string>& errors) {
    std::vector<dd::DatecsExchangeRequestCheck> checks;
    bool usable = true;
    for (const std::int32_t code : commandCodes) {
        checks.push_back(dd::validateDatecsExchangeRequest(config, code, false));
        usable = usable && checks.back().configOk;
    }
    if (!usable) {
        for (const auto& check : checks) errors.insert(errors.end(), check.errors.begin(), check.errors.end());
    }
    return usable;
}

// One sign is enough, so an exchange that failed after the port opened still counts.
bool hasConnectionEvidence(const dd::DatecsCommandExchangeResult& result) {
    return result.ok || result.parseOk || result.session.openOk || result.session.opened || result.session.writeOk;
}

// A decode already made by the exchange is preferred. Otherwise only V1 status bytes are decoded,
// and without them a default decode is returned.
dd::DatecsStatusDecode statusDecodeOf(const dd::DatecsCommandExchangeResult& status) {
    if (status.statusDecoded) return status.statusDecode;
    if (status.parseOk && !status.v1Response.statusBytes.empty()) {
        return dd::decodeDatecsStatus(status.v1Response.statusBytes);
    }
    return {};
}

// Names the first read that shows a due Z report, in the order 74, 62, 76. Reads that were not
// supplied are skipped, and empty text means that none of them showed it.
std::string zReportDueSource(const ZReportDueReads& reads) {
    if (reads.status && (statusDecodeOf(*reads.status).knownState == dd::DatecsStatusKnownState::ZReportRequired24h ||
                         reads.status->isZReportRequired24h())) {
        return "Command74";
    }
    if (reads.clock && reads.clock->isZReportRequired24h()) return "Command62";
    if (reads.receipt && reads.receipt->isZReportRequired24h()) return "Command76";
    return {};
}

// Closed needs full agreement: result code 0, valid status bytes, both open bits clear and an open
// field of 0. Fields "0" and "1" with clear bits contradict each other and give Unreadable; with
// the fiscal bit set they give FiscalOpen.
ReceiptStateClass classifyReceiptState(bool exchangeOk, bool answerParsed, std::string_view answerText,
                                       const std::vector<std::uint8_t>& statusBytes) {
    if (!exchangeOk || !answerParsed) return ReceiptStateClass::Unreadable;
    const std::vector<std::string> fields = dd::splitAnswerFields(answerText);
    if (fields.size() < 2) return ReceiptStateClass::Unreadable;
    std::int64_t resultCode = 0;
    if (!wholeInt(fields[0], resultCode) || resultCode != 0) return ReceiptStateClass::Unreadable;
    std::int64_t open = 0;
    // Clears what wholeInt may have stored from a partly numeric field, leaving the decision to
    // the status bits.
    if (!wholeInt(fields[1], open)) open = 0;
    const dd::DatecsStatusFlagDecode flags = dd::decodeDatecsStatusFlags(statusBytes);
    const bool fiscal = flags.valid && flags.fiscalReceiptOpen;
    const bool nonFiscal = flags.valid && flags.nonFiscalReceiptOpen;
    // Both kinds of document marked open at once is a contradiction.
    if (fiscal && nonFiscal) return ReceiptStateClass::Unreadable;
    if (fiscal) return ReceiptStateClass::FiscalOpen;
    if (nonFiscal) return ReceiptStateClass::NonFiscalOpen;
    if (!flags.valid || open != 0) return ReceiptStateClass::Unreadable;
    return ReceiptStateClass::Closed;
}

ReceiptStateClass classifyReceiptExchange(const dd::DatecsCommandExchangeResult& result) {
    return classifyReceiptState(result.ok, result.parseOk, exchangeResponseDataText(result),
                                exchangeStatusBytes(result));
}

// For the same inputs this reading prefers "open" to "unreadable": fields "0" and "1" with both
// bits clear give FiscalOpen here, while classifyReceiptState gives Unreadable.
ReceiptStateClass classifyOpenDocumentAnswer(bool exchangeOk, bool answerParsed, std::string_view answerText,
                                             const std::vector<std::uint8_t>& statusBytes) {
    if (!exchangeOk || !answerParsed) return ReceiptStateClass::Unreadable;
    const std::vector<std::string> fields = dd::splitAnswerFields(answerText);
    std::int64_t resultCode = 0;
    if (fields.size() < 2 || !wholeInt(fields[0], resultCode) || resultCode != 0) {
        return ReceiptStateClass::Unreadable;
    }
    const bool openByAnswer = dd::parseAnswerInt(fields[1]) != 0;
    const dd::DatecsStatusFlagDecode flags = dd::decodeDatecsStatusFlags(statusBytes);
    const bool fiscal = flags.valid && flags.fiscalReceiptOpen;
    const bool nonFiscal = flags.valid && flags.nonFiscalReceiptOpen;
    // Non-fiscal is reported only when its bit stands alone and the answer field does not claim an
    // open receipt; any other sign of an open document counts as fiscal, both bits together
    // included.
    if (nonFiscal && !fiscal && !openByAnswer) return ReceiptStateClass::NonFiscalOpen;
    if (fiscal || nonFiscal || openByAnswer) return ReceiptStateClass::FiscalOpen;
    // Nothing points to an open document by now, so the stricter check can only return Closed or
    // Unreadable.
    return classifyReceiptState(exchangeOk, answerParsed, answerText, statusBytes);
}

ReceiptStateClass classifyOpenDocumentExchange(const dd::DatecsCommandExchangeResult& result) {
    return classifyOpenDocumentAnswer(result.ok, result.parseOk, exchangeResponseDataText(result),
                                      exchangeStatusBytes(result));
}

// Unreadable gives false as well, so a false result does not prove that the receipt is closed.
bool receiptStateOpen(ReceiptStateClass state) {
    return state == ReceiptStateClass::FiscalOpen || state == ReceiptStateClass::NonFiscalOpen;
}

bool statusBytesShowNoDocumentOpen(const std::vector<std::uint8_t>& statusBytes) {
    const dd::DatecsStatusFlagDecode flags = dd::decodeDatecsStatusFlags(statusBytes);
    // Status bytes that do not decode give false, the same as an open document.
    return flags.valid && !flags.fiscalReceiptOpen && !flags.nonFiscalReceiptOpen;
}

bool receiptReadAllowsZReport(const dd::DatecsCommandExchangeResult& result) {
    if (classifyReceiptExchange(result) == ReceiptStateClass::Closed) return true;
    // An answer reporting a due Z report may carry a non-zero result code, which the classifier
    // calls Unreadable. The status bits alone then decide, or the report that clears the condition
    // could not be started.
    return result.isZReportRequired24h() && statusBytesShowNoDocumentOpen(exchangeStatusBytes(result));
}

}  // namespace zlv::core
