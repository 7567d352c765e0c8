/*
 * Decides from three read-only exchanges whether a fiscal receipt may be started now.
 * runDatecsPreflight validates the requests for commands 62, 74 and 76, sends them in that order
 * and gathers what came back as evidence. evaluate sends nothing: it turns that evidence alone
 * into a verdict, blockers and warnings. Its rules run from Failed through Blocked to NeedsReview,
 * and Allow is what is left when none of them objected. The verdict has to be settled before the
 * PREFLIGHT line is formatted, because that line reports it together with the blockers.
 */
#include "core/checks/preflight.h"

#include "core/checks/exchange_answer.h"
#include "device/datecs/device_io.h"
#include "device/datecs/hex_text.h"
#include "device/datecs/raw_exchange_log.h"
#include "device/datecs/report_text.h"

namespace zlv::core {

namespace dd = device::datecs;

std::string preflightVerdictName(PreflightVerdict verdict) {
    switch (verdict) {
        case PreflightVerdict::Allow: return "Allow";
        case PreflightVerdict::Blocked: return "Blocked";
        case PreflightVerdict::NeedsReview: return "NeedsReview";
        default: return "Failed";
    }
}

namespace {
// Declared ahead because evaluate calls both, while their bodies stand in a later unnamed
// namespace block; within one source file all such blocks are the same namespace.
dd::DatecsPreflightBlocker zReportRequiredBlocker(const std::string& source);
dd::DatecsPreflightBlocker statusFlagBlocker(const dd::DatecsStatusFlag& flag);
}  // namespace

// Resets blockers, warnings and both flags, so a second call does not pile up old findings. errors
// is left alone on purpose of order: runDatecsPreflight puts the validation errors there before it
// calls this, and clearing them would lose the reason for a Failed verdict.
void DatecsPreflightResult::evaluate(const DatecsPreflightEvidence& e) {
    blockers.clear();
    warnings.clear();
    allowedToStartFiscalReceipt = false;
    clockDriftAdvisory = false;
    clockDrift = e.clockDrift;
    if (!e.valid) {
        result = PreflightVerdict::Failed;
        evaluated = false;
        return;
    }
    // One successful exchange of the three is enough to go on; the others then cost a review mark
    // further down rather than a Failed verdict.
    if (!e.clockExchangeOk && !e.statusExchangeOk && !e.receiptExchangeOk) {
        result = PreflightVerdict::Failed;
        evaluated = false;
        errors.push_back("All preflight read-only exchanges failed");
        return;
    }
    // The comparison is strict: with 15 minutes allowed, a drift of 15 passes in silence and 16
    // gives the advisory. The warning is pushed directly and not through mark below, so a wrong
    // clock alone still leaves Allow possible.
    if (e.clockExchangeOk && e.clockParsed && e.clockDrift.ok &&
        e.clockDrift.driftMinutesAbs > e.clockDrift.allowedDriftMinutes) {
        clockDriftAdvisory = true;
        warnings.push_back("ClockDriftTooLarge/-111025 command=62 driftMinutesAbs=" +
                           std::to_string(e.clockDrift.driftMinutesAbs) + " (advisory; does not block fiscal sale)");
    }
    // Only a check of severity Blocking from a successful exchange becomes a blocker. Less certain
    // receipt states fall through to the review rules.
    if (e.receiptExchangeOk && e.receiptCheck.ok && e.receiptCheck.severity == dd::DatecsCheckSeverity::Blocking) {
        blockers.push_back(dd::receiptStatusBlocker());
    }
    if (e.zReportDue) blockers.push_back(zReportRequiredBlocker(e.zReportDueSource));
    // A condition the status lists as blocking (end of paper, cover open)
    // stops the receipt here: the register would refuse it.
    if (e.statusExchangeOk && e.statusDecode.ok) {
        for (const dd::DatecsStatusFlag& flag : e.statusDecode.flags) {
            if (flag.severity == dd::DatecsStatusSeverity::Blocking) blockers.push_back(statusFlagBlocker(flag));
        }
    }
    evaluated = true;
    // A blocker outranks doubt, and the return skips the review marks. If a blocking flag is set
    // and the clock exchange failed, the verdict is Blocked and no warning about the incomplete
    // exchange is listed.
    if (!blockers.empty()) {
        result = PreflightVerdict::Blocked;
        return;
    }
    bool review = false;
    // Ties each review warning to the review flag, so a reason for doubt cannot be listed and
    // still end in Allow.
    auto mark = [&](const char* warning) {
        review = true;
        warnings.push_back(warning);
    };
    if (!e.clockExchangeOk || !e.statusExchangeOk || !e.receiptExchangeOk) {
        mark("One or more preflight exchanges did not complete successfully.");
    }
    // Judged apart from the exchange result above, so one failed clock exchange can add two
    // warnings: the incomplete exchange and the unparsed clock.
    if (!e.clockParsed) mark("Device clock could not be parsed.");
    if (!e.statusAnswerParsed || !e.statusDecode.ok) mark("Device status could not be decoded.");
    if (e.statusDecode.knownState == dd::DatecsStatusKnownState::UnknownNonZeroStatus) {
        mark("Non-zero status bytes with unknown mapping.");
    }
    if (e.statusDecode.knownState == dd::DatecsStatusKnownState::NotFiscalized) {
        mark("Device is not fiscalized (byte 5 bit 3 clear); it prints service documents, not fiscal receipts.");
    }
    const dd::DatecsReceiptStatusCheck& r = e.receiptCheck;
    // A verdict on the receipt needs a check that succeeded with both its state and its severity
    // known. Otherwise control drops to the last two lines, which give NeedsReview whatever the
    // other reads showed.
    if (r.ok && r.knownState != dd::DatecsReceiptKnownState::Unknown &&
        r.severity != dd::DatecsCheckSeverity::Unknown) {
        if (review) {
            result = PreflightVerdict::NeedsReview;
        } else if (r.knownState == dd::DatecsReceiptKnownState::NoOpenReceipt) {
            // The one place that permits a receipt. For example, three good exchanges, a decoded
            // status, no open receipt and a drift of 20 minutes against 15 allowed end here with a
            // single advisory warning.
            result = PreflightVerdict::Allow;
            allowedToStartFiscalReceipt = true;
        } else {
            // Reached when nothing else asked for review, yet the known receipt state is not
            // NoOpenReceipt and its severity was not Blocking either.
            result = PreflightVerdict::NeedsReview;
            warnings.push_back("Receipt status is not confirmed as no-open receipt.");
        }
        return;
    }
    warnings.push_back("Receipt status mapping is pending confirmation.");
    result = PreflightVerdict::NeedsReview;
}

namespace {

// The receipt state of a parsed command 76 answer, judged from the open
// field and the status bytes. An error answer is no evidence of a closed
// receipt: the state is then unknown unless the status bytes show one open.
dd::DatecsReceiptStatusCheck receiptCheckOf(const dd::DatecsCommandExchangeResult& x) {
    // The V1 parse is preferred and the simplified parse is the fallback. Data and status bytes
    // are chosen separately, so an answer with V1 status bytes but empty V1 data takes its data
    // from the simplified parse. Both references point into x, so nothing is copied.
    const std::vector<std::uint8_t>& data =
        x.v1Response.responseData.empty() ? x.simplifiedResponse.responsePayload : x.v1Response.responseData;
    const std::vector<std::uint8_t>& status =
        x.v1Response.statusBytes.empty() ? x.simplifiedResponse.statusBytes : x.v1Response.statusBytes;
    dd::DatecsReceiptStatusCheck check = dd::checkDatecsReceiptStatus(data, status);
    // The data bytes go in one for one, without filtering, so the preview may hold tabs or
    // unprintable characters.
    check.rawTextPreview = std::string(data.begin(), data.end());
    return check;
}

// A Z report is due: fiscal receipts stay refused until it is taken. The
// source is the command whose answer said so.
dd::DatecsPreflightBlocker zReportRequiredBlocker(const std::string& source) {
    dd::DatecsPreflightBlocker blocker;
    // The preflight report compares against this exact text to add its Z report hint; a change
    // here has to be made there too.
    blocker.code = "ZReportRequired24h";
    blocker.messageRu = "Требуется Z-отчёт (смена открыта более 24 часов). Фискальная продажа заблокирована.";
    blocker.messageRo =
        "Este necesar raportul Z (tura este deschisă de peste 24 de ore). Vânzarea fiscală este blocată.";
    blocker.messageEn =
        "A Z report is required (the shift has been open for more than 24 hours). Fiscal sale is "
        "blocked.";
    blocker.source = source.empty() ? "Command74" : source;
    blocker.internalErrorCode = -111024;
    return blocker;
}

// A status flag of severity Blocking; its code names the blocker.
dd::DatecsPreflightBlocker statusFlagBlocker(const dd::DatecsStatusFlag& flag) {
    dd::DatecsPreflightBlocker blocker;
    blocker.code = flag.code;
    // The flag's English message is inserted in all three languages, so the Russian and Romanian
    // texts each carry an English part.
    blocker.messageRu =
        "Касса сообщает блокирующее состояние: " + flag.messageEn + ". Фискальная продажа заблокирована.";
    blocker.messageRo =
        "Casa de marcat raportează o stare blocantă: " + flag.messageEn + ". Vânzarea fiscală este blocată.";
    blocker.messageEn = "The register reports a blocking condition: " + flag.messageEn + ". Fiscal sale is blocked.";
    blocker.source = "Command74";
    return blocker;
}

}  // namespace

DatecsPreflightResult runDatecsPreflight(const AppConfig& config, const std::string& configFile,
                                         std::int32_t allowedClockDriftMinutes) {
    DatecsPreflightResult result;
    result.configFile = configFile;
    result.portName = config.comPort;
    result.baudRate = config.baudRate;
    result.connectionKind = config.connectionType == ConnectionKind::TCP ? dd::DatecsTransportConnectionType::TCP
                                                                         : dd::DatecsTransportConnectionType::COM;
    result.endpoint = dd::datecsEndpointText(config);
    result.allowedClockDriftMinutes = allowedClockDriftMinutes;

    // All three requests are checked before the first exchange, so a configuration that fails any
    // check sends nothing to the register. That path also returns before the PREFLIGHT line is
    // written.
    const dd::DatecsExchangeRequestCheck check62 = dd::validateDatecsExchangeRequest(config, 62, false);
    const dd::DatecsExchangeRequestCheck check74 = dd::validateDatecsExchangeRequest(config, 74, false);
    const dd::DatecsExchangeRequestCheck check76 = dd::validateDatecsExchangeRequest(config, 76, false);
    if (!check62.configOk || !check74.configOk || !check76.configOk) {
        result.errors.push_back("DATECS COM config validation failed");
        result.errors.insert(result.errors.end(), check62.errors.begin(), check62.errors.end());
        DatecsPreflightEvidence invalid;
        invalid.valid = false;
        result.evaluate(invalid);
        return result;
    }

    // The clock request alone carries extra settings: the drift check is done as part of the
    // exchange, against the caller's threshold, and its outcome is read from the exchange result.
    dd::DatecsCommandExchangeRequest clockRequest = v1ReadRequest(config, configFile, 62);
    clockRequest.checkClockDrift = true;
    clockRequest.clockDriftThresholdMinutes = allowedClockDriftMinutes;
    result.clockExchange = dd::exchangeDatecsCommand(clockRequest);
    result.clockParse = result.clockExchange.clockParse;
    result.clockDrift = result.clockExchange.clockDrift;

    result.statusExchange = dd::exchangeDatecsCommand(v1ReadRequest(config, configFile, 74));
    result.statusDecode = statusDecodeOf(result.statusExchange);

    result.receiptExchange = dd::exchangeDatecsCommand(v1ReadRequest(config, configFile, 76));
    // Without a parsed answer receiptCheck keeps its defaults, so no receipt state is derived from
    // bytes that did not form an answer.
    if (result.receiptExchange.parseOk) result.receiptCheck = receiptCheckOf(result.receiptExchange);

    DatecsPreflightEvidence evidence;
    evidence.clockExchangeOk = result.clockExchange.ok;
    // Both conditions are needed: a reading counts only if parsing was attempted and gave a time.
    evidence.clockParsed = result.clockExchange.clockParseAttempted && result.clockExchange.clockParse.reading.parsed;
    evidence.clockDrift = result.clockExchange.clockDrift;
    evidence.statusExchangeOk = result.statusExchange.ok;
    evidence.statusAnswerParsed = result.statusExchange.parseOk;
    evidence.statusDecode = result.statusDecode;
    evidence.receiptExchangeOk = result.receiptExchange.ok;
    evidence.receiptCheck = result.receiptCheck;
    // All three answers are searched, since any of the commands may be the one that reports a due
    // Z report. The source text doubles as the flag: empty means no answer said so.
    evidence.zReportDueSource =
        zReportDueSource({&result.clockExchange, &result.statusExchange, &result.receiptExchange});
    evidence.zReportDue = !evidence.zReportDueSource.empty();
    result.evaluate(evidence);

    // Best effort, under the raw log's own lock: an unwritable log loses the
    // line and changes nothing else.
    const std::string& rawLogPath = result.clockExchange.rawLogPath;
    // The path is taken from the clock exchange; when it is empty, no PREFLIGHT line is written
    // and the verdict is returned all the same.
    if (!rawLogPath.empty())
        dd::appendDatecsRawLogLine(rawLogPath,
                                   formatPreflightLine(result, rawLogPath, dd::deviceLinkProvider().clock()));
    return result;
}

// A result blocked only by a due Z report gives "blockers=1 ZReportRequired24h/-111024" in the
// middle of the line; without blockers, "blockers=0" is followed directly by the log path.
std::string formatPreflightLine(const DatecsPreflightResult& result, const std::string& rawLogPath,
                                const Clock& clock) {
    std::string line = dd::datecsUtcTimestampText(clock);
    line += " PREFLIGHT result=" + preflightVerdictName(result.result);
    line += std::string(" allowedToStartFiscalReceipt=") + dd::yesNoText(result.allowedToStartFiscalReceipt);
    line += " blockers=" + std::to_string(result.blockers.size());
    for (const auto& b : result.blockers) line += " " + b.code + "/" + std::to_string(b.internalErrorCode);
    line += " rawLogPath=" + rawLogPath;
    return line;
}

}  // namespace zlv::core
