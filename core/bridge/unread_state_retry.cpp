/*
 * Spaces out claims while the receipt state stays unread; a successful read clears the job name,
 * count and retry time together.
 */
#include "core/bridge/unread_state_retry.h"

#include <chrono>

#include "core/bridge/job_outcome.h"

namespace zlv::app {

void UnreadStateRetry::readSucceeded() {
    noticeFor_.clear();
    reads_ = 0;
    retryAt_ = {};
}

bool UnreadStateRetry::unread(const std::string& inputName, SteadyTime now) {
    // The wait is taken from the count before it rises, so the first unread state uses count 0.
    retryAt_ = now + std::chrono::seconds(preMutationRetryWaitSeconds(reads_));
    ++reads_;
    if (noticeFor_ == inputName) return false;
    noticeFor_ = inputName;
    return true;
}

}  // namespace zlv::app
