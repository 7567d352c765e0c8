#pragma once
// The key=value reader shared by "job.meta" and the waiting-job sidecar
// (inside the job store module only).

#include <string>
#include <string_view>

namespace zlv::core {

struct JobStoreRecord;

// Without trailing CR, LF and blanks, then without leading blanks.
std::string trimLineEnd(std::string_view line);

// Applies every "key=value" line of text to record: lines trimmed with
// trimLineEnd, empty lines and lines without "=" skipped, unknown keys
// ignored, a later key wins. With waitingKeysOnly only the fourteen
// sidecar keys are taken. reason is not recomputed.
void parseRecordText(std::string_view text, JobStoreRecord& record, bool waitingKeysOnly);

}  // namespace zlv::core
