#pragma once
// The unfinished jobs the main window shows: one entry per stale claim (a
// claim file left in the input folder, or a job the bridge's last scan of
// stale processing files recorded), with the waiting job's details on the
// entry that belongs to it.

#include <filesystem>
#include <string>

namespace zlv::shell {

struct UnfinishedJobEntry {
    std::string originalInputName;  // the claim's name without ".zlv.processing"
    std::filesystem::path claimPath;
    bool matchesWaitingJob = false;
    std::string datecsCommandCode;  // the waiting job's, on the matching entry only
    std::string slipNumber;
    std::string zReportNumber;
    std::string intendedPaymentCode;
};

}  // namespace zlv::shell
