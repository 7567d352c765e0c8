#pragma once
// Whether a fiscal receipt is open on the register a waiting job was printed
// on, read with commands 90 and 76 only: nothing that changes the register
// is ever sent.

#include <cstdint>
#include <string>
#include <vector>

#include "core/config/app_config.h"
#include "core/jobstore/job_record.h"

namespace zlv::app {

using core::PreservedReceiptVerdict;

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
