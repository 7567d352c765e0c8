#pragma once
// The read-only preflight: may a fiscal receipt be started on the configured
// register now? Exactly three read-only commands, 62 (clock), 74 (status)
// and 76 (receipt status), one exchange each, judged by fixed rules. A clock
// that differs from the computer's is an advisory and never blocks.

#include <cstdint>
#include <string>
#include <vector>

#include "core/config/app_config.h"
#include "core/util/clock.h"
#include "device/datecs/command_exchange.h"
#include "device/datecs/device_clock.h"
#include "device/datecs/exchange_records.h"
#include "device/datecs/receipt_status.h"
#include "device/datecs/status_decode.h"

namespace zlv::core {

enum class PreflightVerdict : std::int32_t { Allow = 0, Blocked = 1, NeedsReview = 2, Failed = 3 };
// "Allow", "Blocked", "NeedsReview"; "Failed" for every other value.
std::string preflightVerdictName(PreflightVerdict verdict);

// The facts one run gathered, as the rules judge them.
struct DatecsPreflightEvidence {
    bool valid = true;  // false only when the request validation failed
    bool clockExchangeOk = false;
    bool clockParsed = false;
    device::datecs::DatecsClockDriftCheck clockDrift;
    bool statusExchangeOk = false;
    bool statusAnswerParsed = false;
    device::datecs::DatecsStatusDecode statusDecode;
    bool receiptExchangeOk = false;
    device::datecs::DatecsReceiptStatusCheck receiptCheck;
    // A Z report is due: the status says ZReportRequired24h, or one of the
    // reads answered -111024; the source names the command that said so
    // ("Command74" when left empty).
    bool zReportDue = false;
    std::string zReportDueSource;
};

struct DatecsPreflightResult {
    bool evaluated = false;
    PreflightVerdict result = PreflightVerdict::Failed;
    bool allowedToStartFiscalReceipt = false;
    std::string configFile;
    std::string portName;
    std::int32_t baudRate = 0;
    device::datecs::DatecsTransportConnectionType connectionKind = device::datecs::DatecsTransportConnectionType::COM;
    std::string endpoint;
    std::int32_t allowedClockDriftMinutes = 15;
    bool clockDriftAdvisory = false;
    std::vector<device::datecs::DatecsPreflightBlocker> blockers;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
    device::datecs::DatecsCommandExchangeResult clockExchange;
    device::datecs::DatecsClockParseResult clockParse;
    device::datecs::DatecsClockDriftCheck clockDrift;
    device::datecs::DatecsCommandExchangeResult statusExchange;
    device::datecs::DatecsStatusDecode statusDecode;
    device::datecs::DatecsCommandExchangeResult receiptExchange;
    device::datecs::DatecsReceiptStatusCheck receiptCheck;

    // Judges the evidence; the first rule that ends the evaluation wins.
    void evaluate(const DatecsPreflightEvidence& evidence);
};

// The whole preflight, including the PREFLIGHT line in the day's raw
// exchange log, timed by the device link's clock like the exchanges.
DatecsPreflightResult runDatecsPreflight(const AppConfig& config, const std::string& configFile,
                                         std::int32_t allowedClockDriftMinutes);
// "<UTC time> PREFLIGHT result=... allowedToStartFiscalReceipt=... blockers=N
// [code/number ...] rawLogPath=..." without a line end.
std::string formatPreflightLine(const DatecsPreflightResult& result, const std::string& rawLogPath,
                                const Clock& clock = systemClock());

}  // namespace zlv::core
