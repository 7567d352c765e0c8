#pragma once
// What the shell's background checks read of one command 74 (status)
// exchange: the status decode (decoded again from the bytes when the
// exchange did not), the cover and paper conditions and the capacity
// warnings.

#include <string>
#include <vector>

#include "device/datecs/command_exchange.h"
#include "device/datecs/status_decode.h"

namespace zlv::shell {

struct RegisterStatusFacts {
    device::datecs::DatecsStatusDecode decode;
    bool coverOpen = false;     // COVER_OPEN
    bool paperProblem = false;  // END_OF_PAPER, NEAR_PAPER_END or the paper state
    bool openReceiptPossible = false;
    std::vector<std::string> warnings;  // "ej_full", "ej_nearly_full", "fm_fewer_than_60_reports"
};

RegisterStatusFacts registerStatusFacts(const device::datecs::DatecsCommandExchangeResult& status);

}  // namespace zlv::shell
