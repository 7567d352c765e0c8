#pragma once
// What the claim pass remembers of the files in the input folder between
// passes, keyed by the full path as UTF-8: which were announced as detected,
// their stability count, the one wait the next pass owes the files still
// counting, when a failed claim was last reported, and the candidates that
// still wait (looked at by name until the folder is listed again).
// Worker-only.

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/jobstore/input_names.h"
#include "core/util/waitable_clock.h"

namespace zlv::app {

class CandidateMemory {
public:
    using SteadyTime = zlv::core::WaitableClock::SteadyTime;

    // True the first time the file is seen since it was last found stable.
    bool detected(const std::string& key) { return detected_.insert(key).second; }
    zlv::core::StabilityMemory& stability(const std::string& key) { return stability_[key]; }
    // The file was found stable: a new file under the name starts afresh.
    void stable(const std::string& key);
    // A file was still counting at now: the next pass waits once.
    void counting(SteadyTime now);
    // The milliseconds the pass still waits, from the last observation of a
    // counting file, before it looks at the files again (0: none); taken once.
    std::int64_t takeStabilityWait(SteadyTime now, std::int64_t stableFileDelayMs);

    // A failed claim is reported at most once a minute per file; true when
    // a report is due now (and then counts as made).
    bool claimFailureReportDue(const std::string& key, SteadyTime now);
    void claimed(const std::string& key) { claimFailureReports_.erase(key); }

    const std::vector<std::filesystem::path>& waiting() const { return waiting_; }
    // The folder the waiting candidates are in.
    const std::filesystem::path& waitingFolder() const { return waitingFolder_; }
    void setWaiting(std::vector<std::filesystem::path> candidates, const std::filesystem::path& folder);
    void clearWaiting() { waiting_.clear(); }
    // The candidate was claimed or is gone; true while others still wait.
    bool forget(const std::filesystem::path& path);

private:
    std::set<std::string> detected_;
    std::map<std::string, zlv::core::StabilityMemory> stability_;
    std::map<std::string, SteadyTime> claimFailureReports_;
    // Every candidate is observed once per pass; a pass that follows one
    // where some file was still counting waits until stableFileDelayMs after
    // that pass's last observation, once for all of them.
    bool stabilityWaitDue_ = false;
    SteadyTime lastStabilityObservation_{};
    std::vector<std::filesystem::path> waiting_;
    std::filesystem::path waitingFolder_;
};

}  // namespace zlv::app
