/*
 * Keeps the claim pass's notes on waiting files and works out from the caller's times how long to
 * wait and when to report. It has no lock, so calls must stay on one thread.
 */
#include "core/bridge/candidate_memory.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace zlv::app {

namespace {

constexpr std::int64_t kClaimFailureReportGapNs = 60'000'000'000LL;

}  // namespace

// The report times stay, since a file whose claim keeps failing comes through here before each new
// try.
void CandidateMemory::stable(const std::string& key) {
    detected_.erase(key);
    stability_.erase(key);
}

void CandidateMemory::counting(SteadyTime now) {
    stabilityWaitDue_ = true;
    lastStabilityObservation_ = now;
}

std::int64_t CandidateMemory::takeStabilityWait(SteadyTime now, std::int64_t stableFileDelayMs) {
    if (!stabilityWaitDue_) return 0;
    stabilityWaitDue_ = false;
    // Last seen at 1000 ms with a delay of 500, a call at 1200.3 leaves 299.7, rounded up to 300
    // so the wait never ends early.
    const auto due = lastStabilityObservation_ + std::chrono::milliseconds(stableFileDelayMs);
    if (stableFileDelayMs < 1 || now >= due) return 0;
    return std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
}

bool CandidateMemory::claimFailureReportDue(const std::string& key, SteadyTime now) {
    const auto found = claimFailureReports_.find(key);
    if (found != claimFailureReports_.end() &&
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - found->second).count() < kClaimFailureReportGapNs) {
        return false;
    }
    // Set only when a report is granted: after one at 0 s, a failure at 59 s is refused and one at
    // 60 s is due.
    claimFailureReports_[key] = now;
    return true;
}

void CandidateMemory::setWaiting(std::vector<std::filesystem::path> candidates, const std::filesystem::path& folder) {
    waiting_ = std::move(candidates);
    waitingFolder_ = folder;
}

bool CandidateMemory::forget(const std::filesystem::path& path) {
    waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), path), waiting_.end());
    return !waiting_.empty();
}

}  // namespace zlv::app
