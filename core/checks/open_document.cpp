#include "core/checks/open_document.h"

#include "core/checks/exchange_answer.h"
#include "device/datecs/command_catalog.h"
#include "device/datecs/command_exchange.h"
#include "device/datecs/error_codes.h"
#include "device/datecs/receipt_status.h"

namespace zlv::core {

namespace dd = device::datecs;

RegisterDocumentRead judgeRegisterDocumentAnswer(bool answered, const std::string& failure,
                                                 const std::string& answerText,
                                                 const std::vector<std::uint8_t>& statusBytes) {
    RegisterDocumentRead read;
    if (!answered) {
        read.message = "command 76 was not answered: " + (failure.empty() ? std::string("no answer") : failure);
        return read;
    }
    const std::vector<std::string> fields = dd::splitAnswerFields(answerText);
    read.zReportDue = !fields.empty() && dd::parseAnswerInt(fields[0]) == dd::kErrZReportRequired24h;
    switch (classifyOpenDocumentAnswer(true, true, answerText, statusBytes)) {
        case ReceiptStateClass::Closed: read.state = RegisterDocumentState::NoneOpen; break;
        case ReceiptStateClass::FiscalOpen: read.state = RegisterDocumentState::FiscalOpen; break;
        case ReceiptStateClass::NonFiscalOpen: read.state = RegisterDocumentState::NonFiscalOpen; break;
        case ReceiptStateClass::Unreadable: {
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
    request.commandCode = dd::kCommandReceiptStatus;
    const dd::DatecsCommandExchangeResult result = dd::exchangeDatecsCommand(request);
    return judgeRegisterDocumentAnswer(result.parseOk,
                                       result.message.empty() ? std::string("no answer") : result.message,
                                       exchangeResponseDataText(result), exchangeStatusBytes(result));
}

std::string registerDocumentText(const RegisterDocumentRead& read) {
    switch (read.state) {
        case RegisterDocumentState::NoneOpen: return "no document is open on the register";
        case RegisterDocumentState::FiscalOpen: return "a fiscal receipt is open on the register";
        case RegisterDocumentState::NonFiscalOpen: return "a non-fiscal receipt is open on the register";
        case RegisterDocumentState::Unread: break;
    }
    return "the register's receipt state was not read (" + read.message + ")";
}

}  // namespace zlv::core
