/*
 * Renders a finished preflight result as plain text, mostly key=value lines under bracketed
 * headings. It sends nothing and judges nothing: the verdict, blockers and exchange records are
 * printed as the result holds them. The one derived part is the recovery plan, which is worked out
 * from the same result while the text is being built.
 */
#include "core/checks/preflight_report.h"

#include <sstream>

#include "core/checks/recovery_plan.h"
#include "device/datecs/report_text.h"

namespace zlv::core {

namespace dd = device::datecs;

std::string formatPreflightSafetyReport(const DatecsPreflightResult& r) {
    std::ostringstream out;
    out << "DATECS preflight safety report\n";
    out << "preflightResult=" << preflightVerdictName(r.result) << '\n';
    out << "allowedToStartFiscalReceipt=" << dd::yesNoText(r.allowedToStartFiscalReceipt) << '\n';
    out << "blockersCount=" << r.blockers.size() << '\n';
    out << "warningsCount=" << r.warnings.size() << '\n';
    out << "configFile=" << r.configFile << '\n';
    out << "portName=" << r.portName << '\n';
    out << "baudRate=" << r.baudRate << '\n';
    out << "allowedClockDriftMinutes=" << r.allowedClockDriftMinutes << '\n';
    out << "clockDriftAdvisory=" << dd::yesNoText(r.clockDriftAdvisory) << '\n';
    out << "\nNo fiscal mutation was executed.\nNo Z/X report was executed.\nNo time synchronization was executed.\n"
           "No automatic retry was performed.\n\n";
    out << "Blockers:\n";
    // Keeps the section from looking cut off when there are no blockers.
    if (r.blockers.empty()) out << "- none\n";
    for (const auto& b : r.blockers) {
        out << "- code=" << b.code << " internalErrorCode=" << b.internalErrorCode << " source=" << b.source << '\n';
        out << "  messageRu=" << b.messageRu << '\n';
        out << "  messageEn=" << b.messageEn << '\n';
    }
    out << "\n" << dd::warningsAndErrorsText(r.warnings, r.errors);
    // Allow needs no recovery, and Failed gets no plan either; for a failed run the errors listed
    // above are what explains it.
    if (r.result == PreflightVerdict::Blocked || r.result == PreflightVerdict::NeedsReview) {
        out << "\n[Recovery Plan]\n" << formatDatecsRecoveryPlan(planRecoveryFromPreflight(r));
        for (const auto& b : r.blockers) {
            if (b.code == "ZReportRequired24h") {
                out << "\nFor Z-required recovery planning use --datecs-z-report-safety-plan. Do not auto-run Z.\n";
                // The hint is printed once, even if several blockers carry this code.
                break;
            }
        }
    }
    out << "\n[Clock check]\ncommandCode=62 commandName=ReadDateTime\n";
    out << "exchangeOk=" << dd::yesNoText(r.clockExchange.ok) << '\n';
    // These two parts depend on what the exchange really did. After a failed validation no
    // exchange ran, so both are left out, while the status and receipt sections below still print
    // their default records.
    if (r.clockExchange.clockParseAttempted) out << dd::formatDatecsClockParseReport(r.clockParse);
    if (r.clockExchange.clockDriftChecked) out << dd::formatClockDriftReport(r.clockDrift);
    out << "\n[Status check]\ncommandCode=74 commandName=Status\n";
    out << "exchangeOk=" << dd::yesNoText(r.statusExchange.ok) << '\n';
    out << dd::formatDatecsStatusReport(r.statusDecode);
    out << "\n[Receipt status check]\ncommandCode=76 commandName=ReceiptStatus\n";
    out << "exchangeOk=" << dd::yesNoText(r.receiptExchange.ok) << '\n';
    out << dd::formatReceiptStatusReport(r.receiptCheck);
    out << "\n[Raw logs]\n";
    // One path is shown, the clock exchange's, but each exchange has its own written flag because
    // each write can fail separately.
    out << "rawLogPath=" << r.clockExchange.rawLogPath << '\n';
    out << "clockRawLogWritten=" << dd::yesNoText(r.clockExchange.rawLogWritten) << '\n';
    out << "statusRawLogWritten=" << dd::yesNoText(r.statusExchange.rawLogWritten) << '\n';
    out << "receiptRawLogWritten=" << dd::yesNoText(r.receiptExchange.rawLogWritten) << '\n';
    return out.str();
}

}  // namespace zlv::core
