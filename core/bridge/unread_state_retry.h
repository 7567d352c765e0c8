#pragma once
// When the register's receipt state could not be read before a job, the job
// waits in the input folder and the next claim follows only after the waits
// of a connection retry; the notice is given once per job until a read
// succeeds. Worker-only.

#include <cstdint>
#include <string>

#include "core/util/waitable_clock.h"

namespace zlv::app {

class UnreadStateRetry {
public:
    using SteadyTime = zlv::core::WaitableClock::SteadyTime;

    // No claim until the wait after the last unread state is over.
    bool claimWaits(SteadyTime now) const { return reads_ != 0 && now < retryAt_; }
    // A read proved a state: claims follow at once, and the next unread
    // state is announced again.
    void readSucceeded();
    // The state of inputName's run was left unread: the wait grows with the
    // reads in a row (5, 15, 30, then 60 seconds). True when the notice is
    // due (the first unread state of this job since the last one announced).
    bool unread(const std::string& inputName, SteadyTime now);

private:
    std::string noticeFor_;    // the job whose unread state was last announced
    std::uint32_t reads_ = 0;  // reads in a row that left the state unread
    SteadyTime retryAt_{};
};

}  // namespace zlv::app
