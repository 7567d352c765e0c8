/*
 * Finds out with command 76 whether a document is open on the register, and decides from that
 * whether a print plan may proceed. The read is judged into a state, a Z-report-due mark and a
 * message. A plan that opens the drawer or prints a Z report calls for such a read, and the
 * verdict on it then uses the state first and the mark second.
 */
#include "core/checks/open_document.h"

#include "core/checks/exchange_answer.h"
#include "device/datecs/command_catalog.h"
#include "device/datecs/command_codes.h"
#include "device/datecs/command_exchange.h"
#include "device/datecs/error_codes.h"
#include "device/datecs/receipt_status.h"
#include "device/datecs/status_decode.h"

namespace zlv::core {

namespace dd = device::datecs;

// An unanswered read returns before any state or mark is set, carrying only the reason.
RegisterDocumentRead judgeRegisterDocumentAnswer(bool answered, const std::string& failure,
                                                 const std::string& answerText,
                                                 const std::vector<std::uint8_t>& statusBytes) {
    RegisterDocumentRead read;
    read.answered = answered;
    if (!answered) {
        read.message = "command 76 was not answered: " + (failure.empty() ? std::string("no answer") : failure);
        return read;
    }
    // The first field is taken as the result code. An answer of -111024 with no open flag sets
    // zReportDue, yet its state is still unreadable below, because only code 0 can prove one.
    const std::vector<std::string> fields = dd::splitAnswerFields(answerText);
    // The register's own word that a Z report is due lets only that report
    // go, and only while its status bytes show no document open.
    read.zReportDue = !fields.empty() && dd::parseAnswerInt(fields[0]) == dd::kErrZReportRequired24h &&
                      statusBytesShowNoDocumentOpen(statusBytes);
    // Both flags are passed as true because unanswered reads have already returned.
    switch (classifyOpenDocumentAnswer(true, true, answerText, statusBytes)) {
        case ReceiptStateClass::Closed: read.state = RegisterDocumentState::NoneOpen; break;
        case ReceiptStateClass::FiscalOpen: read.state = RegisterDocumentState::FiscalOpen; break;
        case ReceiptStateClass::NonFiscalOpen: read.state = RegisterDocumentState::NonFiscalOpen; break;
        case ReceiptStateClass::Unreadable: {
            // Returns with its own message, which says why the state could not be read, so the
            // general text below serves only the three readable states.
            const std::vector<std::uint8_t> data(answerText.begin(), answerText.end());
            const dd::DatecsReceiptStatusCheck check = dd::checkDatecsReceiptStatus(data, statusBytes);
            read.message = check.ok ? "the command 76 answer proves no receipt state" : check.message;
            return read;
        }
    }
    read.message = registerDocumentText(read);
    return read;
}

RegisterDocumentRead readRegisterDocumentState(const AppConfig& settings) {
    dd::DatecsCommandExchangeRequest request;
    request.settings = settings;
    request.commandCode = dd::kCmdReceiptStatus;
    const dd::DatecsCommandExchangeResult result = dd::exchangeDatecsCommand(request);
    // Parsing, not overall success, decides whether there was an answer. An error answer is
    // therefore still judged, which is how a due Z report can be noticed.
    return judgeRegisterDocumentAnswer(result.parseOk,
                                       result.message.empty() ? std::string("no answer") : result.message,
                                       exchangeResponseDataText(result), exchangeStatusBytes(result));
}

// An earlier proof holds only for the same non-empty name: proven on "A" and answered by "B" gives
// false. A decoded open flag also ends it, while status bytes that do not decode leave it
// standing.
bool closedProofSurvivesAnswer(const std::string& provenOn, const std::string& answeredBy,
                               const std::vector<std::uint8_t>& statusBytes) {
    if (provenOn.empty() || answeredBy != provenOn) return false;
    const dd::DatecsStatusFlagDecode flags = dd::decodeDatecsStatusFlags(statusBytes);
    return !(flags.valid && (flags.fiscalReceiptOpen || flags.nonFiscalReceiptOpen));
}

// For the report command the first payload character decides: 'Z' needs the read, while an empty
// payload or another letter does not.
bool planNeedsOpenDocumentRead(const DatecsPrintPlan& plan) {
    for (const DatecsPlanStep& s : plan.steps) {
        if (s.commandCode == dd::kCmdOpenDrawer) return true;
        if (s.commandCode == dd::kCmdXZReport && !s.payloadText.empty() && s.payloadText.front() == 'Z') return true;
    }
    return false;
}

namespace {

// Read-only steps are skipped and any other step must be a Z report. A plan of reads alone gives
// false, since it holds no Z report to let through.
bool onlyZReports(const DatecsPrintPlan& plan) {
    bool any = false;
    for (const DatecsPlanStep& s : plan.steps) {
        if (!dd::isDatecsCommandNotReadOnly(s.commandCode)) continue;
        if (s.commandCode != dd::kCmdXZReport || s.payloadText.empty() || s.payloadText.front() != 'Z') return false;
        any = true;
    }
    return any;
}

}  // namespace

// With no document open any plan may go on; otherwise the due mark lets through only a plan whose
// sole changes are Z reports.
bool planMayGoOnDocumentRead(const DatecsPrintPlan& plan, const RegisterDocumentRead& read) {
    if (read.state == RegisterDocumentState::NoneOpen) return true;
    return read.zReportDue && onlyZReports(plan);
}

std::string registerDocumentText(const RegisterDocumentRead& read) {
    switch (read.state) {
        case RegisterDocumentState::NoneOpen: return "no document is open on the register";
        case RegisterDocumentState::FiscalOpen: return "a fiscal receipt is open on the register";
        case RegisterDocumentState::NonFiscalOpen: return "a non-fiscal receipt is open on the register";
        case RegisterDocumentState::Unread: break;
    }
    // Wraps the stored reason, for example "the register's receipt state was not read (command 76
    // was not answered: no answer)".
    return "the register's receipt state was not read (" + read.message + ")";
}

}  // namespace zlv::core
