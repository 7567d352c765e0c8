#pragma once
// Whether a fiscal receipt is open on the register a waiting job was printed
// on, read with commands 90 and 76 only: nothing that changes the register
// is ever sent.

#include <cstdint>
#include <string>
#include <vector>

#include "core/config/app_config.h"

namespace zlv::app {

// The verdict of a read-only receipt check of a preserved job. NotChecked:
// none has run yet. NoOpenReceipt is proven only when the job's expected ECC
// was known and matched.
enum class PreservedReceiptVerdict : std::int32_t {
    NotChecked = 0,
    ReceiptOpen = 1,
    NoOpenReceipt = 2,
    Undetermined = 3,
    DeviceMismatch = 4,
    IdentityUnavailable = 5,
};

struct PreservedReceiptCheckRequest {
    core::AppConfig config;
    std::string expectedEcc;  // recorded with the job; may be empty
};

struct PreservedReceiptCheckResult {
    PreservedReceiptVerdict verdict = PreservedReceiptVerdict::Undetermined;
    std::string liveEcc;
    std::string message;
    std::vector<std::int32_t> commandsSent;
};

inline constexpr const char* kPreservedReceiptCheckLabel = "preserved-receipt-check";

PreservedReceiptCheckResult runPreservedReceiptCheck(const PreservedReceiptCheckRequest& request);

}  // namespace zlv::app
