#pragma once
// A clock that a thread can wait on. Code that waits for a deadline (the
// bridge's poll interval, a retry delay, the headless runner's idle time)
// waits on a condition variable through one of these, so a notification ends
// the wait at once and tests step the time instead of sleeping.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/util/clock.h"

namespace zlv::core {

class WaitableClock : public Clock {
public:
    using SteadyTime = std::chrono::steady_clock::time_point;

    // Blocks with lock held on entry and on return, until cv is notified or
    // steadyNow() reaches deadline. May return early (spurious wake-up): the
    // caller re-tests its own conditions and the deadline.
    virtual void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, SteadyTime deadline) = 0;
};

// The machine's clock; waits are real condition-variable waits.
WaitableClock& systemWaitableClock();

// A clock for tests: time moves only by advance(); advance() wakes every
// thread waiting on this clock so it re-tests its deadline. Waiters and
// their mutexes must outlive the advance() calls that may wake them.
class SteppedClock final : public WaitableClock {
public:
    explicit SteppedClock(std::chrono::system_clock::time_point start = {}, std::chrono::minutes utcOffset = {});

    std::chrono::system_clock::time_point now() const override;
    CivilTime toLocal(std::chrono::system_clock::time_point t) const override;
    SteadyTime steadyNow() const override;
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, SteadyTime deadline) override;

    void advance(std::chrono::milliseconds d);
    // Blocks (really) until at least n threads wait on this clock, so the
    // test can then step; false when that did not happen within realLimit
    // (a guard against a hung test, not a timing).
    bool awaitWaiters(std::size_t n, std::chrono::milliseconds realLimit = std::chrono::seconds(60)) const;

private:
    struct Waiter {
        std::mutex* mutex;
        std::condition_variable* cv;
    };
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    FixedClock fixed_;
    std::vector<Waiter> waiters_;
};

}  // namespace zlv::core
