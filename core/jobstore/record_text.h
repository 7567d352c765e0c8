#pragma once
// The key=value reader shared by "job.meta" and the waiting-job sidecar
// (inside the job store module only).

#include <string_view>

#include "core/jobstore/job_record.h"

namespace zlv::core {

// Applies every "key=value" line of text to record: lines trimmed with
// trimLineEnd, empty lines and lines without "=" skipped, unknown keys
// ignored, a later key wins. With waitingKeysOnly only the fourteen
// sidecar keys are taken. reason is not recomputed.
void parseRecordText(std::string_view text, JobStoreRecord& record, bool waitingKeysOnly);

}  // namespace zlv::core
