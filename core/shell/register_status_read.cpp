/*
 * Reduces one status exchange to plain facts, settling first on one decode that the condition
 * flags then share.
 */
#include "core/shell/register_status_read.h"

#include "core/checks/exchange_answer.h"

namespace zlv::shell {

namespace dd = zlv::device::datecs;

RegisterStatusFacts registerStatusFacts(const dd::DatecsCommandExchangeResult& status) {
    RegisterStatusFacts f;
    const std::vector<std::uint8_t> bytes = core::exchangeStatusBytes(status);
    f.decode = status.statusDecode;
    // An unparsed or empty reply keeps the exchange's own decode.
    if (status.parseOk && !bytes.empty() && !f.decode.ok) f.decode = dd::decodeDatecsStatus(bytes);
    f.coverOpen = dd::containsStatusFlagCode(f.decode.flags, "COVER_OPEN");
    // The state holds one value, so END_OF_PAPER flagged under OpenReceiptPossible still sets both
    // facts.
    f.paperProblem = dd::containsStatusFlagCode(f.decode.flags, "END_OF_PAPER") ||
                     dd::containsStatusFlagCode(f.decode.flags, "NEAR_PAPER_END") ||
                     f.decode.knownState == dd::DatecsStatusKnownState::PaperProblemPossible;
    f.openReceiptPossible = f.decode.knownState == dd::DatecsStatusKnownState::OpenReceiptPossible;
    // Read from the bytes, whatever parseOk or the decode above says.
    f.warnings = dd::statusWarningNames(dd::decodeDatecsStatusFlags(bytes));
    return f;
}

}  // namespace zlv::shell
