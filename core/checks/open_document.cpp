#include "core/checks/open_document.h"

#include "core/checks/exchange_answer.h"
#include "device/datecs/command_catalog.h"
#include "device/datecs/command_exchange.h"
#include "device/datecs/receipt_status.h"
#include "device/datecs/status_decode.h"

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
    const std::vector<std::uint8_t> data(answerText.begin(), answerText.end());
    const dd::DatecsReceiptStatusCheck check = dd::checkDatecsReceiptStatus(data, statusBytes);
    if (!check.ok) {
        read.message = check.message;
        return read;
    }
    if (check.knownState == dd::DatecsReceiptKnownState::NoOpenReceipt) {
        read.state = RegisterDocumentState::NoneOpen;
    } else {
        // Open: the status bytes name the kind when they show it; an open
        // field alone speaks of a fiscal receipt.
        const dd::DatecsStatusFlagDecode flags = dd::decodeDatecsStatusFlags(statusBytes);
        const bool nonFiscal = flags.valid && flags.nonFiscalReceiptOpen && !flags.fiscalReceiptOpen;
        read.state = nonFiscal ? RegisterDocumentState::NonFiscalOpen : RegisterDocumentState::FiscalOpen;
    }
    read.message = registerDocumentText(read);
    return read;
}

RegisterDocumentRead readRegisterDocumentState(const AppConfig& settings) {
    dd::DatecsCommandExchangeRequest request;
    request.settings = settings;
    request.commandCode = dd::kCommandReceiptStatus;
    const dd::DatecsCommandExchangeResult result = dd::exchangeDatecsCommand(request);
    return judgeRegisterDocumentAnswer(result.parseOk, result.message, exchangeResponseDataText(result),
                                       exchangeStatusBytes(result));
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
