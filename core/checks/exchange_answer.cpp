#include "core/checks/exchange_answer.h"

namespace zlv::core {

namespace dd = device::datecs;

std::string exchangeResponseDataText(const dd::DatecsCommandExchangeResult& result) {
    if (!result.parseOk) return {};
    const std::vector<std::uint8_t>& data =
        result.protocolVariant == "V1" ? result.v1Response.responseData : result.simplifiedResponse.responsePayload;
    return std::string(data.begin(), data.end());
}

std::vector<std::uint8_t> exchangeStatusBytes(const dd::DatecsCommandExchangeResult& result) {
    if (!result.parseOk) return {};
    return result.protocolVariant == "V1" ? result.v1Response.statusBytes : result.simplifiedResponse.statusBytes;
}

bool hasAnswerData(bool ok, bool parsed, const std::string& text, const std::vector<std::uint8_t>& bytes) {
    return ok && parsed && (!text.empty() || !bytes.empty());
}

bool exchangeCommandSent(const dd::DatecsCommandExchangeResult& result) {
    return result.commandAllowed && (result.v1Request.ok || result.simplifiedRequest.ok);
}

dd::DatecsCommandExchangeRequest v1ReadRequest(const AppConfig& config, const std::string& origin,
                                               std::int32_t commandCode) {
    dd::DatecsCommandExchangeRequest request;
    request.settings = config;
    request.settings.datecsProtocolVariant = "V1";
    request.origin = origin;
    request.commandCode = commandCode;
    return request;
}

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

bool hasConnectionEvidence(const dd::DatecsCommandExchangeResult& result) {
    return result.ok || result.parseOk || result.session.openOk || result.session.opened || result.session.writeOk;
}

dd::DatecsStatusDecode statusDecodeOf(const dd::DatecsCommandExchangeResult& status) {
    if (status.statusDecoded) return status.statusDecode;
    if (status.parseOk && !status.v1Response.statusBytes.empty()) {
        return dd::decodeDatecsStatus(status.v1Response.statusBytes);
    }
    return {};
}

std::string zReportDueSource(const ZReportDueReads& reads) {
    if (reads.status && (statusDecodeOf(*reads.status).knownState == dd::DatecsStatusKnownState::ZReportRequired24h ||
                         reads.status->isZReportRequired24h())) {
        return "Command74";
    }
    if (reads.clock && reads.clock->isZReportRequired24h()) return "Command62";
    if (reads.receipt && reads.receipt->isZReportRequired24h()) return "Command76";
    return {};
}

}  // namespace zlv::core
